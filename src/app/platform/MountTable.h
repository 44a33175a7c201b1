#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The mounted volumes, from the kernel's table of this process (/proc/self/mountinfo), so a pane
// can tell a folder that was deleted from one whose volume went away.
namespace varomel::app::MountTable {

struct Entry {
    std::filesystem::path mountPoint;  // bytes as the kernel gives them, escapes undone
    std::string source;                // "/dev/sdb1", "tmpfs", a server share…
    std::string fileSystem;            // "ext4", "vfat", …
    std::string root = "/";            // the folder of the file system mounted here ("/" unless bound)
    std::string device = {};           // "major:minor"
    std::string options = {};          // the mount's options and the file system's, comma-separated

    // Mounted read-only ("ro" among the options).
    bool isReadOnly() const;

    bool operator==(const Entry&) const = default;
};

// The entries of a mountinfo text; lines that do not have its form are passed over.
std::vector<Entry> parse(const std::string& mountinfo);

// The kernel's table now.
std::vector<Entry> current();
// How a part reads the table when it looks: `current`, unless it was handed another.
using Reader = std::function<std::vector<Entry>()>;

// The entry whose mount point holds `path` most closely (the longest one that is `path` or one of
// its ancestors); none when the table is empty.
std::optional<Entry> containing(const std::filesystem::path& path, const std::vector<Entry>& entries);

// What a user calls the volume: its label (from the links in `labelsFolder` that point to its
// device), else the last component of its mount point.
std::string volumeName(const Entry& entry, const std::filesystem::path& labelsFolder = "/dev/disk/by-label");

}  // namespace varomel::app::MountTable
