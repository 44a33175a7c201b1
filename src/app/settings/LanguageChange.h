#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace varomel::app {

class CommandRouter;

// The restart that a newly chosen interface language asks for. The application makes one and
// hands it to the settings window, which offers the restart, and to the quit path, which ends it.
// Main thread.
class LanguageChange : public QObject {
    Q_OBJECT
public:
    // Asks every window with unsaved work whether it may close; `done(true)` when all agree. The
    // editors live in a layer above this one, so the application hands their check in.
    using UnsavedWorkCheck = std::function<void(std::function<void(bool)> done)>;
    // Starts `program` as a process of its own, with no arguments.
    using Launcher = std::function<void(const QString& program)>;

    // The quit goes through `router` as the Quit command does. No `check`: nothing is asked; no
    // `launcher`: the new instance is started as a detached process.
    LanguageChange(CommandRouter& router, UnsavedWorkCheck check, Launcher launcher = {}, QObject* parent = nullptr);

    // Asks whether to restart now for the newly chosen language; "Restart Now" relaunches, "Later"
    // keeps the new language for the next start, and Cancel (Escape, or the window closed) calls
    // `cancelled`, which takes the choice back. Returns at once. Always asks, also while an
    // answerer stands in for the user.
    void offerRestart(QWidget* window = nullptr, std::function<void()> cancelled = {});

    // Asks about unsaved editors first; when every one agrees, takes the ordinary quit path, and
    // the new instance starts only once that has gone through (`applicationEnding`). A Cancel
    // anywhere on the way leaves this instance running alone, with the new language stored.
    void relaunch();

    // The quit path has gone through and the application is about to end: when a restart is
    // waiting, the session is saved and the settings are written to disk (`keep`, in every mode),
    // and a new instance of this executable starts, with no arguments.
    void applicationEnding(const std::function<void()>& keep);
    // The quit was declined (a running operation kept): a waiting restart is dropped.
    void quitDeclined();

private:
    CommandRouter& router_;
    UnsavedWorkCheck unsavedWorkCheck_;
    Launcher launcher_;
    // Set between the editors' agreement and the end of the quit path.
    bool restartWaiting_ = false;
};

}  // namespace varomel::app
