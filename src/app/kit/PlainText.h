#pragma once

#include <QString>

#include <string>

class QLabel;
class QWidget;

// The core's texts in Qt's widgets: UTF-8 strings as Qt's strings, and labels that show them as
// they are, never as markup.
namespace varomel::app {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// A label showing `text` as plain text: a name holding "<b>" shows those three characters.
QLabel* plainLabel(const std::string& text = {}, QWidget* parent = nullptr);

}  // namespace varomel::app
