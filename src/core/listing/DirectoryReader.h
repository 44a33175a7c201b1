#pragma once

#include "core/model/FileItem.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel::DirectoryReader {

// Lists one folder, unsorted and without the ".." row; hidden (dot) entries only when asked.
// Throws SystemError when the folder does not exist, is not a folder or cannot be read.
std::vector<FileItem> read(const Path& folder, bool includeHidden);

// The entry `name` of `folder` read again; none when it is no longer there.
std::optional<FileItem> readEntry(const Path& folder, const std::string& name);

// The record of one item; never fails: what cannot be read counts as unknown.
FileItem makeItem(const Path& url);
// The same for the entry `name` of an open folder whose path is `url`'s folder: walks of deep
// trees read items relative to the folder, since full paths may pass PATH_MAX.
FileItem makeItem(int folderFd, const char* name, Path url);
// The same for an item that shares its folder's path (TreeWalk::folderPath's form) with others.
FileItem makeItem(int folderFd, const char* name, std::shared_ptr<const std::string> folder);

}  // namespace varomel::DirectoryReader
