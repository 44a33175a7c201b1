#pragma once

#include "app/commands/CommandCases.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/Path.h"
#include "core/settings/Settings.h"

#include <vector>

namespace varomel::app {

class PaneViewController;
class PaneViewControllerDelegate;

// The main window's commands that switch view options, measure folder sizes and edit the
// favourite folders, the last two in the pane their sender names (the active one when it names
// none). The view options are settings: each toggle goes through the setting's own
// setter, which tells whatever shows the option. UI thread only.
class ViewCommands : public CommandCases {
public:
    explicit ViewCommands(const WindowCommandContext& context);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // The pane's selected items when every one of them is a folder (".." never counts); none as
    // soon as one is not.
    static std::vector<Path> selectedFolders(const PaneViewController& pane);

private:
    const PaneViewControllerDelegate& panes_;
    Settings& settings_;
};

}  // namespace varomel::app
