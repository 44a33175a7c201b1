/*
 * Makes labels with the text format fixed, since QLabel by default guesses at rich text.
 */
#include "app/kit/PlainText.h"

#include <QLabel>

namespace varomel::app {

QLabel* plainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace varomel::app
