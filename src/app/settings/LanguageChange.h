#pragma once

#include <QString>

class QWidget;

#include <functional>

namespace varomel::app::LanguageChange {

// Asks whether to restart now for the newly chosen language; "Restart Now" relaunches. Returns
// at once. Always asks, also while an answerer stands in for the user. Main thread.
void offerRestart(QWidget* window = nullptr);

// Asks about unsaved editors first; when every one agrees, takes the ordinary quit path, and the
// new instance starts only once that has gone through (`applicationEnding`). A Cancel anywhere on
// the way leaves this instance running alone, with the new language stored.
void relaunch();

// The quit path has gone through and the application is about to end: when a restart is waiting,
// the session is saved (`saveSession`, in every mode), the settings are written to disk and a new
// instance of this executable starts, with no arguments.
void applicationEnding(const std::function<void()>& saveSession);
// The quit was declined (a running operation kept): a waiting restart is dropped.
void quitDeclined();

// Asks every window with unsaved work whether it may close; `done(true)` when all agree. The
// editors live in a layer above this one, so the application hands their check in at start.
using UnsavedWorkCheck = std::function<void(std::function<void(bool)> done)>;
void setUnsavedWorkCheck(UnsavedWorkCheck check);

// Starts `program` as a process of its own, with no arguments.
using Launcher = std::function<void(const QString& program)>;
// Replaces how the new instance is started (none restores the real one).
void setLauncher(Launcher launcher);

}  // namespace varomel::app::LanguageChange
