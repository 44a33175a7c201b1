#pragma once

#include "core/platform/FileSystem.h"
#include "core/platform/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The hidden items this program makes beside the user's while it works, and what becomes of the
// ones a process that was killed left behind. Each has a name of a form of its own, and its maker
// holds a lock on it while it is in use (flock, which the kernel lets go when a process dies), so
// that a later writer in the folder tells one left behind from one still in use:
// - ".vm-partial-" + a UUID: a new file not yet whole (`UnseenFile`, the editor's save);
// - ".vm-extract-" + a UUID: an extraction's staging folder;
// - "." + NAME + ".vm-replacing-" + 8 hexadecimal digits: an item replacing NAME, or the one it
//   replaces once the two have exchanged names;
// - "." + NAME + ".vm-saving-" + inode, size and digest: the old contents of NAME while a save
//   writes the file in place.
// Left behind, a partial file or a staging folder is removed, a replacing item goes to the Trash
// under NAME, and a saved copy goes only when NAME holds the old or the whole new contents (else
// it holds the only copy of the old ones, which the editor offers back).
namespace varomel::Leftovers {

constexpr std::string_view partialPrefix = ".vm-partial-";
constexpr std::string_view stagingPrefix = ".vm-extract-";
constexpr std::string_view replacingMark = ".vm-replacing-";
constexpr std::string_view savingMark = ".vm-saving-";

// Takes away what processes of ours left behind in the open folder `folderFd` (which may be an
// O_PATH descriptor, or AT_FDCWD): items of our forms owned by this user, whose lock can be taken
// and which have not changed for a few seconds (one younger may have just been made by a writer
// that has not locked it yet). Each folder is looked through once in a process. What it changes,
// it changes through `fs`.
void sweep(FileSystem& fs, int folderFd);

// Marks the regular file or folder `name` in `folderFd` as in use for as long as the returned
// descriptor is open; an empty one when it cannot be opened or locked. Other kinds of item are
// told by their age alone.
UniqueFd holdInUse(int folderFd, const char* name);
// Marks the open regular file or folder `fd` as in use for as long as it is open.
bool markInUse(int fd);

// What a save in place records of itself in the name of the old contents' copy: the file's
// inode, and the size and digest of the new contents.
struct SavingRecord {
    std::string name;  // the saved file's name, shortened as it is in the copy's name
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
};
std::string savingName(const std::string& fileName, const SavingRecord& record);
std::optional<SavingRecord> savingRecordOf(std::string_view copyName);
std::uint64_t digest(std::span<const std::uint8_t> bytes);

// What a copy of old contents left by a save in place is worth, now that nobody writes it.
enum class KeptCopy {
    needless,  // the file holds the same old contents, or the whole new ones
    needed,    // the file holds neither: the copy is the only whole version left
    orphaned,  // its file is gone (or cannot be read): the copy is all there is
};
// Judges the copy `copyName` in `folderFd` against the file `fileName` beside it (its name in the
// copy's record when empty).
KeptCopy judgeKeptCopy(int folderFd, const std::string& copyName, const std::string& fileName = {});

// The name of the item beside a replacing item's hidden name, shortened as it was.
std::optional<std::string> replacedNameOf(std::string_view hiddenName);

// Whether `name` has one of the forms above: an item that a process of ours is making, or one a
// killed process left for the next writer in its folder to take up.
bool isOurs(std::string_view name);

}  // namespace varomel::Leftovers
