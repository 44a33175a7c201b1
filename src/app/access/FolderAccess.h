#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/platform/FolderGrants.h"

// Which folders the application may open, and asking the user for more. A process is sandboxed
// when APP_SANDBOX_CONTAINER_ID is set; outside a sandbox every folder counts as granted and
// nothing here is ever shown or stored. Main thread only.
namespace varomel::app::FolderAccess {

FolderGrants& shared();

bool isSandboxed();
// The user's real home folder, where a new pane starts.
const Path& homeDirectory();

bool covers(const Path& path);
void restoreGrants();
void grant(const Path& folder);

// The Grant Folder Access command: asks for a folder (starting at `folder`, or at the real home
// folder when `folder` lies inside the sandbox's own home). Returns the granted folder, or none.
std::optional<Path> chooseAndGrant(const Path& startingAt);
std::optional<Path> chooseAndGrant(const Path& startingAt, const std::string& message, const std::string& prompt);

// Asked by a pane whose folder could not be read for lack of permission. True when the folder is
// covered after the user's choice.
bool requestAccess(const Path& url);

}  // namespace varomel::app::FolderAccess
