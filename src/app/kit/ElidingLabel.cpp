/*
 * Keeps the whole text apart from the shortened copy that QLabel shows. A new text, line limit or
 * size cuts the shown copy afresh from the whole one, so a label that widens gets its letters
 * back. The width hint measures the whole text, not the cut one.
 */
#include "app/kit/ElidingLabel.h"

#include <QStringList>

#include <algorithm>

namespace varomel::app {

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString& text) {
    full_ = text;
    if (fullTextAsToolTip_) setToolTip(text);
    refit();
    // The width hint follows the whole text, which can change while the shortened one stays the
    // same, so the layout is told here.
    updateGeometry();
}

void ElidingLabel::setMaximumLines(int count) {
    maximumLines_ = std::max(0, count);
    refit();
}

void ElidingLabel::setFullTextAsToolTip(bool on) {
    fullTextAsToolTip_ = on;
    setToolTip(on ? full_ : QString());
}

QSize ElidingLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()}; }

QSize ElidingLabel::sizeHint() const {
    int widest = 0;
    for (const QString& line : full_.split(QLatin1Char('\n'))) widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    return {widest + 4, QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidingLabel::refit() {
    QStringList lines = full_.split(QLatin1Char('\n'));
    // With a limit of 2, a text of three lines keeps its first two.
    if (maximumLines_ > 0 && lines.size() > maximumLines_) lines.erase(lines.begin() + maximumLines_, lines.end());
    const int width = std::max(0, contentsRect().width());
    for (QString& line : lines) line = fontMetrics().elidedText(line, mode_, width);
    setText(lines.join(QLatin1Char('\n')));
}

}  // namespace varomel::app
