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
    // A row with no main key falls back to its function key even when the main one was asked for.
    const QKeySequence key = underFunctionKey || main.isEmpty() ? function : main;
    QAction* action = router_.makeCommand(QString::fromStdString(Commands::title(row)), row.id, key, row.tag, {}, this);
    if (!underFunctionKey && row.owner == CommandOwner::application && !main.isEmpty() && !function.isEmpty())
        action->setShortcuts({main, function});
    // Tests the key chosen above, so a row's two actions can differ in context.
    if (Commands::isPaneKey(row, key)) action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

QAction* CommandActions::action(QLatin1String id, int tag) {
    // The reference adds a null entry on first use, which the next line fills. The id and tag must
    // name an existing row.
    QAction*& action = actions_[{QString(id), tag}];
    if (!action) action = make(*Commands::find(id, tag), false);
    return action;
}

QAction* CommandActions::functionKeyAction(QLatin1String id, int tag) {
    const Command& row = *Commands::find(id, tag);
    // The shared action already carries the function key here; a second with the same key would
    // make the shortcut ambiguous in Qt.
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

QAction* CommandActions::action(QLatin1String id, const CommandPlace& place, QObject* parent, int tag) {
    const Command& row = *Commands::find(id, tag);
    const QString title = QString::fromStdString(Commands::title(row));
    // Text equal to the title counts as no change.
    if ((place.text.isEmpty() || place.text == title) && place.toolTip.isEmpty() && !place.object.isValid() && !place.pane)
        return action(id, tag);
    const QString text = place.text.isEmpty() ? title : place.text;
    const QKeySequence key = Commands::linuxKey(row.key ? row.key : row.functionKey.name());
    QAction* standIn = router_.makeCommand(text, row.id, key, row.tag, place.object, parent);
    // Shown beside the item, answered by the row's action only.
    standIn->setShortcutContext(Qt::WidgetShortcut);
    CommandRouter::placeCommand(standIn, place.pane, !place.text.isEmpty());
    if (!place.toolTip.isEmpty()) standIn->setToolTip(place.toolTip);
    return standIn;
}

QAction* CommandActions::addTo(QMenu* menu, QLatin1String id, const CommandPlace& place, int tag) {
    return addTo(menu, action(id, place, menu, tag));
}

}  // namespace varomel::app
