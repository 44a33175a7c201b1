#pragma once

#include "core/model/Path.h"
#include "core/platform/FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <variant>
#include <vector>

// Copies one regular file, or the metadata of a link or folder, the way a careful copy should:
// the new file is written where nobody sees it and takes its name only once whole, never
// replacing anything and never through a link (see UnseenFile); the data is cloned where the
// volume can share blocks, else copied by the kernel in chunks (a range copy within a volume,
// sent from one file to the other across volumes; holes kept, or written as zeros where the volume
// will not extend a file over them), else by read and write; owner, mode, extended attributes and
// times follow, times last. Every call goes through the file-system seam. Metadata that the
// destination cannot hold (an owner we may not give, a mode or time FAT cannot store) is skipped,
// and so is an extended attribute it refuses, which the result names; data never is, and a full
// volume is a failure, never a skipped piece.
namespace varomel::FileCopier {

// Extended attributes of the source that its copy was made without.
struct AttributesLeftOut {
    // Refused by a destination that holds such attributes (a value too large for it, a kind we
    // may not write): the copy is not the item the source is.
    std::vector<std::string> refused;
    // Of a kind the destination's volume cannot hold at all (FAT, some network volumes): no copy
    // there could have them.
    std::vector<std::string> notHeld;

    bool empty() const { return refused.empty() && notHeld.empty(); }
    bool operator==(const AttributesLeftOut&) const = default;
};

struct Copied {
    AttributesLeftOut leftOut = {};
    // The volume showed another modification time than the source's even after it was set again
    // on the named file: it keeps no times, or not those the copy gave it.
    bool timeNotKept = false;
    bool operator==(const Copied&) const = default;
};
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
struct Failed {
    // Which volume the call that failed was made on: the source's, the destination's, or either
    // (a call that reads the one and writes the other).
    enum class On { either, source, destination };

    int code = 0;  // the system's error number
    // The copy could not be made or named, or grew past what the destination holds: the
    // destination's refusal, not the source's.
    bool making = false;
    On on = making ? On::destination : On::either;
    bool operator==(const Failed&) const = default;
};
// The source's size, modification or change time moved while it was read; the copy was removed.
struct Changed {
    bool operator==(const Changed&) const = default;
};
using Result = std::variant<Copied, Cancelled, Failed, Changed>;

// Copies the regular file `fromName` of the open folder `fromFolderFd` to the new file `toName`
// of `toFolderFd` (either folder may be AT_FDCWD with a path as the name); neither name is
// followed when it is a link. `cancelled` is asked between chunks; `onBytes` receives how many
// bytes of this file are done so far; `seen`, when given, receives the source's status as it was
// opened; `made`, the new file's status as it was made (its volume and inode name it). A file that
// already has the name gives Failed{EEXIST} and is left alone; after any other failure, a
// cancellation or a change of the source nothing of the copy stays behind, and a process killed
// during the copy leaves nothing under the name either.
Result copyFileAt(FileSystem& fileSystem, int fromFolderFd, const char* fromName, int toFolderFd, const char* toName,
                  const std::function<bool()>& cancelled, const std::function<void(std::int64_t)>& onBytes,
                  struct stat* seen = nullptr, struct stat* made = nullptr);
Result copyFile(const Path& from, const Path& to, const std::function<bool()>& cancelled,
                const std::function<void(std::int64_t)>& onBytes, FileSystem& fileSystem = *FileSystem::system());

// Whether the copy `toName` of `toFolderFd` reads back byte for byte as `fromName` of
// `fromFolderFd` (neither followed when a link): 0 with `same` set, or the error number of a read
// that failed. The copy is read from its volume, not from what the system kept of its writing.
int readsBackAs(FileSystem& fileSystem, int fromFolderFd, const char* fromName, int toFolderFd, const char* toName,
                bool& same);

// The extended attribute a copy puts on a folder it made until it gives it its mode, owner,
// attributes and times: a later copy that merges into a folder a stopped copy left knows by it
// that the folder is to take its source's metadata. Never copied from a source.
inline constexpr char kUnfinishedFolder[] = "user.vm-unfinished";

// The mode a copy makes a folder with, before it can mark it unfinished: private, with a sticky
// bit that means nothing on a folder no one else may write. The mode alone tells nothing (a user
// may give a folder any mode): a copy making folders holds a record of it
// (Leftovers::recordMakingFolders), and one killed between making a folder and marking it leaves
// that record, by which a later copy merging into it knows it as unfinished all the same.
inline constexpr mode_t kFolderAtBirth = S_ISVTX | S_IRWXU;
// Whether the open folder `fd` was left unfinished by a copy: it carries the mark, or it still has
// the mode a copy made it with, belongs to this user, and is the folder a copy that was killed
// was making.
bool isUnfinishedFolder(FileSystem& fileSystem, int fd);

// The mode a folder has while a copy fills it: never more open to anyone than its source's mode
// `source` is, and always open to its owner, who fills it. The source's own permissions when they
// give its owner every right and the folder has its final group already (`finalGroup`: an access
// list deciding in place of the mode is the caller's to rule out); otherwise each of group and
// others get only what the source gives both.
mode_t fillingMode(mode_t source, bool finalGroup);

// What a folder was given of its source's metadata.
struct FolderMetadataLeftOut {
    AttributesLeftOut attributes;
    // The error number with which a destination that holds modes refused the source's mode (0
    // when it took it, or when its volume keeps no modes at all, as FAT does): the folder kept
    // another one.
    int modeRefused = 0;
};

// Gives the open folder `targetFd` the owner, mode, extended attributes and times of the source
// folder whose status is `source`; `sourceFd` may be -1 when the source could not be opened, and
// its extended attributes are then left out. Returns 0 or the error number of the first failure
// that is not one of metadata the destination cannot hold; `leftOut`, when given, receives the
// extended attributes the folder was left without and whether its mode was refused. `unmark`,
// when given, names an attribute of ours taken off once the folder has its attributes and before
// its mode, which may shut its owner out: a stop between the two then leaves it marked, for a
// later copy to finish.
int copyFolderMetadata(FileSystem& fileSystem, const struct stat& source, int sourceFd, int targetFd,
                       FolderMetadataLeftOut* leftOut = nullptr, const char* unmark = nullptr);
// Gives the link `name` of `targetFolderFd` the owner and times of the source link.
int copyLinkMetadata(FileSystem& fileSystem, const struct stat& source, int targetFolderFd, const char* name);

// Gives the existing `to` the owner, mode, extended attributes and times of `from`, neither
// followed when it is a symbolic link. Returns 0, or the error number of the first failure that
// is not one of metadata the destination cannot hold.
int copyMetadata(const Path& from, const Path& to, FileSystem& fileSystem = *FileSystem::system());

}  // namespace varomel::FileCopier
