/*
 * Styles the label as secondary text and ignores its width hint, so a long text can't widen the
 * layout that holds it.
 */
#include "app/tools/ElidedLabel.h"

namespace varomel::app {

ElidedLabel::ElidedLabel(QWidget* parent) : ElidingLabel(Qt::ElideMiddle, parent) {
    setForegroundRole(QPalette::PlaceholderText);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    ElidingLabel::setFullText(text);
    setToolTip(text);
}

}  // namespace varomel::app
