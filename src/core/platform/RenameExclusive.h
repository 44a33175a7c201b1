#pragma once

#include <filesystem>

#include "core/platform/FileSystem.h"

namespace varomel {

// Renames `from` to `to` only when nothing has the name `to`; never replaces an item. Returns 0,
// or the error number (EEXIST when the name is taken). Where the file system cannot rename
// exclusively, a non-folder is linked under the new name and then unlinked under the old one.
int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// The same through the file-system seam, for names in open folders.
int renameExclusiveAt(FileSystem& fs, int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace varomel
