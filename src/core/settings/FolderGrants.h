#pragma once

#include "core/model/Path.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace varomel {

class SettingsStore;

// The folders a sandboxed process may open, granted one at a time by the user and remembered in
// the settings store so that they survive a relaunch. Outside a sandbox every folder counts as
// granted and nothing is ever read or stored. A remembered grant is the folder's absolute path
// (Linux has no bookmark that follows a folder), kept as bytes.
class FolderGrants {
public:
    explicit FolderGrants(bool sandboxed) : sandboxed_(sandboxed) {}

    bool isSandboxed() const { return sandboxed_; }
    // The folders granted in this process, in the order of granting; never shrinks.
    const std::vector<Path>& grantedFolders() const { return granted_; }

    // Whether `path` (links resolved) is a granted folder or lies inside one.
    bool covers(const Path& path) const;
    // Takes up the grants remembered in `store` whose folders can still be opened, and forgets the
    // others.
    void restoreGrants(SettingsStore& store);
    // Grants a folder the user chose, and remembers it in `store` (also when it cannot be opened now).
    void grant(const Path& folder, SettingsStore& store);

    // Whether this process runs in a Flatpak sandbox: FLATPAK_ID is set, or the sandbox's
    // /.flatpak-info is there. A process that only has the variable set still behaves as
    // sandboxed (asks for folders it may not read), though no folder is closed to it.
    static bool processIsSandboxed();
    // Whether the process is truly inside a Flatpak sandbox (/.flatpak-info is there).
    static bool insideFlatpak();
    // The sandbox's own folder for the application's files, $HOME/.var/app/$FLATPAK_ID; none
    // when FLATPAK_ID is not set.
    static std::optional<Path> sandboxAppFolder();

private:
    static std::vector<std::vector<std::uint8_t>> storedGrants(const SettingsStore& store);

    bool sandboxed_;
    std::vector<Path> granted_;
};

}  // namespace varomel
