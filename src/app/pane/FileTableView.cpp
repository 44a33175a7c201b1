/*
 * Turns keys, clicks and drags on a pane's list into selections of whole rows and calls to the
 * pane's delegate. Selection changes made in code mostly end in selectMarkedRows(), which writes
 * few ranges, and selectedRuns() reads the selection back as ordered runs. Keys pass through
 * event() and keyPressEvent() to the delegate, moveCursor(), the command router or QTableView. A
 * drag over the list goes through proposeDrop(), which remembers the delegate's last answer and
 * sets the row that paintEvent() frames. The delegate may be null, so its uses are guarded.
 */
#include "app/pane/FileTableView.h"
#include "app/commands/Commands.h"

#include "app/pane/FileListCells.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace varomel::app {

FileTableView::FileTableView(CommandRouter& router, QWidget* parent) : QTableView(parent), router_(router) {
    ListTable::configure(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setDragEnabled(true);
    setAcceptDrops(true);
    // The viewport is the widget under the pointer, so it has to accept drops as well as the
    // table.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Qt's own indicator is off because paintEvent() draws the frame around the target.
    setDropIndicatorShown(false);
}

bool FileTableView::handlesCommand(const QString& id) const { return id == Commands::selectAll; }

void FileTableView::performCommand(const QString& id, const CommandSender&) {
    if (id == Commands::selectAll) selectAll();
}

void FileTableView::selectAll() {
    const int rows = model() ? model()->rowCount() : 0;
    // Starts at row 1 when row 0 is "..". In a list that holds only "..", first is 1 and rows is
    // 1, so the method returns and leaves the selection as it was.
    const int first = fileDelegate_ && fileDelegate_->rowCount() > 0 && fileDelegate_->firstRowIsParentLink() ? 1 : 0;
    if (first >= rows) return;
    // One range covers the whole list, so the cost does not grow with the number of rows.
    QItemSelection all(model()->index(first, 0), model()->index(rows - 1, model()->columnCount() - 1));
    selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileTableView::selectRows(const std::vector<int>& rows) {
    const int count = model() ? model()->rowCount() : 0;
    // Marks absorb duplicates and any order in the list, and rows outside the table are dropped
    // here.
    std::vector<bool> marked(static_cast<size_t>(count), false);
    for (int row : rows)
        if (row >= 0 && row < count) marked[static_cast<size_t>(row)] = true;
    // The front of the list is passed on unchecked: if it is outside the table, selectMarkedRows()
    // takes the first marked row instead.
    selectMarkedRows(marked, rows.empty() ? -1 : rows.front());
}

void FileTableView::selectMarkedRows(const std::vector<bool>& marked, int current) {
    if (!model() || !selectionModel()) return;
    // Qt keeps every range of a selection as a pair of persistent indexes and compares the ranges
    // pairwise on each change: a range per row would make one selection of many rows take minutes.
    QItemSelection selection;
    // The marks may have been made for another number of rows; only those that both sides have are
    // used.
    const int count = std::min(model()->rowCount(), static_cast<int>(marked.size()));
    const int last = model()->columnCount() - 1;
    int first = -1;
    for (int row = 0; row < count;) {
        if (!marked[static_cast<size_t>(row)]) {
            ++row;
            continue;
        }
        // Each run of marked rows becomes one range: marks 0 1 1 0 1 give the ranges 1 to 2 and 4
        // to 4. After the inner loop, row stands just past the run, hence row - 1 below.
        const int start = row;
        while (row < count && marked[static_cast<size_t>(row)]) ++row;
        selection.append(QItemSelectionRange(model()->index(start, 0), model()->index(row - 1, last)));
        if (first < 0) first = start;
    }
    if (current < 0 || current >= count || !marked[static_cast<size_t>(current)]) current = first;
    // NoUpdate moves the keyboard's row without touching the selection, which the next statement
    // replaces as a whole. With nothing marked, the current row stays and the empty selection
    // clears what was selected.
    if (current >= 0) selectionModel()->setCurrentIndex(model()->index(current, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

FileTableView::RowRuns FileTableView::selectedRuns() const {
    RowRuns runs;
    if (!model() || !selectionModel()) return runs;
    const int count = model()->rowCount();
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (!range.isValid()) continue;
        // Ranges are cut to the rows the model has now, so callers can use the runs as indexes
        // without checking them again.
        const int top = std::max(range.top(), 0);
        const int bottom = std::min(range.bottom(), count - 1);
        if (top <= bottom) runs.emplace_back(top, bottom);
    }
    // Ranges the user made by hand may touch or come in any order.
    std::sort(runs.begin(), runs.end());
    RowRuns merged;
    for (const auto& run : runs) {
        // Runs that overlap or touch are joined: (2, 4) and (5, 7) become (2, 7), as 5 <= 4 + 1,
        // while (2, 4) and (6, 7) stay apart. The maximum keeps the longer end when one run lies
        // inside the other. This relies on the sort above, since only the last merged run is
        // looked at.
        if (!merged.empty() && run.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, run.second);
        else merged.push_back(run);
    }
    return merged;
}

std::vector<bool> FileTableView::selectedRowMarks() const {
    std::vector<bool> marks(static_cast<size_t>(model() ? model()->rowCount() : 0), false);
    // The last row of a run belongs to it, while std::fill stops before its end: hence last + 1.
    for (const auto& [first, last] : selectedRuns())
        std::fill(marks.begin() + first, marks.begin() + last + 1, true);
    return marks;
}

int FileTableView::focusedRow() const {
    const RowRuns runs = selectedRuns();
    if (runs.empty()) return -1;
    // The current row need not be selected: a Ctrl-click that deselects a row leaves it current.
    // Then the first selected row counts.
    const QModelIndex current = currentIndex();
    if (current.isValid())
        for (const auto& [first, last] : runs)
            if (current.row() >= first && current.row() <= last) return current.row();
    return runs.front().first;
}

int FileTableView::pageRows() const {
    // At least 1, as the height is divided by it. A viewport of 400 pixels with rows of 18 shows
    // 22 whole rows and gives a page of 21, so one row stays in sight as a link between pages. A
    // very low viewport still moves by one row.
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    const int visible = viewport()->height() / rowHeight;
    return std::max(visible - 1, 1);
}

void FileTableView::moveCursor(int key, bool extending) {
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0) return;
    // Without a selection the movement starts from the top row, wherever the current index was
    // left.
    int current = currentIndex().isValid() && selectionModel()->hasSelection() ? currentIndex().row() : 0;
    if (current < 0 || current >= rows) current = 0;
    const int page = pageRows();
    int target = current;
    switch (key) {
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = rows - 1; break;
    case Qt::Key_PageUp: target = std::max(current - page, 0); break;
    case Qt::Key_PageDown: target = std::min(current + page, rows - 1); break;
    default: return;
    }
    const int last = model()->columnCount() - 1;
    if (extending) {
        // The rows between the old and the new position are added to the selection, whichever of
        // the two is higher. The current row then moves to the target, so the next key extends
        // from there.
        QItemSelection range(model()->index(std::min(current, target), 0), model()->index(std::max(current, target), last));
        selectionModel()->select(range, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(model()->index(target, 0), QItemSelectionModel::NoUpdate);
    } else {
        // Also makes the target the current row, from which the next key starts.
        selectRows({target});
    }
    scrollTo(model()->index(target, 0));
}

bool FileTableView::event(QEvent* event) {
    // Tab and Shift-Tab go to the other pane instead of moving the focus along the window.
    if (event->type() == QEvent::KeyPress) {
        // QWidget::event() would try to move the focus for these keys before it called
        // keyPressEvent(), so they are handed over directly and reported as handled.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTableView::event(event);
}

void FileTableView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is left out: Enter on the keypad arrives with it and would otherwise not
    // count as pressed without modifiers.
    const Qt::KeyboardModifiers kept =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool none = kept == Qt::NoModifier;
    const bool shiftOnly = kept == Qt::ShiftModifier;
    auto* d = fileDelegate_;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A break in this switch leaves the key to QTableView; a return means it was dealt with
        // here, even if there is no delegate to tell.
        if (!none) break;
        if (d) d->openSelection();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Qt reports Shift-Tab as Backtab with Shift held.
        if (!(none || shiftOnly)) break;
        if (d) d->fileTableRequestsSwitchPane(this);
        return;
    case Qt::Key_Space:
        if (!none) break;
        if (d) d->fileTableToggleQuickLook(this);
        return;
    case Qt::Key_Escape:
        if (d) d->fileTableCancel(this);
        return;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
    case Qt::Key_End:
        moveCursor(event->key(), shiftOnly);
        return;
    case Qt::Key_PageDown:
        if (!(none || shiftOnly)) break;
        moveCursor(event->key(), shiftOnly);
        return;
    default:
        // A function key sends the command that the table gives it. The menu shows the bar's keys
        // but leaves them to the list (a text field keeps its own); without a menu they work too.
        if (!none) break;
        if (const Command* row = Commands::withFunctionKey(QKeySequence(event->key()))) {
            router_.dispatch(row->id);
            return;
        }
        break;
    }
    // Ordinary characters arrive here as well: QTableView passes their text to keyboardSearch().
    QTableView::keyPressEvent(event);
}

void FileTableView::keyboardSearch(const QString& search) {
    if (!fileDelegate_ || search.isEmpty()) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Quick typing builds one prefix and a pause starts a new one: "r" and "e" in quick succession
    // look for "re", with a longer wait between them only for "e". The clock runs from the last
    // key, whether or not that key found a row.
    if (now - lastTypedAt_ > QApplication::keyboardInputInterval()) typed_.clear();
    lastTypedAt_ = now;
    typed_ += search;
    const int rows = fileDelegate_->rowCount();
    // The first row from the top wins, and rows without a text are passed over. When nothing
    // matches, the selection stays and the typed text is kept, so further letters still add to it.
    // The row number comes from the delegate but is used on the model, so both must count rows
    // alike.
    for (int row = 0; row < rows; ++row) {
        auto text = fileDelegate_->typeSelectString(row);
        if (text && text->startsWith(typed_, Qt::CaseInsensitive)) {
            selectRows({row});
            scrollTo(model()->index(row, 0));
            return;
        }
    }
}

void FileTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (fileDelegate_) fileDelegate_->fileTableDidBecomeFirstResponder(this);
}

QMenu* FileTableView::contextMenuAt(const QPoint& position) {
    const int row = rowAt(position.y());
    // A click inside the selection keeps it, so the menu can act on many items; only the current
    // row moves to the clicked one. A click on another row replaces the selection first, because
    // the delegate is asked for the selected items below.
    if (row >= 0 && !selectionModel()->isRowSelected(row, {})) selectRows({row});
    else if (row >= 0) selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    setFocus(Qt::MouseFocusReason);
    if (!fileDelegate_) return nullptr;
    // Beside the rows the click is on the folder, not on what happens to be selected: the
    // selection stays as it was, and the menu is the pane's.
    if (row < 0) return fileDelegate_->contextMenu({}, std::nullopt);
    return fileDelegate_->contextMenu(fileDelegate_->selectedItems(), fileDelegate_->focusedItem());
}

void FileTableView::contextMenuEvent(QContextMenuEvent* event) {
    // Qt hands the table its viewport's event: the position is in viewport coordinates.
    QMenu* menu = contextMenuAt(event->pos());
    if (!menu) return;
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- drag and drop

void FileTableView::startDrag(Qt::DropActions) {
    if (!fileDelegate_) return;
    QMimeData* data = fileDelegate_->fileTableDragData();
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    // exec() handles events until the drag is over, so the delegate may have been changed
    // meanwhile and is tested again afterwards. Copy is the default action when the target and the
    // keys ask for nothing else.
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (fileDelegate_) fileDelegate_->fileTableDragEnded(done);
}

bool FileTableView::proposeDrop(QDropEvent* event) {
    const DropQuestion question{rowAt(event->position().toPoint().y()), event->possibleActions(), event->modifiers()};
    // Moving the pointer within one row with the same keys gives an equal question, and the stored
    // answer serves, a refusal included. The dragged data is not part of the question, so
    // entering, leaving and dropping must each clear the answer, or one drag would be judged by
    // another's.
    if (!lastDropAnswer_ || lastDropAnswer_->first != question) {
        auto answer = fileDelegate_ ? fileDelegate_->fileTableValidateDrop(event->mimeData(), question.row,
                                                                           question.allowed, question.modifiers)
                                    : std::nullopt;
        lastDropAnswer_.emplace(question, answer);
    }
    const auto& proposal = lastDropAnswer_->second;
    if (!proposal) {
        setDropTarget(std::nullopt);
        event->ignore();
        return false;
    }
    // The marked row is the delegate's choice and may differ from the one under the pointer: -1
    // marks the whole list.
    setDropTarget(proposal->targetRow);
    event->setDropAction(proposal->action);
    event->accept();
    return true;
}

void FileTableView::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is accepted whenever files come, so that moving over a folder row is asked again.
    lastDropAnswer_.reset();
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
        proposeDrop(event);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileTableView::dragMoveEvent(QDragMoveEvent* event) { proposeDrop(event); }

void FileTableView::dragLeaveEvent(QDragLeaveEvent* event) {
    lastDropAnswer_.reset();
    setDropTarget(std::nullopt);
    event->accept();
}

void FileTableView::dropEvent(QDropEvent* event) {
    lastDropAnswer_.reset();
    setDropTarget(std::nullopt);
    const int row = rowAt(event->position().toPoint().y());
    const auto allowed = event->possibleActions();
    const auto modifiers = event->modifiers();
    auto proposal = fileDelegate_ ? fileDelegate_->fileTableValidateDrop(event->mimeData(), row, allowed, modifiers) : std::nullopt;
    // The delegate performs the drop only after it has proposed an action for it. A proposal also
    // proves that the delegate is there, so it is not tested again.
    if (proposal && fileDelegate_->fileTableAcceptDrop(event->mimeData(), row, allowed, modifiers)) {
        event->setDropAction(proposal->action);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileTableView::setDropTarget(std::optional<int> row) {
    // Drag moves come in quick succession; the list is repainted only when the target really
    // changes.
    if (dropTarget_ == row) return;
    dropTarget_ = row;
    viewport()->update();
}

void FileTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!dropTarget_) return;
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    // The pen is 2 pixels wide and centred on its line, so the frame is drawn 1 pixel inside the
    // edge to stay in full view. It is painted after the cells, or they would cover it.
    QRect frame = viewport()->rect().adjusted(1, 1, -1, -1);
    if (*dropTarget_ >= 0) frame = QRect(0, rowViewportPosition(*dropTarget_), viewport()->width(), rowHeight(*dropTarget_)).adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(frame, 3, 3);
}

}  // namespace varomel::app
