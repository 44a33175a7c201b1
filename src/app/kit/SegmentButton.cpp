#include "app/kit/SegmentButton.h"

#include "app/kit/ReadableColors.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace varomel::app {

namespace {

// The chosen segment is filled with the selection colour as the palette gives it: a style shades
// a button of that colour lighter, and the text would no longer read on what is drawn.
void fillChosen(QPainter& painter, const QRect& rect, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Button));
    painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 2, 2);
    painter.restore();
}

}  // namespace

void SegmentPushButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.palette = ReadableColors::segment(option.palette, isChecked());
    if (!isChecked()) return painter.drawControl(QStyle::CE_PushButton, option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    fillChosen(painter, option.rect, option.palette);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

void SegmentToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.palette = ReadableColors::segment(option.palette, isChecked());
    if (!isChecked()) return painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
    fillChosen(painter, option.rect, option.palette);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
}

}  // namespace varomel::app
