#pragma once

#include "core/model/FileIdentity.h"
#include "core/platform/FileSystem.h"
#include "core/tools/FolderSyncTypes.h"
#include "core/walk/TreeScan.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

// Items of a comparison read relative to open folder descriptors, through the file-system seam,
// so that trees deeper than the longest path the system accepts are still read whole.
namespace varomel::FolderSync::detail {

Snapshot snapshotOf(const struct stat& st);
Snapshot snapshotOf(const ScannedStatus& st);

// The status of `name` inside the folder `dir`, links not followed. On failure, `absent` tells
// whether the item is known not to exist (rather than unreadable for some other reason).
struct Look {
    std::optional<Snapshot> snapshot;
    bool absent = false;
};
Look look(FileSystem& fs, int dir, const std::string& name);

// The volume and inode of an open folder (any kind of descriptor); none when it is not a folder.
std::optional<FileIdentity> folderIdentity(FileSystem& fs, int fd);

// The names in the folder `name` inside `folderFd` (AT_FDCWD and a path alike), a link there not
// followed, unsorted, hidden ones included; no value when it is not a real folder or cannot be
// read whole. With `firstOnly`, reading stops at the first name.
std::optional<std::vector<std::string>> names(FileSystem& fs, int folderFd, const std::string& name,
                                              bool firstOnly = false);

}  // namespace varomel::FolderSync::detail
