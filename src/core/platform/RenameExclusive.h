#pragma once

#include "core/platform/FileSystem.h"

#include <filesystem>

namespace varomel {

// Renames `from` to `to` only when nothing has the name `to`; never replaces an item. Returns 0,
// or the error number (EEXIST when the name is taken). Where the file system cannot rename
// exclusively, a non-folder is linked under the new name and then unlinked under the old one;
// where it cannot link either (FAT, exFAT and many FUSE volumes), the name is checked to be free
// just before a plain rename. A folder on a volume whose driver would lose its contents in a
// rename is refused with EXDEV, so that a move copies it as it would to another volume.
int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to);
// The same relative to open folders (either may be AT_FDCWD with a path), through `fileSystem`.
int renameExclusiveAt(FileSystem& fileSystem, int fromFolderFd, const char* from, int toFolderFd, const char* to);

}  // namespace varomel
