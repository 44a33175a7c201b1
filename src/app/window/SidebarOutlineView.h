#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace varomel::app {

class SidebarViewController;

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
// Escape give the keyboard back to the active pane.
class SidebarOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit SidebarOutlineView(QWidget* parent = nullptr);

    QPointer<SidebarViewController> sidebar;

    // The eject button of the row at `index`, in the viewport's coordinates.
    QRect ejectRect(const QModelIndex& index) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPersistentModelIndex pressed_;
};

}  // namespace varomel::app
