#pragma once

#include "core/model/Path.h"
#include "core/platform/FileSystem.h"
#include "core/platform/UniqueFd.h"

#include <string>

namespace varomel {

// Opens `folder` (O_PATH) one component at a time, so a folder deeper than a path can name is
// still reached. Folders that exist are taken as the user's path reaches them: a link among them
// is the user's own arrangement. With `make`, missing folders are made, and a folder made here is
// never entered through a link that took its place. On failure the result is not valid and
// `code` holds the error number.
UniqueFd openFolderByParts(FileSystem& fs, const Path& folder, bool make, int& code);

// An item as its open parent folder and its own name, the parent reached as above.
struct OpenPlace {
    UniqueFd folder;
    std::string name;
};
OpenPlace openPlaceOf(FileSystem& fs, const Path& item, bool makeFolders, int& code);

}  // namespace varomel
