#pragma once

#include "app/commands/CommandCases.h"
#include "app/platform/OpenWith.h"
#include "app/tools/SearchModel.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/Path.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace varomel::app {

class Dialogs;
class PaneViewController;
class PaneViewControllerDelegate;

// How the main window opens files with other applications; tests pass recorders.
struct WindowLaunchers {
    std::function<bool(const std::string& application, const std::vector<Path>& files, std::string& error)>
        application = OpenWith::launch;
    std::function<bool(const Path& file, std::string& error)> defaultApplication = OpenWith::openWithDefault;
};

// The main window's commands that open, view and reveal the items of the pane their sender names
// (the active one when it names none), change its selection, put names on the clipboard and find: Open, Open With, Reveal in Pane, Preview, View,
// Edit, the selection commands, Copy Item Name and Path, Find and Find Files. The main window
// passes the commands of its cases to this handler, after its own rule let them through. UI
// thread only.
class OpenCommands : public CommandCases {
public:
    // `search` is the Find Files window's way back to the window's panes. The context's router is
    // handed to the editors that Edit opens; the viewer and the editor read `settings`.
    OpenCommands(const WindowCommandContext& context, const WindowLaunchers& launchers, std::function<SearchOwner()> search,
                 std::shared_ptr<Settings> settings);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // What Edit does with the file it found selected: the editor, or the default application for
    // what is not text (through `openDefault` when one is given).
    void edit(const Path& file, std::function<bool(const Path& item, std::string& error)> openDefault = {});

private:
    // What Copy Item Name and Copy Item Path put on the clipboard, for these items: their names or
    // their paths, one a line, each as it is.
    static void copyToClipboard(const std::vector<Path>& items, bool paths);
    void cannotOpen(const std::string& error) const;
    // Asks for a pattern, then selects (deselects) the pane's items that match it.
    void askPattern(PaneViewController& pane, bool select);

    PaneViewControllerDelegate& panes_;
    const Dialogs& dialogs_;
    QWidget* window_;
    CommandRouter& router_;
    const WindowLaunchers& launchers_;
    std::function<SearchOwner()> search_;
    std::shared_ptr<Settings> settings_;
};

}  // namespace varomel::app
