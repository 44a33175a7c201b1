/*
 * Draws the rows of a sidebar tree and turns clicks and keys on them into calls to the view
 * controller. The delegate paints a row from its edges inward, each part narrowing the space left
 * for the title, and one static eject rectangle serves painting, the tooltip and the click test,
 * so the three agree. Row data comes through model roles, including a borrowed item pointer that
 * can be null. The view keeps the pressed index between press and release, and opening, ejecting,
 * menus and giving back the keyboard go to `sidebar`, which must be set for them to work.
 */
#include "app/window/SidebarOutlineView.h"

#include "app/platform/SymbolIcons.h"
#include "app/window/SidebarModel.h"
#include "app/window/SidebarViewController.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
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
constexpr int ejectSize = 18;

// The role holds an untyped pointer owned elsewhere. An invalid index or an unset role yields
// null, so callers test the result before using it.
const SidebarItem* itemOf(const QModelIndex& index) {
    return static_cast<const SidebarItem*>(index.data(SidebarModel::ItemRole).value<const void*>());
}

// The rectangle `r` taken from the leading edge of `cell` (the trailing one with `trailing`).
QRect edge(const QRect& cell, int width, bool trailing, Qt::LayoutDirection direction) {
    // Trailing means right in a left-to-right layout and left in a right-to-left one; leading is
    // the reverse, so comparing the two flags covers all four cases.
    const bool right = trailing != (direction == Qt::RightToLeft);
    // QRect::right() is left + width - 1, hence the + 1: in a cell covering 0 to 199, a trailing
    // width of 22 starts at 199 - 22 + 1 = 178.
    return right ? QRect(cell.right() - width + 1, cell.top(), width, cell.height()) : QRect(cell.left(), cell.top(), width, cell.height());
}

}  // namespace

QRect SidebarCellDelegate::ejectRect(const QRect& cell, Qt::LayoutDirection direction) {
    // The strip is 4 pixels wider than the button, which leaves 2 on either side. In a 200 by 24
    // cell from 0, left to right, the strip starts at 178 and the button at 180, 3 pixels from the
    // top.
    QRect area = edge(cell.adjusted(0, 0, 0, 0), ejectSize + 4, true, direction);
    return QRect(area.left() + (area.width() - ejectSize) / 2, cell.top() + (cell.height() - ejectSize) / 2, ejectSize, ejectSize);
}

void SidebarCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // Fills in the text, icon and font of this index; the option passed in holds just the view's
    // general settings.
    initStyleOption(&opt, index);
    const Qt::LayoutDirection direction = opt.direction;
    painter->save();
    // Headings return before the background is drawn, so they show no selection, and need their
    // own restore() to match the save() above.
    if (index.data(SidebarModel::IsGroupRole).toBool()) {
        QFont font = opt.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        painter->setPen(opt.palette.color(QPalette::Disabled, QPalette::WindowText));
        QRect text = opt.rect.adjusted(8, 6, -8, 0);
        painter->drawText(text, Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                          painter->fontMetrics().elidedText(opt.text, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    // The selection background as the style draws it, without its text.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // Emptying a copy lets the style paint selection and hover while `opt` keeps the text and icon
    // that are drawn by hand below.
    QStyleOptionViewItem background = opt;
    background.text.clear();
    background.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, opt.widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup colors = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // `room` is what is still free. In a left-to-right row covering 0 to 199 it starts as 8 to
    // 195, becomes 30 to 195 after the symbol, and 30 to 171 once an eject button is there.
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
        // Measured from the whole row, not from `room`, because the tooltip and the click test
        // know just the row's rectangle.
        const QRect eject = ejectRect(opt.rect, direction);
        SymbolIcons::symbol(QStringLiteral("eject")).paint(painter, eject.adjusted(2, 2, -2, -2));
        room = direction == Qt::RightToLeft ? room.adjusted(ejectSize + gap, 0, 0, 0) : room.adjusted(0, 0, -(ejectSize + gap), 0);
    }
    const QString detail = index.data(SidebarModel::DetailRole).toString();
    if (!detail.isEmpty()) {
        QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
        // Takes the larger of the system's smallest readable size and 85% of the row's font, so
        // the detail does not shrink below what is legible.
        small.setPointSizeF(std::max(small.pointSizeF(), opt.font.pointSizeF() * 0.85));
        painter->setFont(small);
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
    // Comes after the selection colour and overrides it, so a missing item looks disabled even
    // when selected.
    if (item && item->isMissing) text = opt.palette.color(QPalette::Disabled, QPalette::Text);
    painter->setPen(text);
    painter->drawText(room, Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                      painter->fontMetrics().elidedText(opt.text, Qt::ElideMiddle, room.width()));
    painter->restore();
}

QSize SidebarCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int line = option.fontMetrics.height();
    if (index.data(SidebarModel::IsGroupRole).toBool()) return QSize(100, line + 10);
    // The eject button sets a floor of 18 + 6 = 24 pixels for every ordinary row, ejectable or
    // not. A 14 pixel line gives max(22, 24) = 24, a 20 pixel line gives 28.
    return QSize(100, std::max(line + 8, ejectSize + 6));
}

bool SidebarCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    const SidebarItem* item = itemOf(index);
    // Outside the button, or on a row that cannot be ejected, the base class shows the model's
    // usual tooltip.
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
    // Stops the user from folding groups; code can still expand or collapse them.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Without indentation a row's visualRect spans the same width at every depth, which keeps the
    // eject rectangle in line for nested rows.
    setIndentation(0);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(true);
    // The view does not take ownership of a delegate, so the parent given here is what deletes it.
    setItemDelegate(new SidebarCellDelegate(this));
    setAccessibleName(QString::fromStdString(L("Sidebar")));
    viewport()->setAutoFillBackground(false);
}

QRect SidebarOutlineView::ejectRect(const QModelIndex& index) const {
    return SidebarCellDelegate::ejectRect(visualRect(index), layoutDirection());
}

bool SidebarOutlineView::event(QEvent* event) {
    // Tab would move the focus along the window's chain; here it hands the keyboard back.
    if (event->type() == QEvent::KeyPress) {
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
    case Qt::Key_Enter: sidebar->openSelection(event->modifiers()); return;
    case Qt::Key_Escape: sidebar->giveBackKeyboard(); return;
    default: QTreeView::keyPressEvent(event);
    }
}

void SidebarOutlineView::mousePressEvent(QMouseEvent* event) {
    // Kept as a persistent index, so it follows its row if the model inserts or removes rows
    // before the release, and turns invalid if that row goes away.
    pressed_ = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void SidebarOutlineView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press on one row released over another, or over empty space, opens nothing.
    const bool same = index.isValid() && index == pressed_;
    pressed_ = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(event);
    if (!same || !sidebar) return;
    const SidebarItem* item = itemOf(index);
    if (!item) return;
    if (event->button() == Qt::LeftButton) {
        // Tested before opening, because the button lies inside the row and a click on it would
        // otherwise open the item as well.
        if (item->isEjectable && ejectRect(index).contains(event->position().toPoint())) return sidebar->eject(*item);
        sidebar->open(*item, event->modifiers());
    } else if (event->button() == Qt::MiddleButton) {
        // A middle click counts as a click with Control held, on top of the modifiers already
        // down.
        sidebar->open(*item, event->modifiers() | Qt::ControlModifier);
    }
}

void SidebarOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    if (!sidebar) return;
    // The index is invalid when the click falls below the rows; the controller still gets to offer
    // a menu. The menu belongs to this method, which deletes it when empty.
    QMenu* menu = sidebar->contextMenu(indexAt(event->pos()));
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace varomel::app
