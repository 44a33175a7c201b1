/*
 * Keeps the folders a sandboxed app has been granted, in memory and in the settings store, and
 * answers whether a path lies within one of them. A grant is stored as the raw bytes of an
 * absolute folder path. restoreGrants() reads the stored ones into granted_, and grant() adds a
 * new one; covers() looks at granted_ alone, so stored grants do not count until they are
 * restored. Outside a sandbox covers() accepts every path and the other two do nothing.
 */
#include "core/settings/FolderGrants.h"

#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace varomel {

namespace {

using Grant = std::vector<std::uint8_t>;

std::optional<Path> folderOf(const Grant& grant) {
    if (grant.empty() || grant.front() != '/') return std::nullopt;
    Path folder(std::string(grant.begin(), grant.end()));
    if (!PathTools::isDirectory(folder)) return std::nullopt;
    return folder;
}

// Access starts when the folder can be opened; a folder that cannot is of no use as a grant.
bool canOpen(const Path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The real path without a trailing "/", so that "/a/b/" and "/a/b" are one folder.
std::string resolved(const Path& p) {
    // Normalising can leave a trailing "/", which the loop removes; it stops at one character so
    // that the root stays "/".
    auto s = PathTools::canonicalPath(p.lexically_normal()).native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

bool FolderGrants::covers(const Path& path) const {
    if (!sandboxed_) return true;
    auto target = resolved(path);
    for (const auto& folder : granted_) {
        auto granted = resolved(folder);
        // The root needs its own case: the test below would look for a second '/' at index 1 and
        // miss "/home".
        if (granted == "/" || granted == target) return true;
        // The character after the prefix must be '/', so "/a/b" covers "/a/b/c" but not "/a/bc".
        if (target.size() > granted.size() && target.compare(0, granted.size(), granted) == 0 &&
            target[granted.size()] == '/')
            return true;
    }
    return false;
}

std::vector<Grant> FolderGrants::storedGrants(const SettingsStore& store) {
    return store.dataList(Preferences::folderAccessBookmarksKey).value_or(std::vector<Grant>{});
}

void FolderGrants::restoreGrants(SettingsStore& store) {
    if (!sandboxed_) return;
    std::vector<Grant> kept;
    for (const auto& grant : storedGrants(store)) {
        auto folder = folderOf(grant);
        if (!folder || !canOpen(*folder)) continue;
        granted_.push_back(folder->lexically_normal());
        kept.push_back(grant);
    }
    // Written on every launch, so that grants of vanished folders leave the store.
    store.setValue(Preferences::folderAccessBookmarksKey, kept);
}

void FolderGrants::grant(const Path& folder, SettingsStore& store) {
    if (!sandboxed_ || !folder.is_absolute()) return;
    // A folder that cannot be opened now is still stored below, and restoreGrants() tries it again
    // when it next runs.
    if (canOpen(folder)) granted_.push_back(folder.lexically_normal());
    auto grants = storedGrants(store);
    const auto& bytes = folder.native();
    grants.emplace_back(bytes.begin(), bytes.end());
    store.setValue(Preferences::folderAccessBookmarksKey, grants);
}

bool FolderGrants::processIsSandboxed() { return std::getenv("FLATPAK_ID") != nullptr || insideFlatpak(); }

bool FolderGrants::insideFlatpak() { return ::access("/.flatpak-info", F_OK) == 0; }

std::optional<Path> FolderGrants::sandboxAppFolder() {
    const char* id = std::getenv("FLATPAK_ID");
    // An empty ID is refused too, or the result would be the ".var/app" folder itself.
    if (!id || !*id) return std::nullopt;
    return PathTools::homeFolder() / ".var" / "app" / id;
}

}  // namespace varomel
