#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/FolderGrants.h"
#include "core/settings/Settings.h"

namespace varomel::app {
class Dialogs;
}

// Which folders the application may open, and asking the user for more. A process is sandboxed
// when it runs in a Flatpak sandbox (FLATPAK_ID, /.flatpak-info); outside a sandbox every folder
// counts as granted and nothing here is ever shown or stored. A grant is the folder chosen in the
// application's own folder panel, which in a sandbox shows only what the sandbox lets through.
// The questions return at once and answer through their callback (at once outside a sandbox, or
// when an answerer in `dialogs` stands in for the user, which grants nothing). Main thread only.
namespace varomel::app::FolderAccess {

bool isSandboxed();
// The user's real home folder, where a new pane starts.
const Path& homeDirectory();

bool covers(Settings& settings, const Path& path);
// The grants are remembered in the settings handed in.
void restoreGrants(Settings& settings);
void grant(const Path& folder, Settings& settings);

using Chosen = std::function<void(std::optional<Path> granted)>;

// The Grant Folder Access command: asks for a folder (starting at `folder`, or at the real home
// folder when `folder` lies inside the sandbox's own folder for the application). Gives the
// granted folder, or none.
void chooseAndGrant(const Dialogs& dialogs, Settings& settings, const Path& startingAt, Chosen done);
void chooseAndGrant(const Dialogs& dialogs, Settings& settings, const Path& startingAt, const std::string& message,
                    const std::string& prompt, Chosen done);

// Asked by a pane whose folder could not be read for lack of permission. Gives true when the
// folder is covered after the user's choice.
void requestAccess(const Dialogs& dialogs, Settings& settings, const Path& url, std::function<void(bool covered)> done);

}  // namespace varomel::app::FolderAccess
