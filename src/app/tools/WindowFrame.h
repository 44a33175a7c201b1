#pragma once

#include "core/settings/Settings.h"
#include "core/settings/SettingsStore.h"

#include <QRect>

#include <memory>
#include <optional>
#include <string>

class QWidget;

// Windows come back where the user last left them, always whole on a screen. Tool windows keep
// their frame in the settings under the window's frame name ("Viewer", "Editor", "FindFiles"),
// shared by every window of that kind.
namespace varomel::app::WindowFrame {

// Centres the window on its screen, no larger than the screen allows, then moves it to the remembered frame when there is one, and
// from now on remembers its frame whenever it is hidden or closed.
void keep(QWidget* window, const std::string& name, std::shared_ptr<Settings> settings);

// Puts the window at a frame saved with QWidget::saveGeometry, then moves it (and makes it
// smaller, if it must) so that its whole frame lies within the available area of the screen it
// is mostly on, or of the primary screen when it is on none: the screens may have changed since,
// or the settings file says anything. False, with the window untouched, when there is nothing
// usable to restore.
bool restore(QWidget* window, const std::optional<Data>& saved);

}  // namespace varomel::app::WindowFrame
