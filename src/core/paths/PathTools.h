#pragma once

#include "core/model/Path.h"
#include "core/model/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Small file-system questions, answered from the file system at the moment of the call (nothing
// is cached). None of them throws: a failed system call gives false or no value.
namespace varomel::PathTools {

// lstat succeeds: a dangling symbolic link exists.
bool itemExists(const Path& path);
// A folder, symbolic links followed.
bool isDirectory(const Path& path);
// A folder itself: a symbolic link to a folder is not one.
bool isRealDirectory(const Path& path);

std::optional<FileIdentity> resolvedIdentity(const Path& path);  // links followed
std::optional<FileIdentity> linkIdentity(const Path& path);      // the link itself

// Both items exist (links not followed) and are the same file-system item.
bool isSameItem(const Path& a, const Path& b);

// Both name one folder, however they are spelt: their identities (device and inode, links,
// "." and ".." followed by the file system) are equal. A folder whose identity cannot be read
// proves nothing, so it is never the same as another, nor as itself.
bool isSameFolder(const Path& a, const Path& b);

// Whether `folder`, reached through any links or mount points, is `item` or one of its ancestors.
// Components of `item` that do not exist yet are passed over.
bool isSameOrDescendant(const Path& item, const Path& folder);

// The path as one spelling, from its text alone: "." and ".." taken out, no trailing "/" (the
// root keeps its own); an empty path gives the root.
Path lexicallyStandardized(const Path& path);

// The real path (links, "." and ".." resolved); when the item cannot be resolved (it does not
// exist), the absolute path with "." and ".." removed textually.
Path canonicalPath(const Path& path);

// What a user typed as a path: blanks around it and one pair of enclosing quotes removed, "~",
// "~/…" and "~name/…" expanded, relative text taken from `relativeTo`, "." and ".." resolved
// textually. No value for an empty text.
std::optional<Path> expandUserPath(const std::string& text, const Path& relativeTo,
                                   const std::optional<Path>& home = std::nullopt);

// The user's home folder, the one answer for every part of the program: $HOME when it is an
// absolute path (a Flatpak sandbox keeps it the real one), else the user database's entry for the
// process's real user when that is absolute, else the root. Unset, empty and relative values
// are passed over; a folder that does not exist is still the home the user set. Spelt as
// lexicallyStandardized gives it, so "/home/ann/" and "/home/ann" are one folder.
Path homeFolder();

// The home folder that the user database gives for `user`, or for the process's real user when
// `user` is empty; no value when there is no such entry or it names no folder.
std::optional<std::string> homeOfUser(const std::string& user);

// Free and total bytes of the volume holding `path`; no value when the volume cannot be asked.
std::optional<std::int64_t> availableCapacity(const Path& path);
std::optional<std::int64_t> totalCapacity(const Path& path);

// Whether names in this folder (or, for a file, in its folder) are told apart by letter case.
// False for file systems that fold case (FAT, exFAT, NTFS, SMB, HFS+) and for ext4/f2fs folders
// with the casefold flag; false as well when the file system cannot be asked.
bool isCaseSensitiveVolume(const Path& path);

// The nearest folder (links followed) at or above `path`; no value when none of its ancestors is
// one.
std::optional<Path> nearestExistingDirectory(const Path& path);

}  // namespace varomel::PathTools
