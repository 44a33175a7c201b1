#pragma once

#include "app/commands/CommandCases.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/Path.h"

#include <functional>
#include <optional>

class QWidget;

namespace varomel::app {

class Dialogs;
class PaneViewController;
class PaneViewControllerDelegate;

// The main window's commands that move a pane: the places of the Go menu, Go to Folder, Back,
// Forward and the enclosing folder (inside a folder breakdown while the active pane shows one),
// the tabs, switching and swapping the panes, and the keyboard focus of the sidebar and the
// filter field. Each acts on the pane its sender names (the active one when it names none). The main window passes the commands of its cases to this handler,
// after its own rule let them through. UI thread only.
class NavigationCommands : public CommandCases {
public:
    // The context's window is where questions are shown and what the last tab's Close Tab closes;
    // `focusSidebar` opens a collapsed sidebar and gives it the keyboard.
    NavigationCommands(const WindowCommandContext& context, std::function<void()> focusSidebar);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // The folder a place of the Go menu stands for; none for any other command.
    static std::optional<Path> placeFolder(const QString& id);

private:
    void goToFolder(PaneViewController& pane);
    void sameFolderInOtherPane(PaneViewController* active);

    PaneViewControllerDelegate& panes_;
    const Dialogs& dialogs_;
    QWidget* window_;
    std::function<void()> focusSidebar_;
};

}  // namespace varomel::app
