#pragma once

#include <QColor>

// The colours the tool windows mark states with: problems red, additions and good news green,
// updates blue, conflicts orange. Dark enough to read on a light base, light enough on a dark one.
namespace varomel::app::ToolColors {

QColor red();
QColor green();
QColor blue();
QColor orange();

}  // namespace varomel::app::ToolColors
