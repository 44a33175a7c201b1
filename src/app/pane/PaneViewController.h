#pragma once

#include "app/commands/CommandRouter.h"
#include "app/kit/Dialogs.h"
#include "app/pane/ContextMenu.h"
#include "app/pane/FileTableView.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneLoader.h"
#include "app/pane/PaneSizes.h"
#include "app/pane/PaneTab.h"
#include "app/pane/PaneTabs.h"
#include "core/tools/WildcardPattern.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace varomel::app {

class CommandActions;

class FileTableModel;
class FileCell;
class PaneHeaderView;
class PaneStatusView;
class PaneTabBar;
class PaneViewController;

// What a pane needs of the window that holds it.
class PaneViewControllerDelegate {
public:
    virtual ~PaneViewControllerDelegate() = default;
    // Makes `pane` the active pane; with focus, its list takes the keyboard focus.
    virtual void activate(PaneViewController* pane, bool focus) = 0;
    // The window follows the active pane's folder.
    virtual void updateTitle() = 0;
    virtual void followCursor(PaneViewController* pane, double delay) = 0;
    virtual void acceptDrop(PaneViewController* pane, const std::vector<Path>& urls, const Path& into, bool move) = 0;
    virtual PaneViewController* activePane() const = 0;
    virtual PaneViewController* leftPane() const = 0;
    virtual PaneViewController* rightPane() const = 0;
    // The pane beside `pane`.
    PaneViewController* otherPane(const PaneViewController* pane) const {
        return pane == leftPane() ? rightPane() : leftPane();
    }
    // The pane a command acts on (the window's CommandResolver decides: the one its sender names,
    // else the active one).
    virtual PaneViewController* paneFor(const CommandSender& sender) const = 0;
    // The case of a command that acts on a pane, made alike by every handler of the window: it
    // acts on paneFor(sender); with no pane, nothing happens.
    using PaneCase = std::function<void(PaneViewController& pane, const CommandSender& sender)>;
    std::function<void(const CommandSender&)> onPane(PaneCase perform) const;
    std::function<void(const CommandSender&)> onPane(std::function<void(PaneViewController& pane)> perform) const;
    // The pane that shows `folder` however it is spelt (through a link, with a trailing "/" or
    // "..", PathTools::isSameFolder): `preferred` when it does, else the left one first; none when
    // neither does. The one answer to where an operation's results are selected, whichever
    // operation it is and whichever way it started (WindowCommandContext::refreshWhenEnded).
    PaneViewController* paneShowing(const Path& folder, const PaneViewController* preferred = nullptr) const;
    // The folders the panes show, each as it was listed (see PaneTab::identity).
    std::map<Path, FileIdentity> listedFolders() const;
};

// One file pane: its views (tab strip, header, file list, status line, breakdown), the rows and
// the selection it shows, and three parts of its own: the loader (every change of folder goes
// through its load cycle), the tabs and the sizes it measures.
class PaneViewController : public QWidget, public FileTableViewDelegate, public FolderBreakdownViewDelegate {
    Q_OBJECT
public:
    enum class Side { left, right };
    using HistoryMode = app::HistoryMode;

    // What the pane and its parts ask of the system, handed down by the window that holds it.
    struct System {
        PaneLoader::System loader;
        PaneSizes::System sizes;
        // How a file is opened with its default application; false when it could not be.
        std::function<bool(const Path& file)> openFile;
        // The applications "Open With" of the context menu offers for a file.
        ContextMenu::ApplicationLister applications;
        FolderBreakdownView::System breakdown;
        // Where the list's function keys, the breakdown's follow button and the context menus send
        // their commands: the window's router.
        std::shared_ptr<CommandRouter> router = std::make_shared<CommandRouter>();
        static System defaults();
    };

    // `settings` are what the pane shows by and keeps its column widths and recent folders in
    // (the window's); its breakdown view is handed the same.
    PaneViewController(Side side, std::shared_ptr<Settings> settings, System system = System::defaults(),
                       QWidget* parent = nullptr);
    ~PaneViewController() override;

    // How the pane asks the user (folder access) and tells failures.
    void setDialogs(const Dialogs& dialogs) { dialogs_ = dialogs; }
    const Dialogs& dialogs() const { return dialogs_; }

    // The delegate must outlive the pane or clear itself first.
    void setDelegate(PaneViewControllerDelegate* delegate) { delegate_ = delegate; }
    PaneViewControllerDelegate* delegate() const { return delegate_; }

    Side side() const { return side_; }
    Settings& settings() const { return *settings_; }
    FileTableView* tableView() const { return tableView_; }
    PaneHeaderView* header() const { return header_; }
    PaneStatusView* statusView() const { return statusView_; }
    PaneTabBar* tabBar() const { return tabBar_; }
    FileTableModel* model() const { return model_; }

    // The parts.
    PaneLoader& loader() const { return *loader_; }
    PaneTabs& tabs() const { return *tabs_; }
    PaneSizes& sizes() const { return *sizes_; }

    PaneTab& activeTab() const { return tabs_->active(); }
    // The folder of the active tab.
    const Path& directory() const { return activeTab().directory; }

    // Exactly what the list shows, ".." first unless the folder is "/". rows() makes copies;
    // row() does not.
    std::vector<FileItem> rows() const;
    const FileItem& row(int index) const;

    bool isLoading() const { return loader_->isLoading(); }
    bool isActive() const { return isActive_; }
    void setActive(bool active);
    // On a screen too small for two readable panes beside the sidebar column (with Ask open in
    // it), the window keeps its panes within `width` each, their names elided further.
    void setWidestLeastWidth(int width);

    // Shows the active tab as it was left, and reads its folder again.
    void showActiveTab();

    // Gives the keyboard focus to the pane's key view.
    void focusTable();
    void focusFilter();

    // The folder breakdown shown in place of the header, list and status line (the tab strip
    // stays). While it shows, the pane has no selected or focused items.
    FolderBreakdownView* breakdownView() const { return breakdownView_; }
    bool showsBreakdown() const;
    // The view that takes the keyboard focus: the breakdown's table while it shows, else the list.
    QWidget* keyView() const;
    void showBreakdown(const Path& url);
    void closeBreakdown() override;

    // Loading and history, through the loader. Returns at once; the load finishes later on the UI
    // thread.
    void navigate(const Path& to, const std::optional<std::string>& select = std::nullopt,
                  HistoryMode mode = HistoryMode::push, std::optional<double> scrollY = std::nullopt, bool quiet = false);
    void reload(bool quiet) { loader_->reload(quiet); }
    // Takes a folder the loader read into the active tab (its listing, history, volume) and shows it.
    void showLoaded(PaneLoader::Loaded loaded);
    // Shows entries of the active tab's folder read again after they changed on disk (none for an
    // entry that is gone). False when the listing needs the whole folder read again instead: an
    // entry came or went, or turned from a file into a folder or a link.
    bool refreshEntries(const std::vector<std::pair<std::string, std::optional<FileItem>>>& entries);
    void goBack();
    void goForward();
    void goUp();
    bool canGoUp() const;
    void reveal(const Path& url);

    // Rebuilds the rows from the active tab (filter, sort, "..") and shows them, selecting the rows
    // named in `select` (the row at `cursorRow`, else row 0, when none of them is there) and
    // restoring the scroll offset.
    void applyListing(const std::set<std::string>& select, std::optional<double> scrollY,
                      std::optional<int> cursorRow = std::nullopt);

    // Sorting: the sort commands, and a click on a column header.
    void setSort(SortColumn column);
    void sortIndicatorChanged(int section, Qt::SortOrder order);

    // Opening: Return, a double click and the Open command.
    void open(const FileItem& item);
    void doubleClicked(int row);

    // What the selection holds, counted once after each change of the selection, the rows or the
    // measured sizes, without copying items: the status line, the commands' validation and the
    // breakdown that follows the cursor read it instead of the selected items.
    struct SelectionSummary {
        long long count = 0;     // selected items; ".." is never one
        long long folders = 0;   // how many of them are folders
        std::int64_t bytes = 0;  // their sizes; a folder counts its measured size, or nothing
        int firstRow = -1;       // the row of the first selected item
        int focusedRow = -1;     // the row the keyboard works from, which may be ".."
    };
    const SelectionSummary& selectionSummary() const;

    // Selection by name, so that it survives re-listing and sorting. ".." is never selected by
    // these.
    std::set<std::string> selectedNames() const;
    void select(const std::set<std::string>& names);
    void selectMatching(const WildcardPattern& pattern, bool select);
    void invertSelection();
    void deselectAll();
    double scrollOffset() const;
    // Writes the status line: the count of items or of the selected ones and their size, the
    // filter's share, and the notice of a folder that went away.
    void updateStatus();

    // The items the preview shows: the selected ones, else the focused one unless it is "..".
    std::vector<FileItem> previewItems() const;
    // Shows the preview of the items, or hides it when it is shown (Space in the list).
    void toggleQuickLook();

    // FileTableViewDelegate
    void fileTableDidBecomeFirstResponder(FileTableView* table) override;
    void fileTableRequestsSwitchPane(FileTableView* table) override;
    void fileTableToggleQuickLook(FileTableView* table) override;
    void fileTableCancel(FileTableView* table) override;
    std::optional<DropProposal> fileTableValidateDrop(const QMimeData* data, int row, Qt::DropActions allowed,
                                                      Qt::KeyboardModifiers modifiers) override;
    bool fileTableAcceptDrop(const QMimeData* data, int row, Qt::DropActions allowed,
                             Qt::KeyboardModifiers modifiers) override;
    QMimeData* fileTableDragData() override;
    void fileTableDragEnded(Qt::DropAction action) override;
    void openSelection() override;
    std::vector<FileItem> selectedItems() const override;
    // The first `limit` of them, without copying the rest.
    std::vector<FileItem> firstSelectedItems(std::size_t limit) const;
    std::optional<FileItem> focusedItem() const override;
    int rowCount() const override;
    bool firstRowIsParentLink() const override;
    std::optional<QString> typeSelectString(int row) const override;
    QMenu* contextMenu(const std::vector<FileItem>& selected, const std::optional<FileItem>& focused) override;
    // The window's actions, which the pane's menus show (a pane on its own makes its own).
    void setCommandActions(CommandActions* actions) { actions_ = actions; }
    // The menu of a secondary click on the tab at `index`.
    QMenu* tabMenu(int index, QWidget* parent);

    // FolderBreakdownViewDelegate
    void breakdownDidBecomeFirstResponder(FolderBreakdownView* view) override;
    void breakdownRequestsSwitchPane(FolderBreakdownView* view) override;

Q_SIGNALS:
    // The loader's finished(): a load that was still current has ended, its listing shown or its
    // failure handled.
    void loadFinished();
    // The list's selection changed (by the user or by the pane), after the status line was written.
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    HistoryEntry currentHistoryEntry() const;
    void configureTable();
    // Shows the active tab's listing (filter, sort, "..") and selects the rows `keep` names, or
    // the row at `cursorRow` (the last row when fewer are left; else the first) when it names none.
    void showListing(std::optional<double> scrollY, const std::function<bool(int row)>& keep,
                     std::optional<int> cursorRow = std::nullopt);
    // Re-sorting or re-filtering the same listing: the selected items are carried over by their
    // place in the listing, which costs no name lookups.
    void relistKeepingSelection(std::optional<double> scrollY);
    void syncSortIndicator();
    void saveColumnLayout() const;
    void restoreColumnLayout();
    // Lays the columns out in the table's width (ColumnWidths::fitted).
    void fitColumns();
    void filterChanged(const QString& text);
    bool filterFieldCommand(int key);
    std::string autosaveName() const;
    void setBreakdownVisible(bool visible);
    QWidget* keyViewFor(bool breakdown) const;
    void updateFavoriteStar();
    // Brings the pane in step with the settings it shows (hidden files, folders first, the Kind
    // column, row height, watching, favourites).
    // Follows the one setting that changed.
    void preferencesChanged(const QString& key);
    // The folder a drop at `row` goes into: the row's folder, else the shown folder.
    Path dropDestination(int row) const;

    Side side_;
    std::shared_ptr<Settings> settings_;
    std::function<bool(const Path& file)> openFile_;
    ContextMenu::ApplicationLister applications_;
    std::shared_ptr<CommandRouter> router_;
    CommandActions* actions_ = nullptr;
    PaneViewControllerDelegate* delegate_ = nullptr;
    Dialogs dialogs_;
    FileTableView* tableView_;
    FileTableModel* model_;
    FileCell* cells_;
    PaneHeaderView* header_;
    PaneStatusView* statusView_;
    PaneTabBar* tabBar_;
    FolderBreakdownView* breakdownView_;
    // Made on demand and dropped by every change of the selection, the current row, the rows or
    // the sizes they show.
    mutable std::optional<SelectionSummary> summary_;
    std::unique_ptr<PaneTabs> tabs_;
    std::unique_ptr<PaneLoader> loader_;
    std::unique_ptr<PaneSizes> sizes_;
    bool applyingSortDescriptors_ = false;
    bool isActive_ = false;
    // The widths the user chose (the Name column's is unused), and whether fitColumns is resizing.
    std::array<int, 4> chosenWidths_{300, 72, 128, 120};
    int widestLeastWidth_ = std::numeric_limits<int>::max();
    bool fittingColumns_ = false;
};

}  // namespace varomel::app
