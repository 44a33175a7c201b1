#pragma once

#include "app/sidebar/SidebarViewController.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace varomel::app {

// How a sidebar row is drawn: symbol, title cut in the middle, the free space in small digits and
// the eject button at the trailing edge; group headings in small bold text.
class SidebarCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the eject button of a row drawn in `cell` stands.
    static QRect ejectRect(const QRect& cell, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// The sidebar's outline: a single click opens a row, Return opens the selected one, and Tab or
// Escape give the keyboard back to the active pane. The arrow keys pass over group headings.
class SidebarOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit SidebarOutlineView(QWidget* parent = nullptr);

    QPointer<SidebarViewController> sidebar;

    // The eject button of the row at `index`, in the viewport's coordinates.
    QRect ejectRect(const QModelIndex& index) const;
    // Where a drop at `pos` (viewport coordinates) lands: near the top or bottom of a favourite,
    // between favourites; elsewhere on the row or heading under it.
    SidebarDropTarget dropTargetAt(const QPoint& pos) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::DropAction proposeDrop(QDropEvent* event);

    QPersistentModelIndex pressed_;
    SidebarDropTarget dropTarget_;
};

}  // namespace varomel::app
