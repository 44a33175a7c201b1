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

// A segment that has the keyboard is ringed in its text's colour, which reads on the chosen
// segment's fill and on the others alike: the style's own mark is faint, and the fill hides it.
void markFocus(QPainter& painter, const QStyleOption& option) {
    if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_KeyboardFocusChange)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(option.palette.color(QPalette::ButtonText), 1.5);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    painter.restore();
}

}  // namespace

void SegmentPushButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.palette = ReadableColors::segment(option.palette, isChecked());
    if (!isChecked()) {
        painter.drawControl(QStyle::CE_PushButton, option);
    } else {
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        fillChosen(painter, option.rect, option.palette);
        painter.drawControl(QStyle::CE_PushButtonLabel, option);
    }
    markFocus(painter, option);
}

void SegmentToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.palette = ReadableColors::segment(option.palette, isChecked());
    if (!isChecked()) {
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    } else {
        painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
        fillChosen(painter, option.rect, option.palette);
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    }
    markFocus(painter, option);
}

}  // namespace varomel::app
