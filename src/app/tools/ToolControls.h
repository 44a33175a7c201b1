#pragma once

#include <string>

class QLineEdit;
class QSpinBox;

// Small pieces the tool windows build their controls from.
namespace varomel::app::ToolControls {

// Lets a spin box read as its localised label, such as "Start %lld" or "Time offset: %lld h":
// the text before the number becomes its prefix and the text after it its suffix.
void labelSpinBox(QSpinBox* box, const std::string& localisedLabel);

// Sets the text of a field unless it already holds it, so the caret of a field being typed in
// stays where it is.
void setTextKeepingCaret(QLineEdit* field, const std::string& text);

}  // namespace varomel::app::ToolControls
