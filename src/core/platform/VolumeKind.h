#pragma once

#include "core/model/FileOperationError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace varomel {

// What kind of file system a folder lies on, as far as it limits what can be written there.
// Sticks and cards carry FAT or exFAT, disks shared with other systems NTFS; such volumes refuse
// some names and sizes that Linux volumes take, and say so with error numbers that name nothing
// (EPERM, EINVAL, even ENOENT), so the kind is what lets a refusal be explained.
struct VolumeKind {
    enum class Family { other, fat, exfat, ntfs };

    Family family = Family::other;
    // As shown to the user: "FAT", "exFAT", "NTFS", else the type the mount table gives
    // ("ext4", "sshfs"); empty when it could not be told.
    std::string name;
    // Names may not hold the characters " * : < > ? \ | nor control characters (on FAT DEL
    // among them), nor end in a dot or a space.
    bool refusesWindowsCharacters = false;
    // Names are stored as UTF-16: their length is counted in UTF-16 units, and they must be text.
    bool namesAreText = false;
    // The longest name: UTF-16 units where namesAreText, bytes otherwise.
    std::int64_t longestName = 255;
    // The largest file the volume can hold, when it has such a limit.
    std::optional<std::int64_t> largestFile;
    // The limits below are the driver's, not the volume kind's (the FUSE driver of FAT takes
    // names of ASCII characters only and stops every file at 2 GiB): other systems may well
    // hold what this one refuses.
    bool namesAreAscii = false;
    bool driverLimitsFiles = false;
    // The driver loses what a folder holds when the folder is renamed (the FUSE driver of FAT
    // does, and so does the system's own mv there): a folder is then moved by copying it.
    bool renamingFoldersLosesContents = false;
    // The driver spoils a folder in which files are written under one name and renamed (the FUSE
    // driver of FAT does, on small-cluster FAT16: entries of the folder end up in files' data):
    // a new file is written under its own name there, as cp writes it.
    bool renamingFilesSpoilsFolders = false;
    // Reached through the network or a program in user space (FUSE): every call may cost a round
    // trip, so work on it is not spread over many threads at once.
    bool remote = false;
    // The name under which the driver lists the volume's label as an empty file in the volume's
    // root (the FUSE driver of FAT does): an entry of the volume's own, no item of the user's.
    // Empty where the driver hides the label, or where the label could not be read.
    std::string labelEntry;

    bool operator==(const VolumeKind&) const = default;

    // Why the volume cannot hold an item of the name `name`, when its kind tells why: asked before
    // a name is made there (some drivers take an old entry away before they refuse the new name),
    // and after the volume refused one, to say more than the error number does. A name of a
    // volume that limits only its length costs a comparison.
    std::optional<FileOperationError::VolumeCannotHold> refusalOfName(std::string_view name) const;
    // The refusal of a file of `size` bytes, when larger than the volume can hold.
    std::optional<FileOperationError::VolumeCannotHold> refusalOfSize(const std::string& name, std::int64_t size) const;

    // The kind of the volume holding the open folder (or file) `fd`. Learned once per mount and
    // process, and learned again once the mount table has changed: the next FUSE mount takes the
    // device number (and often the mount's number) of the one unmounted before it. A volume that
    // cannot be asked gives the default.
    static VolumeKind of(int fd);
    // The same from the answer of statfs and the mount table's entry: `type` ("vfat",
    // "fuse.fusefat", "fuseblk"), `options` (mount and super options), and for a FUSE driver that
    // does not name itself ("fuseblk", "fuse") what else tells its file system: `told`, the type
    // the system's device database gives ("exfat", "ntfs", "vfat") or the name of the driver's
    // program ("mount.exfat-fuse", "ntfs-3g"), and, when nothing told, the first bytes of the
    // device or image it reads (empty when they could not be read).
    static VolumeKind fromMount(unsigned long statfsType, const std::string& type, const std::string& options,
                                const std::string& deviceStart, const std::string& told = {});
};

}  // namespace varomel
