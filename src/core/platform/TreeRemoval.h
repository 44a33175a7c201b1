#pragma once

#include "core/platform/FileSystem.h"

namespace varomel {

// Removes everything inside the folder open on `folderFd`, however deep: each folder is opened
// relative to the one above it without following a link, and the one above is found again from
// below by its identity, never by a path, so that a tree deeper than any path can name goes as
// surely as a flat one, and nothing outside the folder is ever reached. Memory grows with the
// depth and the names of one folder at a time, never with their product. Folders that keep their
// owner out or from writing are given the owner's permissions first. Reading goes through the
// system; what changes the tree (removals, permissions) goes through `fs`. Returns 0 once the
// folder is empty, else the error number of the first item that stays.
int removeInside(FileSystem& fs, int folderFd);

// The folder `name` in `parentFd` with everything in it, as removeInside; a link there is never
// followed. Returns 0 once it is gone, else the error number of what keeps it.
int removeFolderAt(FileSystem& fs, int parentFd, const char* name);

}  // namespace varomel
