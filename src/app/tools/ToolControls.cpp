/*
 * Helpers that fill a spin box's prefix and suffix from a localised label and update a text field
 * only when its text differs.
 */
#include "app/tools/ToolControls.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>

namespace varomel::app::ToolControls {

void labelSpinBox(QSpinBox* box, const std::string& localisedLabel) {
    const QString label = QString::fromStdString(localisedLabel);
    // Accepts "%lld" and the positional "%1$lld". "Time offset: %lld h" gives the prefix "Time
    // offset: " and the suffix " h".
    static const QRegularExpression number(QStringLiteral("%(\\d+\\$)?lld"));
    auto match = number.match(label);
    if (!match.hasMatch()) {
        box->setPrefix(label + QLatin1Char(' '));
        box->setSuffix({});
        return;
    }
    box->setPrefix(label.left(match.capturedStart()));
    box->setSuffix(label.mid(match.capturedEnd()));
}

void setTextKeepingCaret(QLineEdit* field, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (field->text() != value) field->setText(value);
}

}  // namespace varomel::app::ToolControls
