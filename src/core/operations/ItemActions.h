#pragma once

#include "core/model/Path.h"
#include "core/operations/OperationContext.h"

#include <filesystem>
#include <string>

// Quick changes to one item, done at once on the caller's thread. Each throws FileOperationError
// at the first problem and leaves the disk as it was; none records undo changes itself (callers
// do, with the stamp of the result). Each opens the folder once and acts relative to it, through
// the context's file system (which also says whether the folder ignores letter case).
namespace varomel::ItemActions {

// Throws FileOperationError::invalidName unless `name` can name one item in a folder: not empty
// or blank, not "." or "..", no "/" or NUL, at most 255 bytes. Anything else is allowed.
void validateName(const std::string& name);

// A name as a folder that ignores letter case compares it: case folded, canonically decomposed.
std::string caseKey(const std::string& name);

// Each action below refuses a name the folder's volume cannot hold (by its kind) before anything
// changes. A change of letter case in a folder that ignores case goes through a temporary name:
// some drivers of such volumes answer for each spelling with an inode of its own.

// Gives the item a new name in its own folder and returns its new path. Renaming to the current
// name changes nothing. A name already taken throws itemExists, except a change of letter case
// (or Unicode form) in a folder that ignores such differences. A folder on a volume whose driver
// would lose what it holds in a rename is moved by copying (see moveByCopying).
Path rename(const Path& source, const std::string& name, const OperationContext& context = {});

// Moves the item `name` of the open folder `fromFolderFd` (shown as `shownAs`) to the free name
// `to` of the open folder `toFolderFd` (shown as `toFolder`) the way a move between volumes goes:
// copied, the copy confirmed on disk, and the source removed only once proven unchanged. For
// volumes that cannot rename a folder without losing what it holds. The context's Cancel stops it
// and its progress shows the bytes. Throws the first problem, and then leaves no copy behind.
void moveByCopying(int fromFolderFd, const std::string& name, const Path& shownAs, int toFolderFd,
                   const std::string& to, const Path& toFolder, const OperationContext& context);

// Creates a new folder (mode 0755 less the umask) or a new empty file (0644) and returns its path.
Path createDirectory(const std::string& name, const Path& folder, const OperationContext& context = {});
Path createEmptyFile(const std::string& name, const Path& folder, const OperationContext& context = {});

}  // namespace varomel::ItemActions
