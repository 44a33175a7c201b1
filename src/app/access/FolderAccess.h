#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varomel {
using Path = std::filesystem::path;
class SettingsStore;
}  // namespace varomel

// Which folders the application may open. Outside a sandbox every folder counts as granted and
// nothing here is ever shown or stored. Inside one (APP_SANDBOX_CONTAINER_ID is set) the user
// grants folders one at a time; each grant is remembered in the settings store so that it
// survives a relaunch. Main thread only.
namespace varomel::app::FolderAccess {

// The grants of one process. The functions below use the process-wide instance; tests make
// their own, inside or outside a sandbox.
class Grants {
public:
    Grants(bool sandboxed, SettingsStore& store) : sandboxed_(sandboxed), store_(store) {}

    bool isSandboxed() const { return sandboxed_; }
    const std::vector<Path>& grantedFolders() const { return granted_; }

    bool covers(const Path& path) const;
    void restoreGrants();
    void grant(const Path& folder);

private:
    std::vector<std::vector<std::uint8_t>> storedBookmarks() const;

    bool sandboxed_;
    SettingsStore& store_;
    std::vector<Path> granted_;
};

Grants& shared();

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
