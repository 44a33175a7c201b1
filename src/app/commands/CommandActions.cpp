#include "app/commands/CommandActions.h"

#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace varomel::app {

CommandActions::CommandActions(CommandRouter& router, QObject* parent) : QObject(parent), router_(router) {}

QAction* CommandActions::make(const Command& row, bool underFunctionKey) {
    const QKeySequence main = Commands::linuxKey(row.key);
    const QKeySequence function = Commands::linuxKey(row.functionKey.name());
    const QKeySequence key = underFunctionKey || main.isEmpty() ? function : main;
    QAction* action = router_.makeCommand(QString::fromStdString(Commands::title(row)), row.id, key, row.tag, {}, this);
    if (!underFunctionKey && row.owner == CommandOwner::application && !main.isEmpty() && !function.isEmpty())
        action->setShortcuts({main, function});
    if (Commands::isPaneKey(row, key)) action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

QAction* CommandActions::action(QLatin1String id, int tag) {
    QAction*& action = actions_[{QString(id), tag}];
    if (!action) action = make(*Commands::find(id, tag), false);
    return action;
}

QAction* CommandActions::functionKeyAction(QLatin1String id, int tag) {
    const Command& row = *Commands::find(id, tag);
    if (!row.key) return action(id, tag);
    QAction*& second = functionKeyActions_[{QString(id), tag}];
    if (!second) second = make(row, true);
    return second;
}

QAction* CommandActions::addTo(QMenu* menu, QAction* action) {
    menu->addAction(action);
    router_.validateWhenOpened(menu);
    return action;
}

}  // namespace varomel::app
