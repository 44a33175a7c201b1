#pragma once

#include <QFont>

namespace varomel::app {

// The fixed-pitch font of the text views. The desktop's monospaced family can resolve to a
// proportional font for some languages (no monospaced face covers Hebrew, say), and columns of a
// hex dump or of code must still line up: then the first fixed-pitch family installed is taken.
QFont monospaceFont(int pointSize);

}  // namespace varomel::app
