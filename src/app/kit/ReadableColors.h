#pragma once

#include <QColor>
#include <QPalette>

#include <initializer_list>

// Text that people must read stands out from what is behind it by at least the usual contrast of
// 4.5 to 1, whatever palette the desktop gives, light or dark. The desktop's colours are kept
// where they already read well and moved just as far as needed where they do not.
namespace varomel::app::ReadableColors {

constexpr double minimumContrast = 4.5;

// The contrast ratio of two colours (1 to 21), by their relative luminance; a translucent
// foreground is first laid over the background.
double contrast(const QColor& foreground, const QColor& background);

// `text`, or the first colour on the way from it to `toward` that reads on every background.
QColor readableOn(const QColor& text, std::initializer_list<QColor> backgrounds, const QColor& toward);

// The palette with every text role readable on the background it is drawn on: text on base and
// alternate rows, window and button texts, highlighted text on the selection, and the secondary
// text (the placeholder role, used for status lines and notes) on the window and on rows.
QPalette readable(QPalette palette);

// Makes the application's palette readable now and again whenever it changes (the desktop's
// theme switched, or a palette was set).
void keepApplicationPaletteReadable();

// The palette of the pane that does not have the focus: its selected rows and its cursor are a
// quiet grey bar, not the selection colour, so the active pane stands out; its text still reads.
QPalette inactivePane(const QPalette& palette);

// A segment of a segmented control (a row of buttons of which one is chosen): the chosen one
// shows in the selection colour, so that it is told from the others at a glance.
QPalette segment(const QPalette& palette, bool chosen);

}  // namespace varomel::app::ReadableColors
