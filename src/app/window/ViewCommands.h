#pragma once

#include "app/commands/CommandCases.h"
#include "core/model/Path.h"
#include "core/settings/Settings.h"

#include <vector>

namespace varomel::app {

class PaneViewControllerDelegate;

// The main window's commands that switch view options, measure folder sizes and edit the
// favourite folders. The view options are settings: each toggle goes through the setting's own
// setter, which tells whatever shows the option. UI thread only.
class ViewCommands : public CommandCases {
public:
    ViewCommands(const PaneViewControllerDelegate& panes, Settings& settings);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // The active pane's selected items when every one of them is a folder (".." never counts);
    // none as soon as one is not.
    std::vector<Path> selectedFolders() const;

private:
    const PaneViewControllerDelegate& panes_;
    Settings& settings_;
};

}  // namespace varomel::app
