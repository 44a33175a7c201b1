/*
 * Paints the box itself, with QFrame's own frame turned off.
 */
#include "app/kit/RoundedBox.h"

#include <QPainter>

namespace varomel::app {

RoundedBox::RoundedBox(int radius, QWidget* parent) : QFrame(parent), radius_(radius) {
    setFrameShape(QFrame::NoFrame);
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    // The one-pixel pen straddles the path, so a half-pixel inset keeps the whole line inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

}  // namespace varomel::app
