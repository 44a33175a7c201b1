#pragma once

#include "core/model/FileItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel {
class FileSystem;
}

namespace varomel::DirectoryReader {

// Lists one folder, unsorted and without the ".." row; hidden (dot) entries only when asked.
// Throws SystemError when the folder does not exist, is not a folder or cannot be read. The folder
// is opened and its records read through `fs` (the system's unless given); the statuses are read
// beside them on threads of its own.
std::vector<FileItem> read(const Path& folder, bool includeHidden);
std::vector<FileItem> read(const Path& folder, bool includeHidden, FileSystem& fs);

// The entry `name` of `folder` read again; none when it is no longer there.
std::optional<FileItem> readEntry(const Path& folder, const std::string& name);

// The record of one item; never fails: what cannot be read counts as unknown.
FileItem makeItem(const Path& url);
// The same for the entry `name` of an open folder whose path is `url`'s folder: walks of deep
// trees read items relative to the folder, since full paths may pass PATH_MAX.
FileItem makeItem(int folderFd, const char* name, Path url);
// The same for an item that shares its folder's path (TreeWalk::folderPath's form) with others.
FileItem makeItem(int folderFd, const char* name, std::shared_ptr<const std::string> folder);

// The record of an entry whose kind its listing told, a link excepted (a link's record says
// whether it leads to a folder, which only its target's status tells): its size and date are
// left unread, for readStatus to fill in once they are shown.
FileItem makeUnreadItem(const char* name, bool isDirectory, std::shared_ptr<const std::string> folder);
// The same for a name of `size` bytes at `kept`, followed by a zero byte, in storage that `folder`
// keeps alive (see FileItem::setFolder).
FileItem makeUnreadItem(const char* kept, std::uint32_t size, bool isDirectory, std::shared_ptr<const std::string> folder);
// Fills in the size and date of a record from the item as it is now at its path (not followed
// when it became a link; a path past PATH_MAX is opened folder by folder); both are left unknown
// when it is gone or unreadable. The name and the kind stay as they were.
void readStatus(FileItem& item);

}  // namespace varomel::DirectoryReader
