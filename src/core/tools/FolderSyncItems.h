#pragma once

#include "core/tools/FolderSyncTypes.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

// Reading one side of a comparison relative to open folder descriptors, so that trees deeper
// than the longest path the system accepts are still read whole.
namespace varomel::FolderSync::detail {

Snapshot snapshotOf(const struct stat& st);

// The status of `name` inside the folder `dir`, links not followed. On failure, `absent` tells
// whether the item is known not to exist (rather than unreadable for some other reason).
struct Look {
    std::optional<Snapshot> snapshot;
    bool absent = false;
};
Look look(int dir, const std::string& name);

// The names in the folder open as `dir` (any kind of descriptor), or no value when it cannot be read.
std::optional<std::vector<std::string>> names(int dir);

// Every folder read of folder sync goes through this; tests point it elsewhere to make a read
// fail, which permissions cannot do for root.
using NameReader = std::optional<std::vector<std::string>> (*)(int dir);
extern NameReader readNames;

}  // namespace varomel::FolderSync::detail
