#pragma once

#include "app/commands/CommandRouter.h"
#include "core/model/FileItem.h"

#include <QTableView>

#include <optional>
#include <utility>
#include <vector>

class QMenu;
class QMimeData;

namespace varomel::app {

class FileTableView;

// What the file table needs of its pane.
class FileTableViewDelegate {
public:
    virtual ~FileTableViewDelegate() = default;
    virtual void fileTableDidBecomeFirstResponder(FileTableView* table) = 0;
    virtual void fileTableRequestsSwitchPane(FileTableView* table) = 0;
    virtual void fileTableToggleQuickLook(FileTableView* table) = 0;
    virtual void fileTableCancel(FileTableView* table) = 0;
    virtual void openSelection() = 0;
    virtual std::vector<FileItem> selectedItems() const = 0;
    virtual std::optional<FileItem> focusedItem() const = 0;
    // The number of rows and whether the first is the ".." row.
    virtual int rowCount() const = 0;
    virtual bool firstRowIsParentLink() const = 0;
    // The text that typing matches for a row; none for rows typing cannot reach.
    virtual std::optional<QString> typeSelectString(int row) const = 0;
    virtual QMenu* contextMenu(const std::vector<FileItem>& selected, const std::optional<FileItem>& focused) = 0;

    // Drag and drop. A drop at `row` (-1: not on a row) with what the source allows and the keys
    // held: the action the pane would take and the row to mark as the target (-1: the whole
    // list), or none when it refuses.
    struct DropProposal {
        Qt::DropAction action = Qt::IgnoreAction;
        int targetRow = -1;
    };
    virtual std::optional<DropProposal> fileTableValidateDrop(const QMimeData* data, int row, Qt::DropActions allowed,
                                                              Qt::KeyboardModifiers modifiers) = 0;
    // Performs a validated drop; false when it was not taken.
    virtual bool fileTableAcceptDrop(const QMimeData* data, int row, Qt::DropActions allowed,
                                     Qt::KeyboardModifiers modifiers) = 0;
    // What dragging the selection out of the list carries; none when nothing can be dragged.
    virtual QMimeData* fileTableDragData() = 0;
    // A drag out of the list has ended with `action` at its destination.
    virtual void fileTableDragEnded(Qt::DropAction action) = 0;
};

// The file list of a pane: a table with the keys of a two-pane file manager (Return opens, Tab
// goes to the other pane, Home, End, Page Up and Page Down move by rows and pages), a
// select-all that leaves out "..", type-to-select by name and the context menu.
class FileTableView : public QTableView, public CommandHandler {
    Q_OBJECT
public:
    // A function key pressed in the list sends its command through `router`.
    explicit FileTableView(CommandRouter& router, QWidget* parent = nullptr);

    void setFileDelegate(FileTableViewDelegate* delegate) { fileDelegate_ = delegate; }

    void selectAll() override;
    void keyboardSearch(const QString& search) override;

    // The context menu for a secondary click at `position` (viewport coordinates): the clicked row
    // becomes the selection unless it is part of it, the table takes the focus, and the menu is
    // built for the selection. None without a pane. The caller owns the menu.
    QMenu* contextMenuAt(const QPoint& position);

    // Rows of one page for Page Up and Page Down.
    int pageRows() const;
    // The row the keyboard works from: the current row when it is selected, else the first
    // selected row; -1 when nothing is selected.
    int focusedRow() const;
    // Makes exactly these rows selected; the first becomes the current row.
    void selectRows(const std::vector<int>& rows);
    // Makes exactly the marked rows selected (one mark per row). `current` becomes the current row
    // when it is marked, else the first marked row does.
    void selectMarkedRows(const std::vector<bool>& marked, int current = -1);

    // The selected rows as runs of consecutive rows (first, last), in order and apart from each
    // other. Reading them costs one step per range of the selection, not one per row.
    using RowRuns = std::vector<std::pair<int, int>>;
    RowRuns selectedRuns() const;
    // One mark per row, set for the selected ones.
    std::vector<bool> selectedRowMarks() const;

    bool handlesCommand(const QString& id) const override;
    void performCommand(const QString& id, const CommandSender& sender) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void moveCursor(int key, bool extending);
    bool proposeDrop(QDropEvent* event);
    void setDropTarget(std::optional<int> row);

    CommandRouter& router_;
    FileTableViewDelegate* fileDelegate_ = nullptr;
    // The row marked as a drop's target; -1 for the whole list; none while nothing is dragged over.
    std::optional<int> dropTarget_;
    // An answer reads the status of every dragged item, so one drag asks once per row and keys,
    // not on every pointer move; a drop always asks afresh.
    struct DropQuestion {
        int row = -1;
        Qt::DropActions allowed;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const DropQuestion&) const = default;
    };
    std::optional<std::pair<DropQuestion, std::optional<FileTableViewDelegate::DropProposal>>> lastDropAnswer_;
    QString typed_;
    qint64 lastTypedAt_ = 0;
};

}  // namespace varomel::app
