#pragma once

#include "core/model/FileIdentity.h"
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

// Opens the folder `name` of `folderFd` (or `folderFd` itself for ".") to make or change items in
// it: the first time a process does so, what killed processes of ours left there is taken up
// (Leftovers::sweep), so that every kind of work that writes into a folder finds it as its last
// user meant to leave it. Folders a piece of work made itself are reached otherwise.
UniqueFd openToWriteInto(FileSystem& fs, int folderFd, const char* name, int flags);

// Whether the open folder `folderFd` is another folder than `seen`, the one a pane listed or a
// file was read from under the same path: another account that may write above it can have put
// its own in its place. FAT and exFAT hold no link that could stand in a folder's place, and their
// drivers may number a folder anew once the kernel has let it go: never another there.
bool isAnotherFolder(FileSystem& fs, int folderFd, const FileIdentity& seen);

}  // namespace varomel
