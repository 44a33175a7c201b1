#include "app/commands/ApplicationShortcuts.h"
#include "app/commands/CommandActions.h"
#include "app/commands/Commands.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>

namespace varomel::app {

ApplicationShortcuts::ApplicationShortcuts(CommandActions& actions, QObject* parent) : QObject(parent) {
    for (const auto& row : Commands::all())
        if (row.owner == CommandOwner::application && row.key) actions_ << actions.action(row.id, row.tag);
    qApp->installEventFilter(this);
    // Windows already shown get them too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) eventFilter(w, nullptr);
}

bool ApplicationShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event && event->type() != QEvent::Show) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow()) return false;
    // Tool windows built on a dialog (Sync Folders, Batch Rename, Feedback) are windows like any
    // other; only a question, which is modal, keeps its keys to itself until it is answered. A
    // window is looked at each time it is shown, as it may come back as a question.
    const Qt::WindowType type = window->windowType();
    if ((type != Qt::Window && type != Qt::Dialog) || qobject_cast<QMenu*>(window)) return false;
    if (window->isModal()) {
        for (QAction* a : actions_) window->removeAction(a);
        return false;
    }
    for (QAction* a : actions_)
        if (!window->actions().contains(a)) window->addAction(a);
    return false;
}

}  // namespace varomel::app
