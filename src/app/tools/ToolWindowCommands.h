#pragma once

#include "app/commands/CommandCases.h"
#include "app/tools/ToolWindowHost.h"
#include "core/model/Path.h"
#include "core/model/Uuid.h"

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace varomel::app {

class PaneViewControllerDelegate;

// The main window's commands that open Batch Rename and Sync Folders and run saved presets. The
// main window passes the commands it gets to this handler; the pane their sender names (the active
// one when it names none) says what the commands act
// on, and `host` gives what the tool windows use of the main window.
class ToolWindowCommands : public CommandCases {
public:
    ToolWindowCommands(const PaneViewControllerDelegate& panes, std::function<ToolWindowHost()> host,
                       std::function<QWidget*()> window);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // A preset from the sidebar: opened (files none) or with files dropped on its row.
    void runPreset(const Uuid& id, const std::optional<std::vector<Path>>& files);

private:
    const PaneViewControllerDelegate& panes_;
    std::function<ToolWindowHost()> host_;
    std::function<QWidget*()> window_;
};

}  // namespace varomel::app
