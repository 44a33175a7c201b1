#pragma once

#include <QString>

#include <functional>

namespace varomel::app::LanguageChange {

// Asks whether to restart now for the newly chosen language; "Restart Now" relaunches.
// Always asks, also under dialog automation. Main thread.
void offerRestart();

// Writes the settings to disk, starts a new instance of this executable with no arguments, and
// takes the ordinary quit path, whether or not the new instance started.
void relaunch();

// Starts `program` as a process of its own, with no arguments.
using Launcher = std::function<void(const QString& program)>;
// Replaces how the new instance is started (none restores the real one).
void setLauncher(Launcher launcher);

}  // namespace varomel::app::LanguageChange
