#include "app/kit/ListClipView.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScrollBar>

namespace varomel::app {

ListClipView::ListClipView(QAbstractScrollArea* view) : QObject(view), view_(view) {
    auto* bar = view->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ListClipView::constrain);
    connect(bar, &QScrollBar::rangeChanged, this, &ListClipView::constrain);
    constrain();
}

void ListClipView::constrain() {
    if (QGuiApplication::layoutDirection() != Qt::RightToLeft) return;
    // In a right-to-left view the scroll bar's minimum is the right end.
    auto* bar = view_->horizontalScrollBar();
    if (bar->value() != bar->minimum()) bar->setValue(bar->minimum());
}

}  // namespace varomel::app
