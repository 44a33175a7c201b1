/*
 * Divides the width between two panes and restores the first pane's share after a resize.
 */
#include "app/window/PaneSplitView.h"

#include <QResizeEvent>

#include <cmath>

namespace varomel::app {

PaneSplitView::PaneSplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setLayoutDirection(Qt::LeftToRight);
    setChildrenCollapsible(false);
    setHandleWidth(1);
    setOpaqueResize(true);
}

void PaneSplitView::setFirstShare(double share) {
    if (count() != 2) return;
    const int room = width() - handleWidth();
    if (room <= 0) return;
    // With a width of 1002, a divider of 1 and a share of 0.25, 250.25 rounds to 250 and the
    // second pane gets 751.
    const int first = static_cast<int>(std::lround(share * room));
    setSizes({first, room - first});
}

void PaneSplitView::resizeEvent(QResizeEvent* event) {
    const int oldWidth = event->oldSize().width();
    const double share =
        oldWidth > 0 && count() == 2 ? static_cast<double>(widget(0)->width()) / oldWidth : 0.5;
    // The share is measured before this call, which lays the panes out anew.
    QSplitter::resizeEvent(event);
    if (oldWidth > 0) setFirstShare(share);
}

}  // namespace varomel::app
