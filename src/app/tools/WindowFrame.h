#pragma once

#include <string>

class QWidget;

// Tool windows come back where the user last left a window of their kind: the frame is kept in
// the settings under the window's frame name ("Viewer", "Editor", "FindFiles"), shared by every
// window of that kind.
namespace varomel::app::WindowFrame {

// Centres the window on its screen, then moves it to the remembered frame when there is one, and
// from now on remembers its frame whenever it is hidden or closed.
void keep(QWidget* window, const std::string& name);

}  // namespace varomel::app::WindowFrame
