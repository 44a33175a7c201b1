/*
 * Makes a fixed set of application commands answer to their shortcuts in the application's other
 * windows. The constructor gathers matching actions from the menu bar once; an event filter on the
 * application then adds them to each ordinary window as it is shown. This is needed because a
 * QAction's shortcut by default works only in windows the action belongs to.
 */
#include "app/shell/ApplicationShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

namespace varomel::app {

namespace {

void collect(const QList<QAction*>& actions, QList<QAction*>& into) {
    for (QAction* a : actions) {
        // Submenus are flattened; separators and actions without a shortcut drop out.
        if (a->menu()) collect(a->menu()->actions(), into);
        else if (ApplicationShortcuts::commands().contains(a->property("command").toString()) && !a->shortcuts().isEmpty())
            into << a;
    }
}

}  // namespace

const QList<QString>& ApplicationShortcuts::commands() {
    static const QList<QString> list = {
        QStringLiteral("showSettings:"),          QStringLiteral("terminate:"),
        QStringLiteral("showKeyboardShortcuts:"), QStringLiteral("showMainWindow:"),
        QStringLiteral("performClose:"),          QStringLiteral("performMiniaturize:"),
        QStringLiteral("toggleFullScreen:"),
    };
    return list;
}

ApplicationShortcuts::ApplicationShortcuts(QMenuBar* menuBar, QObject* parent) : QObject(parent) {
    collect(menuBar->actions(), actions_);
    qApp->installEventFilter(this);
    // Windows already shown get them too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) eventFilter(w, nullptr);
}

bool ApplicationShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event && event->type() != QEvent::Show) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    // The exact window type leaves out popups, tool windows and tooltips.
    if (!window || !window->isWindow() || window->windowType() != Qt::Window) return false;
    if (qobject_cast<QDialog*>(window) || qobject_cast<QMenu*>(window)) return false;
    // A window can be shown many times; the check adds each action once.
    for (QAction* a : actions_)
        if (!window->actions().contains(a)) window->addAction(a);
    return false;
}

}  // namespace varomel::app
