#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenuBar;

namespace varomel::app {

// The application's own commands (settings, quitting, help, the main window, closing, minimising
// and full screen) answer their keys from every window of the application, not only from the
// main window that holds the menu bar: each window is given the menu bar's items for them when
// it is first shown. Dialogs keep their keys to themselves.
class ApplicationShortcuts : public QObject {
    Q_OBJECT
public:
    // Watches the application's windows from now on; the menu bar's items are found by command.
    explicit ApplicationShortcuts(QMenuBar* menuBar, QObject* parent = nullptr);

    // The commands that answer everywhere.
    static const QList<QString>& commands();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QAction*> actions_;
};

}  // namespace varomel::app
