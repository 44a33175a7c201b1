#pragma once

#include "core/model/FileIdentity.h"
#include "core/platform/FileSystem.h"
#include "core/tools/FolderSyncTypes.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

// Reading one side of a comparison relative to open folder descriptors, through the file-system
// seam, so that trees deeper than the longest path the system accepts are still read whole.
namespace varomel::FolderSync::detail {

Snapshot snapshotOf(const struct stat& st);

// The status of `name` inside the folder `dir`, links not followed. On failure, `absent` tells
// whether the item is known not to exist (rather than unreadable for some other reason).
struct Look {
    std::optional<Snapshot> snapshot;
    bool absent = false;
};
Look look(FileSystem& fs, int dir, const std::string& name);

// The volume and inode of an open folder (any kind of descriptor); none when it is not a folder.
std::optional<FileIdentity> folderIdentity(FileSystem& fs, int fd);

// The names in the folder open for reading as `fd`, read from its start, unsorted, hidden ones
// included; no value when it cannot be read whole.
std::optional<std::vector<std::string>> names(FileSystem& fs, int fd);

}  // namespace varomel::FolderSync::detail
