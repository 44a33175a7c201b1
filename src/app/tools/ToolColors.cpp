/*
 * Chooses each state colour from the application palette at the time of the call, so callers must
 * ask again after a theme change.
 */
#include "app/tools/ToolColors.h"

#include <QApplication>
#include <QPalette>

namespace varomel::app::ToolColors {

namespace {

// Lightness runs from 0 to 255; 127 counts as dark.
bool darkBase() { return QApplication::palette().color(QPalette::Base).lightness() < 128; }

}  // namespace

QColor red() { return darkBase() ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc0, 0x1c, 0x28); }
QColor green() { return darkBase() ? QColor(0x57, 0xe3, 0x89) : QColor(0x1f, 0x75, 0x33); }
QColor blue() { return darkBase() ? QColor(0x62, 0xa0, 0xea) : QColor(0x1a, 0x5f, 0xb4); }
QColor orange() { return darkBase() ? QColor(0xff, 0xa3, 0x48) : QColor(0xb0, 0x3e, 0x00); }

}  // namespace varomel::app::ToolColors
