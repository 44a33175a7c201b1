/*
 * Sets the base label up for secondary text; the Ignored width policy lets a layout size it
 * without regard to its text.
 */
#include "app/kit/ElidedLabel.h"

namespace varomel::app {

ElidedLabel::ElidedLabel(QWidget* parent) : ElidingLabel(Qt::ElideMiddle, parent) {
    setForegroundRole(QPalette::PlaceholderText);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullTextAsToolTip(true);
}

}  // namespace varomel::app
