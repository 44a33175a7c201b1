#pragma once

#include <QList>
#include <QObject>

class QAction;

namespace varomel::app {

class CommandActions;

// The application's own commands (settings, quitting, help, the main window, closing, minimising
// and full screen) answer their keys from every window of the application, not only from the
// main window that holds the menu bar: each window is given the main window's actions for them
// (the same actions its menus show) when it is shown. Dialogs keep their keys to themselves.
class ApplicationShortcuts : public QObject {
    Q_OBJECT
public:
    // Watches the application's windows from now on, handing them the actions of `actions` for the
    // application's commands that have a key.
    explicit ApplicationShortcuts(CommandActions& actions, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QAction*> actions_;
};

}  // namespace varomel::app
