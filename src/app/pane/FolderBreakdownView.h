#pragma once

#include "core/model/CancellationToken.h"
#include "core/model/Path.h"
#include "core/platform/FileSystem.h"
#include "core/settings/Settings.h"
#include "core/tools/FolderBreakdown.h"

#include "app/kit/ElidingLabel.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;
class QToolButton;

namespace varomel::app {

class BreakdownTableModel;
class CommandRouter;
class BreakdownTableView;
class FolderBreakdownView;
class Spinner;

// What the breakdown needs of the pane that hosts it.
class FolderBreakdownViewDelegate {
public:
    virtual ~FolderBreakdownViewDelegate() = default;
    // The breakdown's table took the keyboard focus: the pane becomes the active one.
    virtual void breakdownDidBecomeFirstResponder(FolderBreakdownView* view) = 0;
    // Tab or Shift-Tab in the table: the other pane takes the focus.
    virtual void breakdownRequestsSwitchPane(FolderBreakdownView* view) = 0;
    // Escape in the table, or the close button.
    virtual void closeBreakdown() = 0;
};

// A pane's breakdown of one folder: one row per item directly inside it with the space it takes,
// its share of the total and its file count, largest first. The folder is measured on the
// background pool and rows appear as soon as it is listed; folders still being measured are
// marked unfinished. Only the latest measurement reaches the view: a superseded or stopped one
// delivers nothing more. One view per pane, reused for every folder; UI thread only.
class FolderBreakdownView : public QWidget {
    Q_OBJECT
public:
    // The columns; the raw values are the sort keys.
    enum class Column { name, size, share, files };
    static const char* toRaw(Column column);
    static std::optional<Column> fromRaw(const std::string& raw);

    struct SortDescriptor {
        std::string key = "size";
        bool ascending = false;
        bool operator==(const SortDescriptor&) const = default;
    };

    // What the breakdown asks of the system.
    struct System {
        // The file system folders are measured through.
        std::shared_ptr<FileSystem> fileSystem;
        // Tells the user that a key or click did nothing.
        std::function<void()> beep;
        // The real file system and the desktop's beep.
        static System defaults();
    };

    // The follow button sends its command through `router`; `settings` are what the view shows by
    // (row height, following the other pane's cursor).
    FolderBreakdownView(CommandRouter& router, std::shared_ptr<Settings> settings, System system = System::defaults(),
                        QWidget* parent = nullptr);
    ~FolderBreakdownView() override;

    // The delegate must outlive the view or clear itself first.
    void setDelegate(FolderBreakdownViewDelegate* delegate) { delegate_ = delegate; }
    FolderBreakdownViewDelegate* delegate() const { return delegate_; }

    // Shows the breakdown of `url` and starts measuring it; again, for any folder, starts over.
    void showFolder(const Path& url);
    // Cancels the running measurement; what is shown stays.
    void stop();
    // Shows the enclosing folder and selects the folder it came from once it is listed.
    void goUp();
    // Drills into the selected row when it is a folder on this volume; otherwise beeps.
    void openSelected();
    void updateFollowButton();
    void closeClicked();

    // The entries in display order: the column's value, then the name for ties.
    static std::vector<FolderBreakdown::Entry> sorted(const std::vector<FolderBreakdown::Entry>& entries,
                                                      const SortDescriptor& sort);

    const std::optional<Path>& folder() const { return folder_; }
    const std::optional<FolderBreakdown::Report>& report() const { return report_; }
    const std::vector<FolderBreakdown::Entry>& rows() const { return rows_; }
    const SortDescriptor& sort() const { return sort_; }
    // A new ordering, as a click on a column header gives it; the selected item stays selected.
    void setSort(const SortDescriptor& sort);
    BreakdownTableView* tableView() const { return tableView_; }
    // The indexes of the selected rows, in order.
    std::vector<int> selectedRows() const;

    // Whether a measurement was started and not stopped since (it may have ended).
    bool hasMeasurement() const { return token_ != nullptr; }
    const std::optional<Path>& pendingSelection() const { return pendingSelection_; }
    // Whether a later look for the pending selection is scheduled.
    bool isWaitingToSelect() const;

    ElidingLabel* titleLabel() const { return titleLabel_; }
    ElidingLabel* pathLabel() const { return pathLabel_; }
    ElidingLabel* summaryLabel() const { return summaryLabel_; }
    ElidingLabel* noteLabel() const { return noteLabel_; }
    Spinner* spinner() const { return spinner_; }
    QToolButton* upButton() const { return upButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* followButton() const { return followButton_; }
    // The table's row height: taller when the comfortable-rows setting is on.
    void applyRowHeight();


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void configureTable();
    bool isCurrent(const std::shared_ptr<CancellationToken>& token) const;
    void apply(FolderBreakdown::Report report);
    void finished(std::optional<FolderBreakdown::Report> report);
    void failed(const std::string& message);
    void updateSummary();
    void selectPendingWhenListed();
    void clearPendingSelection();
    void selectRows(const std::vector<int>& rows);

    FolderBreakdownViewDelegate* delegate_ = nullptr;
    CommandRouter& router_;
    std::shared_ptr<Settings> settings_;
    System system_;
    BreakdownTableView* tableView_;
    BreakdownTableModel* model_;
    ElidingLabel* titleLabel_;
    ElidingLabel* pathLabel_;
    ElidingLabel* summaryLabel_;
    ElidingLabel* noteLabel_;
    Spinner* spinner_;
    QToolButton* upButton_;
    QToolButton* closeButton_;
    QToolButton* followButton_;
    QTimer* selectRetry_;

    std::optional<Path> folder_;
    std::optional<FolderBreakdown::Report> report_;
    std::vector<FolderBreakdown::Entry> rows_;
    SortDescriptor sort_;
    std::shared_ptr<CancellationToken> token_;
    std::optional<Path> pendingSelection_;
};

}  // namespace varomel::app
