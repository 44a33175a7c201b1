#pragma once

#include <QString>

class QWidget;

#include <functional>

namespace varomel::app::LanguageChange {

// Asks whether to restart now for the newly chosen language; "Restart Now" relaunches. Returns
// at once. Always asks, also while an answerer stands in for the user. Main thread.
void offerRestart(QWidget* window = nullptr);

// Writes the settings to disk, starts a new instance of this executable with no arguments, and
// takes the ordinary quit path, whether or not the new instance started.
void relaunch();

// Starts `program` as a process of its own, with no arguments.
using Launcher = std::function<void(const QString& program)>;
// Replaces how the new instance is started (none restores the real one).
void setLauncher(Launcher launcher);

}  // namespace varomel::app::LanguageChange
