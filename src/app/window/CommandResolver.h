#pragma once

#include "app/commands/CommandRouter.h"

#include <QString>

#include <functional>

namespace varomel::app {

class PaneViewController;
class PaneViewControllerDelegate;

// Which pane each command of the main window acts on and whether it is on now: the one place
// that decides both, asked by the menus, the keys, the function key bar, Ask's steps and every
// handler's pane cases (PaneViewControllerDelegate::onPane).
class CommandResolver {
public:
    // `handlerFor` is the handler whose cases serve a command; none for a command not the window's.
    CommandResolver(const PaneViewControllerDelegate& panes, std::function<CommandHandler*(const QString&)> handlerFor);

    // The pane a command acts on: the one its sender names (a tab's menu, an Ask step, a stand-in
    // of CommandActions for its place), else the active pane. What acts for the user from outside
    // the panes (a sidebar row, a preset, Find Files' way back) has no sender: the active pane.
    PaneViewController* pane(const CommandSender& sender = {}) const;

    // The command's state by its row's rule: `always` on; `unlessEditing` on unless a field of
    // the window is edited (`typing`); `selection` on when the command's pane has a selection and
    // no field is edited; `checkmark` and `own` as the handler that serves it says, an `own`
    // command off while a field is edited unless it never touches what the field would take
    // (titles that follow a setting, the sort, the sidebar's rows, Find, the tabs, Undo).
    CommandState state(const QString& id, const CommandSender& sender, bool typing) const;

private:
    const PaneViewControllerDelegate& panes_;
    std::function<CommandHandler*(const QString&)> handlerFor_;
};

}  // namespace varomel::app
