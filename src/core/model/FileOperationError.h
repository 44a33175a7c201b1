#pragma once

#include "core/model/Error.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace varomel {

// What a failed system call was doing, each with a whole sentence of its own, so translators
// always see the sentence entire; `other` gives a general sentence.
enum class SystemAction {
    rename,
    copy,
    move,
    read,
    save,
    create,
    createFile,
    createFolder,
    createFolderFor,
    createArchive,
    createLink,
    copyLink,
    copyAttributesOf,
    moveExtractedItem,
    writeInto,
    openFolder,
    other,
};

// What a volume's kind keeps it from holding (FAT, exFAT and NTFS volumes, mostly).
enum class VolumeLimit {
    character,           // the name holds a character the volume refuses
    trailingDotOrSpace,  // the name ends in a dot or a space
    notText,             // the name is not valid UTF-8, and the volume stores names as text
    nameTooLong,         // longer than `limit` characters (UTF-16 units)
    nameTooLongBytes,    // longer than `limit` bytes
    fileTooLarge,        // `size` bytes, more than the `limit` the volume can hold in one file
    fileTooLargeForDriver,  // the same, where the limit is the driver's (2 GiB through FUSE on FAT)
    notAscii,            // the name holds characters outside ASCII, which the volume's driver refuses
    link,                // a symbolic link, which the volume cannot hold
    folderRename,        // a folder renamed there would lose what it holds
};

// The one error type of the file operations. Each case carries what its sentence needs; the
// sentence itself is built on demand in the current interface language.
class FileOperationError : public Error {
public:
    struct DestinationInsideSource {
        Path source, destination;
        bool operator==(const DestinationInsideSource&) const = default;
    };
    struct AlreadyInDestination {
        std::string name;
        bool operator==(const AlreadyInDestination&) const = default;
    };
    struct DestinationNotFolder {
        Path path;
        bool operator==(const DestinationNotFolder&) const = default;
    };
    struct ItemMissing {
        Path path;
        bool operator==(const ItemMissing&) const = default;
    };
    struct ItemExists {
        std::string name;
        bool operator==(const ItemExists&) const = default;
    };
    struct InvalidName {
        std::string name, reason;
        bool operator==(const InvalidName&) const = default;
    };
    struct UnsupportedFileType {
        Path path;
        bool operator==(const UnsupportedFileType&) const = default;
    };
    struct InsufficientSpace {
        std::int64_t needed, available;
        bool operator==(const InsufficientSpace&) const = default;
    };
    struct SourceNotRemoved {
        Path path;
        std::string reason;
        bool operator==(const SourceNotRemoved&) const = default;
    };
    struct CleanupFailed {
        Path path;
        std::string reason;
        bool operator==(const CleanupFailed&) const = default;
    };
    struct CannotReplace {
        std::string name, reason;
        bool operator==(const CannotReplace&) const = default;
    };
    // A step that only a record of it lets a later run undo was not taken: the record of hidden
    // items could not be written in `records` (`code`).
    struct Unrecorded {
        Path path;
        std::string records;
        std::int32_t code = 0;
        bool operator==(const Unrecorded&) const = default;
    };
    struct CannotMerge {
        std::string name, reason;
        bool operator==(const CannotMerge&) const = default;
    };
    // A failed system call; the action picks the sentence that describes it.
    struct System {
        std::int32_t code;
        SystemAction action;
        Path path;
        bool operator==(const System&) const = default;
    };
    struct RenameLeftAtTemporaryName {
        std::int32_t code;
        Path path;
        std::string temporaryName;
        bool operator==(const RenameLeftAtTemporaryName&) const = default;
    };
    // A volume's driver refused a call with `code` for a reason of its own: the FUSE drivers of
    // FAT, exFAT and NTFS answer EPERM where the user's permissions are not at stake.
    struct DriverRefused {
        std::int32_t code;
        SystemAction action;
        Path path;
        bool operator==(const DriverRefused&) const = default;
    };
    // A rename to `name` that the volume's driver refused after taking the item's old entry away:
    // the item is under neither name.
    struct LostInRename {
        Path path;
        std::string name;
        bool operator==(const LostInRename&) const = default;
    };
    struct ChangedSinceComparison {
        Path path;
        bool operator==(const ChangedSinceComparison&) const = default;
    };
    // The source's size or times moved while its data was read: the copy matches no state of it.
    struct ChangedWhileCopying {
        Path path;
        bool operator==(const ChangedWhileCopying&) const = default;
    };
    // A move kept its source because flushing the copy to disk failed with `code`, or (0) because
    // the copy, read back, was not what its source holds.
    struct CopyNotConfirmed {
        Path path;
        std::int32_t code;
        bool operator==(const CopyNotConfirmed&) const = default;
    };

    // An item copied without some of its extended attributes. `refused`: the destination holds
    // such attributes but refused these, and a move kept the original (`moving`); otherwise the
    // volume holds none of their kind, and `volume` names it ("FAT"; empty when unknown).
    struct AttributesNotKept {
        Path path;
        std::vector<std::string> names;
        bool refused = false;
        bool moving = false;
        std::string volume = {};
        bool operator==(const AttributesNotKept&) const = default;
    };

    // A folder whose copy the destination refused its mode with the error `code` (a volume that
    // holds modes, else nothing is said): it kept the mode `kept` in place of its original's
    // `mode`, and a move kept the original (`moving`).
    struct ModeNotKept {
        Path path;
        std::uint32_t mode = 0;
        std::uint32_t kept = 0;
        std::int32_t code = 0;
        bool moving = false;
        bool operator==(const ModeNotKept&) const = default;
    };

    // A folder that holds itself, or a folder above it, through a mount: its copy was made
    // without what it holds, which would never end.
    struct FileSystemLoop {
        Path path;
        bool operator==(const FileSystemLoop&) const = default;
    };

    // The destination volume cannot hold the item as it is; `volume` names its kind ("FAT").
    struct VolumeCannotHold {
        std::string name = {};
        std::string volume = {};
        VolumeLimit limit = VolumeLimit::character;
        std::string character = {};  // for VolumeLimit::character
        std::int64_t size = 0;
        std::int64_t largest = 0;  // the longest name or the largest file
        bool operator==(const VolumeCannotHold&) const = default;
    };

    using Case = std::variant<DestinationInsideSource, AlreadyInDestination, DestinationNotFolder, ItemMissing,
                              ItemExists, InvalidName, UnsupportedFileType, InsufficientSpace, SourceNotRemoved,
                              CleanupFailed, CannotReplace, CannotMerge, System, RenameLeftAtTemporaryName,
                              DriverRefused, LostInRename, ChangedSinceComparison, ChangedWhileCopying,
                              CopyNotConfirmed, AttributesNotKept, ModeNotKept, FileSystemLoop, VolumeCannotHold,
                              Unrecorded>;

    explicit FileOperationError(Case value) : value_(std::move(value)) {}

    static FileOperationError destinationInsideSource(Path source, Path destination) {
        return FileOperationError(DestinationInsideSource{std::move(source), std::move(destination)});
    }
    static FileOperationError alreadyInDestination(std::string name) {
        return FileOperationError(AlreadyInDestination{std::move(name)});
    }
    static FileOperationError destinationNotFolder(Path path) {
        return FileOperationError(DestinationNotFolder{std::move(path)});
    }
    static FileOperationError itemMissing(Path path) { return FileOperationError(ItemMissing{std::move(path)}); }
    static FileOperationError itemExists(std::string name) { return FileOperationError(ItemExists{std::move(name)}); }
    static FileOperationError invalidName(std::string name, std::string reason) {
        return FileOperationError(InvalidName{std::move(name), std::move(reason)});
    }
    static FileOperationError unsupportedFileType(Path path) {
        return FileOperationError(UnsupportedFileType{std::move(path)});
    }
    static FileOperationError insufficientSpace(std::int64_t needed, std::int64_t available) {
        return FileOperationError(InsufficientSpace{needed, available});
    }
    static FileOperationError sourceNotRemoved(Path path, std::string reason) {
        return FileOperationError(SourceNotRemoved{std::move(path), std::move(reason)});
    }
    static FileOperationError cleanupFailed(Path path, std::string reason) {
        return FileOperationError(CleanupFailed{std::move(path), std::move(reason)});
    }
    static FileOperationError cannotReplace(std::string name, std::string reason) {
        return FileOperationError(CannotReplace{std::move(name), std::move(reason)});
    }
    static FileOperationError unrecorded(Path path, std::string records, std::int32_t code) {
        return FileOperationError(Unrecorded{std::move(path), std::move(records), code});
    }
    static FileOperationError cannotMerge(std::string name, std::string reason) {
        return FileOperationError(CannotMerge{std::move(name), std::move(reason)});
    }
    static FileOperationError system(std::int32_t code, SystemAction action, Path path) {
        return FileOperationError(System{code, action, std::move(path)});
    }
    static FileOperationError renameLeftAtTemporaryName(std::int32_t code, Path path, std::string temporaryName) {
        return FileOperationError(RenameLeftAtTemporaryName{code, std::move(path), std::move(temporaryName)});
    }
    static FileOperationError driverRefused(std::int32_t code, SystemAction action, Path path) {
        return FileOperationError(DriverRefused{code, action, std::move(path)});
    }
    static FileOperationError lostInRename(Path path, std::string name) {
        return FileOperationError(LostInRename{std::move(path), std::move(name)});
    }
    static FileOperationError changedSinceComparison(Path path) {
        return FileOperationError(ChangedSinceComparison{std::move(path)});
    }
    static FileOperationError changedWhileCopying(Path path) {
        return FileOperationError(ChangedWhileCopying{std::move(path)});
    }
    static FileOperationError copyNotConfirmed(Path path, std::int32_t code) {
        return FileOperationError(CopyNotConfirmed{std::move(path), code});
    }

    static FileOperationError attributesNotKept(AttributesNotKept what) { return FileOperationError(std::move(what)); }
    static FileOperationError modeNotKept(ModeNotKept what) { return FileOperationError(std::move(what)); }
    static FileOperationError fileSystemLoop(Path path) { return FileOperationError(FileSystemLoop{std::move(path)}); }
    static FileOperationError volumeCannotHold(VolumeCannotHold refusal) { return FileOperationError(std::move(refusal)); }

    const Case& value() const { return value_; }
    template <typename C>
    const C* as() const {
        return std::get_if<C>(&value_);
    }

    std::string message() const override;
    // Only the cases that carry a system error number can mean a refusal.
    bool isPermissionDenied() const override;

    bool operator==(const FileOperationError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}  // namespace varomel
