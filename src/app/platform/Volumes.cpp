/*
 * Picks from a mount table the volumes worth showing and fills in their facts. `userVisible` walks
 * the entries in order, drops what `isUserVisible` rejects and what repeats a tree already
 * accepted, and builds a Volume from the rest, asking `isRemovableDevice` about its source. The
 * order of the table matters, since the rules for repeats and for stacked mounts compare an entry
 * with earlier ones.
 */
#include "app/platform/Volumes.h"

#include "core/paths/PathTools.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace varomel::app::Volumes {

namespace {

// True only strictly below the folder: "/media/usb" is under "/media", but "/media" itself and
// "/media2/usb" are not, because a slash must follow the prefix.
bool startsWithFolder(const std::string& path, const std::string& folder) {
    if (folder.empty() || folder == "/") return false;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool hasHiddenComponent(const std::string& relative) {
    std::size_t start = 0;
    while (start < relative.size()) {
        // Without a further slash `find` gives npos, which min turns into the end of the text. In
        // "Music/.cache" the components start at 0 and 6, and the dot at 6 makes it hidden.
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        if (end > start && relative[start] == '.') return true;
        start = end + 1;
    }
    return false;
}

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

Sources systemSources() {
    Sources sources;
    sources.home = PathTools::homeFolder();
    if (const passwd* entry = ::getpwuid(::getuid())) sources.user = entry->pw_name;
    return sources;
}

bool isSystemFileSystem(const std::string& type) {
    static const std::set<std::string, std::less<>> types = {
        "autofs",    "binfmt_misc", "bpf",      "cgroup",   "cgroup2",    "configfs",   "debugfs",
        "devpts",    "devtmpfs",    "efivarfs", "fusectl",  "hugetlbfs",  "mqueue",     "nsfs",
        "proc",      "pstore",      "ramfs",    "rootfs",   "rpc_pipefs", "securityfs", "selinuxfs",
        "squashfs",  "sysfs",       "tmpfs",    "tracefs",  "nfsd",       "overlay",    "fuse.gvfsd-fuse",
        "fuse.portal", "fuse.snapfuse", "fuse.lxcfs", "devfs", "kernfs", "sockfs", "pipefs", "usbfs"};
    return types.count(type) > 0;
}

bool isUserVisible(const MountTable::Entry& entry, const std::filesystem::path& home, const std::string& user) {
    const std::string& point = entry.mountPoint.native();
    if (point == "/") return true;
    // Comes after the root check, since the root itself may be an overlay, as on a live system.
    if (isSystemFileSystem(entry.fileSystem)) return false;
    if (startsWithFolder(point, "/media") || startsWithFolder(point, "/mnt") || point == "/mnt") return true;
    if (!user.empty() && startsWithFolder(point, "/run/media/" + user)) return true;
    const std::string homeText = PathTools::lexicallyStandardized(home).native();
    // The + 1 steps over the slash: with home "/home/user", "/home/user/.cache/x" is tested as
    // ".cache/x" and left out. Hidden folders above the home don't count.
    return startsWithFolder(point, homeText) && !hasHiddenComponent(point.substr(homeText.size() + 1));
}

bool isRemovableDevice(const std::string& device, const std::filesystem::path& blockDevices) {
    if (device.empty() || device[0] != '/') return false;
    std::error_code error;
    // "/dev/mapper/name" and "/dev/disk/by-…" links lead to the kernel's own name.
    const auto name = std::filesystem::weakly_canonical(device, error).filename();
    if (error || name.empty()) return false;
    // The kernel's entry here is a link; resolved, its path names the buses the device hangs from
    // and puts a partition's folder inside its disk's. A source without an entry, such as the
    // network share "//server/share", ends here as not removable.
    auto node = std::filesystem::canonical(blockDevices / name, error);
    if (error) return false;
    // A partition's facts are those of the disk that holds it.
    if (std::filesystem::exists(node / "partition", error)) node = node.parent_path();
    // A file that can't be read gives an empty line, so the bus names below decide. USB hard disks
    // commonly report 0 here and are caught by their path.
    if (firstLine(node / "removable") == "1") return true;
    const std::string& text = node.native();
    for (std::string_view bus : {"/usb", "/firewire", "/mmc", "/memstick"})
        if (text.find(bus) != std::string::npos) return true;
    return false;
}

std::vector<Volume> userVisible(const std::vector<MountTable::Entry>& entries, const Sources& sources) {
    std::vector<Volume> volumes;
    // A tree mounted a second time (a bind mount of it or of a folder inside it) is shown once.
    std::vector<std::pair<std::string, std::string>> shown;  // device, root
    // The "/" test is needed because `startsWithFolder` refuses that folder. After (D, "/") was
    // shown, (D, "/data") repeats it; with (D, "/data") first, (D, "/") does not.
    auto repeats = [&](const MountTable::Entry& entry) {
        return std::any_of(shown.begin(), shown.end(), [&](const auto& seen) {
            return !entry.device.empty() && seen.first == entry.device &&
                   (seen.second == entry.root || seen.second == "/" || startsWithFolder(entry.root, seen.second));
        });
    };
    std::set<std::string> points;
    for (const auto& entry : entries) {
        if (!isUserVisible(entry, sources.home, sources.user)) continue;
        // The root is exempt, so it is shown even if its tree appeared earlier under another
        // point.
        if (entry.mountPoint.native() != "/" && repeats(entry)) continue;
        // A later mount on the same point hides the earlier one.
        if (!points.insert(entry.mountPoint.native()).second) {
            volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                                         [&](const Volume& v) { return v.mountPoint == entry.mountPoint; }),
                          volumes.end());
        }
        shown.emplace_back(entry.device, entry.root);
        Volume volume;
        volume.mountPoint = entry.mountPoint;
        volume.device = entry.source;
        volume.title = MountTable::volumeName(entry, sources.labels);
        volume.isReadOnly = entry.isReadOnly();
        volume.isRemovable = isRemovableDevice(entry.source, sources.blockDevices);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

}  // namespace varomel::app::Volumes
