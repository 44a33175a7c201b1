#include "app/kit/SegmentButton.h"

#include "app/kit/ReadableColors.h"

#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace varomel::app {

void SegmentPushButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.palette = ReadableColors::segment(option.palette, isChecked());
    painter.drawControl(QStyle::CE_PushButton, option);
}

void SegmentToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.palette = ReadableColors::segment(option.palette, isChecked());
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace varomel::app
