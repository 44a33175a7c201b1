#pragma once

#include "core/model/Path.h"
#include "core/platform/FileSystem.h"
#include "core/platform/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// The desktop Trash in the shared freedesktop.org layout: items on the volume of
// the user's data folder go to $XDG_DATA_HOME/Trash; items on other volumes go to that volume's
// $topdir/.Trash/$uid (when .Trash is a real folder with the sticky bit) or $topdir/.Trash-$uid.
// Each trashed item gets an info file with its original path and the time it was deleted.
namespace varomel::Trash {

// Moves the folder `name` of the open folder `fromFolderFd` (shown as `shownAs`) to the free name
// `to` of the open folder `toFolderFd` (shown as `toFolder`) without renaming it, or throws what
// kept it, leaving the folder where it was. Handed in from above, where copies are made.
using FolderMover = std::function<void(int fromFolderFd, const std::string& name, const Path& shownAs, int toFolderFd,
                                       const std::string& to, const Path& toFolder)>;

// Moves the item to the Trash of its volume and returns its place there. Throws TrashError, or
// FileOperationError::itemMissing when nothing is at `item`. An item whose volume has no usable
// Trash folder, or is read-only, is refused and left where it is. The item is renamed from its
// open folder into the open "files" folder of the Trash, through `fs`; a folder on a volume whose
// driver would lose what it holds in a rename goes by `moveFolder` instead, and is refused
// without one. `recordedName`, when given, is the name in the same folder that the Trash records
// the item as coming from (and names it by): an item moved aside under a hidden name so that
// another could take its name goes to the Trash as the item it was. `heldFolder`, when given, is
// the open folder the caller holds the item in: it is taken from there by its name, and `item`
// only says where that is.
Path trashItem(const Path& item, FileSystem& fs = *FileSystem::system(), const std::string& recordedName = {},
               const FolderMover& moveFolder = {}, int heldFolder = -1);

// Puts an item from the Trash back at `original`, creating the folders on its way, and removes
// its info file. Never replaces anything: throws FileOperationError::itemExists when `original`
// is taken, or FileOperationError::system ("move"; EXDEV when `original` is now on another volume).
// The folders are reached one at a time, so `original` may be longer than a path can be, and a
// folder made here is never followed if a link takes its place. `heldFolder`, when given, is the
// open "files" folder the caller holds the item in (and checked it there): it is taken from there.
void putBack(const Path& inTrash, const Path& original, FileSystem& fs = *FileSystem::system(), int heldFolder = -1);

// Removes the info file of an item in a Trash's "files" folder, for when the item has left the
// Trash by other means. Does nothing for a path outside a Trash. With `heldFolder`, the open
// "files" folder, its info folder is the one beside that folder.
void forgetInfo(const Path& inTrash, FileSystem& fs = *FileSystem::system(), int heldFolder = -1);

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when XDG_DATA_HOME is unset or relative.
Path homeTrash();

// A Trash folder held open, and the path it was reached by.
struct TrashFolder {
    UniqueFd folder;
    Path path;
};

// The Trash folder of the volume whose top folder is `topdir`, created when missing, for user
// `uid`, reached from the top folder opened once. None when neither form is usable: .Trash must
// be a real folder with the sticky bit, and the user's own folder a real folder owned by the user
// that nobody else may enter, never a link someone planted; what is checked is what is held.
std::optional<TrashFolder> volumeTrash(const Path& topdir, uid_t uid);

}  // namespace varomel::Trash
