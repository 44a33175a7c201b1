#pragma once

#include "app/commands/CommandRouter.h"
#include "core/model/CancellationToken.h"
#include "core/model/FileItem.h"
#include "core/settings/Settings.h"
#include "core/tools/FileSearch.h"

#include <QObject>
#include <QPointer>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

// What the Find Files window needs of the main window that opened it. Each call answers nothing
// (none, false) once that window is gone.
struct SearchOwner {
    explicit SearchOwner(std::shared_ptr<Settings> settings) : settings(std::move(settings)) {}

    // The folder of the active pane.
    std::function<std::optional<Path>()> activeFolder;
    // Brings the main window forward and shows the item in its active pane: a folder opened, any
    // other item selected in its folder.
    std::function<bool(const Path& item)> reveal;
    // Where the window keeps its frame: the main window's settings, never left out.
    std::shared_ptr<Settings> settings;
    // What the window's commands go through: the application's router, or one of its own.
    std::shared_ptr<CommandRouter> router = std::make_shared<CommandRouter>();
};

// The state of the Find Files window and its searches. Every search runs on a thread of its own
// with a token of its own; only the deliveries of the current token count, so a search that was
// stopped or replaced never reaches the rows or the status line. UI thread only.
class SearchModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t maxResults = 20'000;

    SearchModel(const Path& root, SearchOwner owner, QObject* parent = nullptr);
    ~SearchModel() override;

    // The fields the window edits; "~" and relative paths are taken from the home folder.
    std::string root;
    std::string pattern;
    bool includeHidden = false;
    bool searchContents = false;  // also read text files for the plain terms

    // The rows in the order found. A match's size and date are read on a thread when its row is
    // shown (shown) or the rows are sorted by size (sortSize), not by the search; statusesRead
    // tells when they are in.
    const std::vector<FileItem>& results() const { return results_; }
    // The row's record; its size and date, when the search left them, come later.
    const FileItem& shown(int row);
    // The row's size for sorting; none for a folder, and for a while for a file whose size is
    // still to be read.
    std::optional<std::int64_t> sortSize(int row);
    const std::string& status() const { return status_; }
    bool isSearching() const { return isSearching_; }
    // The tag of the current or last tag search; the banner shows while there is one.
    const std::optional<std::string>& tag() const { return tag_; }

    // Starts a search by name (or by name and contents) with the fields as they are.
    void start();
    // Stops the running search; its rows stay.
    void stop();
    // Looks for the items in the home folder that carry the tag; the folder field shows it.
    void searchTag(const std::string& tag);
    // Shows the first of the rows (in the order found) in the owner’s active pane.
    void reveal(const std::vector<int>& rows);
    // The folder field takes the owner's active pane folder.
    void useActivePane();
    // The main window that opened the window, from now on.
    void setOwner(SearchOwner owner) { owner_ = std::move(owner); }

Q_SIGNALS:
    void fieldsChanged();    // root, pattern or the toggles were set from outside the view
    void resultsReset();     // the rows were replaced (emptied)
    void resultsAdded(int first, int count);
    void stateChanged();     // status, searching, tag
    void statusesRead();     // sizes and dates of rows were read

private:
    enum class Kind { folder, tag };
    void run(const Path& folder, FileSearchOptions options, Kind kind);
    void finished(const FileSearchSummary& summary, Kind kind);
    void setStatus(std::string status);
    // Runs `apply` on the UI thread, unless the model is gone or a search started since `token`
    // was the current one. Any thread.
    static void whileCurrent(QPointer<SearchModel> model, std::shared_ptr<CancellationToken> token,
                             std::function<void(SearchModel&)> apply);
    void clearRows();
    // Reads the unread rows' statuses on a thread; from then on the search reads its matches'.
    void readStatuses();
    // Reads the statuses of these rows, marked `reading`, on a thread; `all` for readStatuses.
    void readRows(std::vector<size_t> rows, bool all);

    enum Unread : char { read, unread, reading };
    std::vector<FileItem> results_;
    std::vector<Unread> unread_;      // for each row: whether its size and date are still to be read
    std::vector<size_t> shownWaiting_;  // rows shown since the last read of shown rows was sent
    bool readingStatuses_ = false;    // a thread reads them
    bool readAgain_ = false;          // rows came in meanwhile that the thread does not read
    std::shared_ptr<std::atomic<bool>> statusWanted_ = std::make_shared<std::atomic<bool>>(false);
    std::string status_;
    bool isSearching_ = false;
    std::optional<std::string> tag_;
    std::shared_ptr<CancellationToken> token_;
    SearchOwner owner_;
};

}  // namespace varomel::app
