/*
 * Keeps the whole text apart from the shown one, so that each resize can cut it anew to the
 * current width.
 */
#include "app/pane/ElidingLabel.h"

#include <algorithm>

namespace varomel::app {

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString& text) {
    full_ = text;
    refit();
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()}; }

// Measures the whole text, not the cut one, so a shortened label still asks for its full width.
QSize ElidingLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidingLabel::refit() { setText(fontMetrics().elidedText(full_, mode_, std::max(0, width()))); }

}  // namespace varomel::app
