/*
 * Paints the sidebar's rows and turns mouse, keyboard and drag events into calls on `sidebar`,
 * which decides what opening, ejecting or dropping does. The delegate and the view share one
 * calculation for the eject button, so what is drawn, what shows the tool tip and what reacts to a
 * click coincide. During a drag, each move works out a drop target, has it validated and keeps it
 * in dropTarget_, from which the paint code draws the marker. Without a `sidebar`, keys get the
 * tree view's own handling, and clicks, menus, drags and drops lead to nothing.
 */
#include "app/sidebar/SidebarOutlineView.h"

#include "app/platform/SymbolIcons.h"
#include "app/sidebar/SidebarModel.h"
#include "app/sidebar/SidebarViewController.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace varomel::app {

namespace {

constexpr int iconSize = 16;
constexpr int gap = 6;
// Besides the button itself this sets the least row height in sizeHint(), so the button fits at
// small font sizes.
constexpr int ejectSize = 18;

// Null for headings and invalid indexes, since neither has a value for ItemRole. The model owns
// the item, so the pointer is for use at once and not for keeping.
const SidebarItem* itemOf(const QModelIndex& index) {
    return static_cast<const SidebarItem*>(index.data(SidebarModel::ItemRole).value<const void*>());
}

// The rectangle `r` taken from the leading edge of `cell` (the trailing one with `trailing`).
QRect edge(const QRect& cell, int width, bool trailing, Qt::LayoutDirection direction) {
    // Trailing means right in a left-to-right layout and left in a right-to-left one.
    // QRect::right() is the last pixel inside, hence the + 1: in a cell from 0 to 199, a width of
    // 22 starts at 178 and ends at 199.
    const bool right = trailing != (direction == Qt::RightToLeft);
    return right ? QRect(cell.right() - width + 1, cell.top(), width, cell.height()) : QRect(cell.left(), cell.top(), width, cell.height());
}

}  // namespace

// The button is centred in a strip four pixels wider than itself. In a cell at 0, 0 of 200 by 30,
// the strip starts at 178 and the button lands at 180, 6, two pixels short of the edge.
QRect SidebarCellDelegate::ejectRect(const QRect& cell, Qt::LayoutDirection direction) {
    QRect area = edge(cell.adjusted(0, 0, 0, 0), ejectSize + 4, true, direction);
    return QRect(area.left() + (area.width() - ejectSize) / 2, cell.top() + (cell.height() - ejectSize) / 2, ejectSize, ejectSize);
}

void SidebarCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // Fills in text, icon and state from the model; the option as passed in does not have them
    // yet.
    initStyleOption(&opt, index);
    const Qt::LayoutDirection direction = opt.direction;
    painter->save();
    // Headings are finished here and return early, so they need their own restore() to match the
    // save() above.
    if (index.data(SidebarModel::IsGroupRole).toBool()) {
        QFont font = opt.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        // A heading is read, not switched off: the secondary colour, which reads on the sidebar.
        painter->setPen(opt.palette.color(QPalette::Active, QPalette::PlaceholderText));
        QRect text = opt.rect.adjusted(8, 6, -8, 0);
        painter->drawText(text, Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                          painter->fontMetrics().elidedText(opt.text, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    // The selection background as the style draws it, without its text.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // A copy is cleared, not `opt` itself, because its icon and text are still drawn by hand
    // further down.
    QStyleOptionViewItem background = opt;
    background.text.clear();
    background.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, opt.widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup colors = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // `room` is the space still free. Each part drawn below cuts its own width plus a gap from it,
    // so the order of the steps sets the layout and the title gets what is left. The margins are 8
    // on the leading side and 4 on the trailing one.
    QRect room = opt.rect.adjusted(8, 0, -4, 0);
    if (direction == Qt::RightToLeft) room = opt.rect.adjusted(4, 0, -8, 0);
    const SidebarItem* item = itemOf(index);

    // Symbol.
    QRect icon = edge(room, iconSize, false, direction);
    icon = QRect(icon.left(), room.top() + (room.height() - iconSize) / 2, iconSize, iconSize);
    opt.icon.paint(painter, icon, Qt::AlignCenter, item && item->isMissing ? QIcon::Disabled : QIcon::Normal);
    room = direction == Qt::RightToLeft ? room.adjusted(0, 0, -(iconSize + gap), 0) : room.adjusted(iconSize + gap, 0, 0, 0);

    // Eject button, then the free space, from the trailing edge.
    if (item && item->isEjectable) {
        // Measured from the whole cell and not from `room`, because the hit tests for clicks and
        // tool tips know only the cell.
        const QRect eject = ejectRect(opt.rect, direction);
        SymbolIcons::symbol(QStringLiteral("eject")).paint(painter, eject.adjusted(2, 2, -2, -2));
        room = direction == Qt::RightToLeft ? room.adjusted(ejectSize + gap, 0, 0, 0) : room.adjusted(0, 0, -(ejectSize + gap), 0);
    }
    const QString detail = index.data(SidebarModel::DetailRole).toString();
    if (!detail.isEmpty()) {
        QFont small = opt.font;
        small.setPointSizeF(opt.font.pointSizeF() * 0.85);
        painter->setFont(small);
        // The two extra pixels leave one on either side of the centred text.
        const int width = painter->fontMetrics().horizontalAdvance(detail) + 2;
        const QRect place = edge(room, width, true, direction);
        painter->setPen(opt.palette.color(colors, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        // Digits and units read left to right in every language.
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->drawText(place, Qt::AlignVCenter | Qt::AlignHCenter, detail);
        painter->setLayoutDirection(direction);
        room = direction == Qt::RightToLeft ? room.adjusted(width + gap, 0, 0, 0) : room.adjusted(0, 0, -(width + gap), 0);
    }

    // Title, cut in the middle so both ends of a long name stay readable.
    painter->setFont(opt.font);
    QColor text = opt.palette.color(colors, selected ? QPalette::HighlightedText : QPalette::Text);
    // Comes after the normal choice so that a missing folder looks disabled even while its row is
    // selected.
    if (item && item->isMissing) text = opt.palette.color(QPalette::Disabled, QPalette::Text);
    painter->setPen(text);
    painter->drawText(room, Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                      painter->fontMetrics().elidedText(opt.text, Qt::ElideMiddle, room.width()));
    painter->restore();
}

// With a line height of 16 a heading is 26 high and a row 24, where both limits meet; at 20 the
// text decides and a row is 28.
QSize SidebarCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int line = option.fontMetrics.height();
    if (index.data(SidebarModel::IsGroupRole).toBool()) return QSize(100, line + 10);
    return QSize(100, std::max(line + 8, ejectSize + 6));
}

bool SidebarCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    const SidebarItem* item = itemOf(index);
    // Over the eject button the tip names the action; elsewhere on the row the base class shows
    // the model's tool tip.
    if (event->type() == QEvent::ToolTip && item && item->isEjectable &&
        ejectRect(option.rect, option.direction).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QString::fromStdString(L("Eject %@", index.data().toString().toStdString())), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- the outline

SidebarOutlineView::SidebarOutlineView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Together with the next line and the hidden root decoration this keeps the user from folding
    // groups. Expanding them from code still works.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(0);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(true);
    // setItemDelegate() does not take ownership; passing the view as parent is what gets the
    // delegate deleted.
    setItemDelegate(new SidebarCellDelegate(this));
    setAccessibleName(QString::fromStdString(L("Sidebar")));
    viewport()->setAutoFillBackground(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);  // drawn here, where the sidebar's own rules put it
    setDragDropMode(QAbstractItemView::DragDrop);
}

// Both visualRect() and the positions in mouse events are in viewport coordinates, so the result
// can be compared with a click directly.
QRect SidebarOutlineView::ejectRect(const QModelIndex& index) const {
    return SidebarCellDelegate::ejectRect(visualRect(index), layoutDirection());
}

bool SidebarOutlineView::event(QEvent* event) {
    // Tab would move the focus along the window's chain; here it hands the keyboard back.
    if (event->type() == QEvent::KeyPress) {
        // Handled here because QWidget::event() uses Tab for moving the focus before
        // keyPressEvent() would get it.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && sidebar) {
            sidebar->giveBackKeyboard();
            return true;
        }
    }
    return QTreeView::event(event);
}

void SidebarOutlineView::keyPressEvent(QKeyEvent* event) {
    if (!sidebar) return QTreeView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    // The modifiers are passed on, so opening from the keyboard can vary with them as a click
    // does.
    case Qt::Key_Enter: sidebar->openSelection(event->modifiers()); return;
    case Qt::Key_Escape: sidebar->giveBackKeyboard(); return;
    default: QTreeView::keyPressEvent(event);
    }
}

QModelIndex SidebarOutlineView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // A heading can't be selected: the cursor resting on one would show nothing, and the next key
    // would seem lost. It goes on past the heading the way the key points, or, with no row that
    // way (Home lands on the first heading), the other way.
    const QModelIndex target = QTreeView::moveCursor(action, modifiers);
    auto isHeading = [](const QModelIndex& index) { return index.data(SidebarModel::IsGroupRole).toBool(); };
    if (!target.isValid() || !isHeading(target)) return target;
    // Every action not listed, such as up, page up or Home, counts as pointing upwards.
    const bool down = action == MoveDown || action == MoveNext || action == MovePageDown || action == MoveEnd;
    // Home lands on the first heading with `down` false: upwards there is nothing, so the second
    // pass goes down and finds the first row.
    for (const bool forward : {down, !down}) {
        QModelIndex row = target;
        // Steps at least once, as the start is itself a heading, and keeps going over headings of
        // empty groups that follow one another.
        do row = forward ? indexBelow(row) : indexAbove(row);
        while (row.isValid() && isHeading(row));
        if (row.isValid()) return row;
    }
    // There is no row in either direction, so the cursor stays where it is.
    return currentIndex();
}

void SidebarOutlineView::mousePressEvent(QMouseEvent* event) {
    // Remembered as a persistent index, which follows its row through model changes and turns
    // invalid on a reset. A rebuild between press and release therefore does not open whatever row
    // now lies under the pointer.
    pressed_ = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void SidebarOutlineView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a press and release on the same row count as a click, so sliding off the row before
    // letting go cancels it.
    const bool same = index.isValid() && index == pressed_;
    pressed_ = QPersistentModelIndex();
    // The base class finishes its own press handling before `sidebar` is called, since opening may
    // change what the view shows.
    QTreeView::mouseReleaseEvent(event);
    if (!same || !sidebar) return;
    const SidebarItem* item = itemOf(index);
    if (!item) return;
    if (event->button() == Qt::LeftButton) {
        // Returns at once, so a click on the eject button does not open the volume as well.
        if (item->isEjectable && ejectRect(index).contains(event->position().toPoint())) return sidebar->eject(*item);
        sidebar->open(*item, event->modifiers());
    } else if (event->button() == Qt::MiddleButton) {
        // A middle click is passed on as a click with Control held.
        sidebar->open(*item, event->modifiers() | Qt::ControlModifier);
    }
}

void SidebarOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    if (!sidebar) return;
    // The menu must not be null, and this method becomes responsible for deleting it. The index is
    // invalid when the click is on the empty area below the rows.
    QMenu* menu = sidebar->contextMenu(indexAt(event->pos()));
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup() returns while the menu is still open, so it has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}


// ---- drag and drop

SidebarDropTarget SidebarOutlineView::dropTargetAt(const QPoint& pos) const {
    // An empty target means nothing can be dropped here. Otherwise `item` with its group means
    // onto that row, and a group without an item means into Favorites, the only group that is
    // offered this way.
    SidebarDropTarget target;
    auto* model = qobject_cast<SidebarModel*>(this->model());
    const QModelIndex index = indexAt(pos);
    if (!model || !index.isValid()) return target;
    const SidebarGroup* favorites = model->favoritesGroup();
    if (index.data(SidebarModel::IsGroupRole).toBool()) {
        if (favorites && model->groupIndex(favorites) == index) target.group = favorites;
        return target;
    }
    target.item = model->itemAt(index);
    target.group = model->groupOf(index);
    // Near the top or bottom edge of a favourite: between favourites, to put a folder there.
    if (favorites && target.group == favorites) {
        const QRect rect = visualRect(index);
        // For a favourite 24 pixels high at 0, the band is 6: positions 0 to 5 mean before it, 18
        // to 23 after it, and 6 to 17 onto it.
        const int band = std::max(3, rect.height() / 4);
        if (pos.y() < rect.top() + band || pos.y() > rect.bottom() - band) {
            // For row 2 this gives 2 in the upper band and 3 in the lower one. Clearing the item
            // is what tells a drop between favourites from a drop onto one.
            target.childIndex = index.row() + (pos.y() > rect.bottom() - band ? 1 : 0);
            target.item = nullptr;
        }
    }
    return target;
}

Qt::DropAction SidebarOutlineView::proposeDrop(QDropEvent* event) {
    // Kept in the member and not just returned, because paintEvent() draws the marker from it.
    dropTarget_ = dropTargetAt(event->position().toPoint());
    Qt::DropAction action =
        sidebar ? sidebar->validateDrop(event->mimeData(), dropTarget_, event->modifiers()) : Qt::IgnoreAction;
    // The source decides what it allows; a reorder or a new favourite shows as whatever it offers.
    if (action != Qt::IgnoreAction && !(event->possibleActions() & action)) {
        // A refused move onto a row is not quietly turned into a copy or link. Other cases fall
        // back to link first and then copy, if the source offers them.
        if (action == Qt::MoveAction && dropTarget_.item) action = Qt::IgnoreAction;  // a move the source does not allow
        else if (event->possibleActions() & Qt::LinkAction) action = Qt::LinkAction;
        else if (event->possibleActions() & Qt::CopyAction) action = Qt::CopyAction;
        else action = Qt::IgnoreAction;
    }
    // With the target emptied, the repaint below also removes a marker left from an earlier
    // position.
    if (action == Qt::IgnoreAction) dropTarget_ = {};
    viewport()->update();
    return action;
}

void SidebarOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of URLs is checked on entering; whether a given spot takes them is decided
    // on each move.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) event->acceptProposedAction();
    else event->ignore();
}

void SidebarOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = proposeDrop(event);
    if (action == Qt::IgnoreAction) return event->ignore();
    event->setDropAction(action);
    event->accept();
}

void SidebarOutlineView::dragLeaveEvent(QDragLeaveEvent* event) {
    dropTarget_ = {};
    viewport()->update();
    event->accept();
}

void SidebarOutlineView::dropEvent(QDropEvent* event) {
    // Worked out again, since the position or the modifiers may differ from those of the last
    // move.
    const Qt::DropAction action = proposeDrop(event);
    // Copied out because the member is cleared next, which takes the marker away before
    // acceptDrop() runs.
    const SidebarDropTarget target = dropTarget_;
    dropTarget_ = {};
    viewport()->update();
    // The order matters: acceptDrop() carries out the drop, so it is reached only with a permitted
    // action and a `sidebar` present.
    if (action == Qt::IgnoreAction || !sidebar || !sidebar->acceptDrop(event->mimeData(), target, event->modifiers()))
        return event->ignore();
    // Reports the action settled on, which the source of the drag gets as the result.
    event->setDropAction(action);
    event->accept();
}

void SidebarOutlineView::startDrag(Qt::DropActions) {
    if (!sidebar) return;
    QMimeData* data = sidebar->dragData(currentIndex());
    // No data means the current row cannot be dragged, so no drag starts.
    if (!data) return;
    auto* drag = new QDrag(this);
    // From here on the drag owns the data.
    drag->setMimeData(data);
    drag->setPixmap(currentIndex().data(Qt::DecorationRole).value<QIcon>().pixmap(24));
    // Never a move: with the panes' rule that a plain drop within a volume moves, dragging Home
    // onto a pane would otherwise move the whole home folder.
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

void SidebarOutlineView::paintEvent(QPaintEvent* event) {
    // The rows are painted first so that the drop marker lies on top of them.
    QTreeView::paintEvent(event);
    auto* model = qobject_cast<SidebarModel*>(this->model());
    if (!model || (!dropTarget_.item && !dropTarget_.group)) return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // Tested before the group, because a target on a row carries its group as well.
    if (dropTarget_.item) {
        painter.drawRoundedRect(visualRect(model->indexOf(dropTarget_.item.get())).adjusted(2, 1, -2, -1), 4, 4);
        return;
    }
    const QModelIndex group = model->groupIndex(dropTarget_.group);
    const int count = model->rowCount(group);
    // The line goes right under the heading when the group has no rows yet.
    int y = visualRect(group).bottom();
    if (count > 0) {
        // With three favourites, positions 0 to 2 draw at the top of that row. Position 3 has no
        // row of its own and draws at the bottom of the last one.
        const int row = std::min(dropTarget_.childIndex, count);
        y = row < count ? visualRect(model->index(row, 0, group)).top() : visualRect(model->index(count - 1, 0, group)).bottom();
    }
    painter.drawLine(QPoint(8, y), QPoint(viewport()->width() - 8, y));
}

}  // namespace varomel::app
