#pragma once

#include "app/pane/PaneTab.h"
#include "app/platform/MountTable.h"
#include "core/listing/DirectoryWatcher.h"
#include "core/listing/SortKeys.h"
#include "core/model/FileItem.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace varomel::app {

class Dialogs;
class PaneViewController;

// The load cycle of one pane, which every change of folder, reload and change seen on disk goes
// through. Folders are read on the background pool; a result reaches the pane (showLoaded) on the
// UI thread only while nothing newer was asked of it. Failures are handled here, with a notice, a
// fallback folder or an alert, and never reach the caller. Owned by its pane; UI thread only.
class PaneLoader : public QObject {
    Q_OBJECT
public:
    // What the loader asks of the system.
    struct System {
        // How a folder is read, on a background thread.
        std::function<std::vector<FileItem>(const Path& folder, bool includeHidden)> readFolder;
        // How one entry of a folder is read again, on a background thread; none when it is gone.
        std::function<std::optional<FileItem>(const Path& folder, const std::string& name)> readEntry;
        // How a failed load is shown to the user.
        std::function<void(const Dialogs& dialogs, const std::exception& error, const Path& url, QWidget* window)>
            presentNavigationError;
        // Where a pane goes when its folder is gone or a tab that never loaded fails: the user's
        // real home folder, then the home the system gives the user. Asked when needed.
        std::function<Path()> homeDirectory;
        std::function<Path()> userHomeDirectory;
        // The mount table now, read on a background thread and on the UI thread.
        MountTable::Reader mounts;
        // The directory reader, the error presenter and the user's homes.
        static System defaults();
    };

    PaneLoader(PaneViewController& pane, System system);
    ~PaneLoader() override;

    // A folder read for the pane, and how the pane is to show it.
    struct Loaded {
        Path folder;
        std::set<std::string> select;  // the names to select
        std::optional<int> cursorRow;  // where the cursor goes when none of them is there
        HistoryMode mode = HistoryMode::push;
        std::optional<double> scrollY;
        bool quiet = false;
        std::vector<FileItem> items;
        SortKeys keys;
        std::optional<MountTable::Entry> volume;  // none on the root volume
        std::optional<FileIdentity> identity;     // see PaneTab::identity
    };

    // Returns at once; the load finishes later on the UI thread.
    void load(const Path& to, const std::optional<std::string>& select = std::nullopt,
              HistoryMode mode = HistoryMode::push, std::optional<double> scrollY = std::nullopt, bool quiet = false);
    void reload(bool quiet);
    // A read still under way belongs to the tab being left: its result is dropped.
    void dropPending();
    bool isLoading() const { return isLoading_; }

    // Watching the shown folder: a burst of changes gives one quiet reload a quarter second after
    // its last event. When the burst only changed a few entries that are shown, those entries are
    // read again instead of the whole folder.
    void startWatching();
    bool isWatching() const { return watcher_ != nullptr; }

    // The notice of a folder that went away, while the pane stays in `shown`, the folder it moved
    // to; forgotten once the pane shows another folder.
    std::optional<std::string> noticeFor(const Path& shown);

    // The volume of a folder that has gone: its name when the volume the folder lay on when it
    // was listed is no longer mounted; none otherwise.
    static std::optional<std::string> missingVolume(const std::optional<MountTable::Entry>& volumeAtLoad,
                                                    const std::vector<MountTable::Entry>& mountsNow);


Q_SIGNALS:
    // A load that was still current has ended: its listing was shown (also by a quiet reload that
    // found nothing changed), or its failure was handled.
    void finished();

private:
    struct Request;
    struct Result;
    void start(Request request);
    void complete(Request request, Result result);
    void failed(const Request& request, const std::exception_ptr& error);
    void presentFailure(const std::exception_ptr& error, const Path& target);
    void setLoading(bool loading);

    PaneViewController& pane_;
    System system_;
    bool isLoading_ = false;
    long long generation_ = 0;
    // The read under way, so that a reload meanwhile repeats it instead of replacing it.
    std::shared_ptr<const Request> pending_;
    bool reloadAfterLoad_ = false;
    QTimer* spinnerWork_;
    struct Notice {
        std::string text;
        Path directory;
    };
    std::optional<Notice> notice_;
    void refreshEntries(std::vector<std::string> names);

    std::unique_ptr<DirectoryWatcher> watcher_;
    QTimer* watchDebounce_;
    bool reWatchAfterDebounce_ = false;
    // The entries the burst so far changed, unless it changed what no name tells.
    std::vector<std::string> changedNames_;
    bool changedUnnamed_ = false;
};

}  // namespace varomel::app
