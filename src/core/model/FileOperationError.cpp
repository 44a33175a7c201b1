/*
 * Turns a stored file operation failure into a sentence for the user, and tells whether it was a
 * denial of permission. message() visits the variant with Describe, whose overload for the stored
 * case formats that case's fields. The two cases that carry a SystemAction go on to
 * systemSentence, which picks the wording by action, so both read alike up to the reason. No text
 * is stored, so a case's fields must hold whatever its sentence needs.
 */
#include "core/model/FileOperationError.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <cstdio>

namespace varomel {

namespace {

// Shortens a path to its last component for use in a sentence: /home/a/b.txt becomes b.txt.
std::string nameOf(const Path& path) { return lastPathComponent(path.native()); }

// The reason stands before the sentence's own full stop, so it has to be a phrase without one,
// such as "the volume’s driver refused it".
std::string systemSentence(SystemAction action, const std::string& name, const std::string& reason) {
    switch (action) {
        case SystemAction::rename: return L("Couldn’t rename “%@”: %@.", name, reason);
        case SystemAction::copy: return L("Couldn’t copy “%@”: %@.", name, reason);
        case SystemAction::move: return L("Couldn’t move “%@”: %@.", name, reason);
        case SystemAction::read: return L("Couldn’t read “%@”: %@.", name, reason);
        case SystemAction::save: return L("Couldn’t save “%@”: %@.", name, reason);
        case SystemAction::create: return L("Couldn’t create “%@”: %@.", name, reason);
        case SystemAction::createFile: return L("Couldn’t create the file “%@”: %@.", name, reason);
        case SystemAction::createFolder: return L("Couldn’t create the folder “%@”: %@.", name, reason);
        case SystemAction::createFolderFor: return L("Couldn’t create the folder for “%@”: %@.", name, reason);
        case SystemAction::createArchive: return L("Couldn’t create the archive “%@”: %@.", name, reason);
        case SystemAction::createLink: return L("Couldn’t create the link “%@”: %@.", name, reason);
        case SystemAction::copyLink: return L("Couldn’t copy the link “%@”: %@.", name, reason);
        case SystemAction::copyAttributesOf: return L("Couldn’t copy the attributes of “%@”: %@.", name, reason);
        case SystemAction::moveExtractedItem: return L("Couldn’t move the extracted item “%@”: %@.", name, reason);
        case SystemAction::writeInto: return L("Couldn’t write into “%@”: %@.", name, reason);
        case SystemAction::openFolder: return L("Couldn’t open the folder “%@”: %@.", name, reason);
        // Leaves the switch for the general sentence below, as would a value with no case here: a
        // new action works without a sentence of its own, but reads vaguely.
        case SystemAction::other: break;
    }
    return L("The operation on “%@” couldn’t be completed: %@.", name, reason);
}

// std::visit needs an overload for each alternative of FileOperationError::Case, so a new case
// does not compile until it has one here. The choice goes by type, so the order of the overloads
// is free.
struct Describe {
    // The source appears by name alone, the destination as its whole path, which tells which
    // subfolder it was.
    std::string operator()(const FileOperationError::DestinationInsideSource& c) const {
        return L("“%@” can’t be copied or moved into itself or one of its own subfolders (%@).", nameOf(c.source),
                 c.destination);
    }
    std::string operator()(const FileOperationError::AlreadyInDestination& c) const {
        return L("“%@” is already in the destination folder.", c.name);
    }
    std::string operator()(const FileOperationError::DestinationNotFolder& c) const {
        return L("The destination “%@” is not an existing folder.", c.path);
    }
    std::string operator()(const FileOperationError::ItemMissing& c) const {
        return L("“%@” no longer exists. It may have been moved or deleted by another application.", nameOf(c.path));
    }
    std::string operator()(const FileOperationError::ItemExists& c) const {
        return L("An item named “%@” already exists.", c.name);
    }
    std::string operator()(const FileOperationError::InvalidName& c) const {
        // Typed, a name may run past what any line holds: its middle gives way.
        return L("“%@” can’t be used as a name: %@", DisplayText::shortenedName(c.name), c.reason);
    }
    std::string operator()(const FileOperationError::UnsupportedFileType& c) const {
        return L("“%@” is a special file (device, socket or pipe) and was not copied.", nameOf(c.path));
    }
    // Both figures are plain byte counts, the needed one first.
    std::string operator()(const FileOperationError::InsufficientSpace& c) const {
        return L("Not enough free space on the destination volume: %@ needed, %@ available.",
                 DisplayText::byteCount(c.needed), DisplayText::byteCount(c.available));
    }
    // The reason is ready text from whoever made the error and ends the sentence with no full stop
    // added. CleanupFailed, CannotReplace, CannotMerge and InvalidName do the same; the cases that
    // hold a code look its text up here instead.
    std::string operator()(const FileOperationError::SourceNotRemoved& c) const {
        return L("“%@” was copied, but the original could not be removed: %@", nameOf(c.path), c.reason);
    }
    std::string operator()(const FileOperationError::CleanupFailed& c) const {
        return L("The incomplete copy “%@” could not be removed: %@", nameOf(c.path), c.reason);
    }
    std::string operator()(const FileOperationError::CannotReplace& c) const {
        return L("“%@” was not replaced: %@", c.name, c.reason);
    }
    // The item goes by its name, but the place for the record is shown just as it was given.
    std::string operator()(const FileOperationError::Unrecorded& c) const {
        return L("“%@” was left as it was: a note of the hidden steps this takes can’t be written in “%@” (%@), and without one nothing is hidden.",
                 nameOf(c.path), c.records, systemErrorText(c.code));
    }
    std::string operator()(const FileOperationError::CannotMerge& c) const {
        return L("“%@” was not merged: %@", c.name, c.reason);
    }
    // The case holds only the error number; its text is looked up when the message is asked for.
    std::string operator()(const FileOperationError::System& c) const {
        return systemSentence(c.action, nameOf(c.path), systemErrorText(c.code));
    }
    // The temporary name comes first because the sentence mentions it first; swapped, the two
    // would tell the user the wrong current name.
    std::string operator()(const FileOperationError::RenameLeftAtTemporaryName& c) const {
        return L("Couldn’t rename (the item is now named %@) “%@”: %@.", c.temporaryName, nameOf(c.path),
                 systemErrorText(c.code));
    }
    // The code stays out of the sentence: the system's text for EPERM would speak of permissions,
    // which are not the cause. A fixed reason takes its place.
    std::string operator()(const FileOperationError::DriverRefused& c) const {
        return systemSentence(c.action, nameOf(c.path), L("the volume’s driver refused it"));
    }
    // The path supplies the old name, and `name` is the new one that was refused.
    std::string operator()(const FileOperationError::LostInRename& c) const {
        return L("“%@” was not renamed to “%@”, and it is gone: the volume’s driver took its old name away when it refused the new one.",
                 nameOf(c.path), c.name);
    }
    std::string operator()(const FileOperationError::ChangedSinceComparison& c) const {
        return L("“%@” changed after the folders were compared, so it was left alone. Compare again to include it.",
                 nameOf(c.path));
    }
    std::string operator()(const FileOperationError::ChangedWhileCopying& c) const {
        return L("“%@” changed while it was being copied, so its copy was removed.", nameOf(c.path));
    }
    std::string operator()(const FileOperationError::CopyNotConfirmed& c) const {
        // Zero means the copy read back differently, so there is no system error to quote. It has
        // to be handled before the code is turned into text below.
        if (c.code == 0)
            return L("“%@” was copied, but the original was kept because the copy reads back otherwise than the "
                     "original: the destination volume damaged it.",
                     nameOf(c.path));
        return L("“%@” was copied, but the original was kept because the copy could not be confirmed on disk (%@).",
                 nameOf(c.path), systemErrorText(c.code));
    }
    std::string operator()(const FileOperationError::AttributesNotKept& c) const {
        std::string names;
        // Puts a comma between names but none before the first: user.a and user.b give "user.a,
        // user.b".
        for (const auto& name : c.names) names += (names.empty() ? "" : ", ") + name;
        // `moving` counts only together with `refused`. This test has to precede the next one,
        // which would otherwise report a kept original as a finished copy.
        if (c.refused && c.moving)
            return L("“%@” was left in place: the destination did not take its extended attributes (%@).",
                     nameOf(c.path), names);
        if (c.refused)
            return L("“%@” was copied without its extended attributes (%@): the destination did not take them.",
                     nameOf(c.path), names);
        // The kind is a proper name ("FAT"), the same in every language.
        if (!c.volume.empty())
            return L("“%@” is in its destination without its extended attributes (%@): %@ volumes cannot hold them.",
                     nameOf(c.path), names, c.volume);
        // Reached when nothing was refused and the volume's kind is unknown, so the sentence names
        // no kind.
        return L("“%@” is in its destination without its extended attributes (%@): the destination volume cannot hold them.",
                 nameOf(c.path), names);
    }
    std::string operator()(const FileOperationError::ModeNotKept& c) const {
        // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
        // type: 0100644 gives "0644" and 01777 gives "1777". The mask leaves at most four octal
        // digits, which fit easily in the buffer.
        const auto octal = [](std::uint32_t mode) {
            char text[16];
            std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
            return std::string(text);
        };
        // The original is still in place, so only the refused mode and the error are told; `kept`
        // is not used.
        if (c.moving)
            return L("“%@” was left in place: the destination did not take its mode %@ (%@).", nameOf(c.path),
                     octal(c.mode), systemErrorText(c.code));
        // The mode the copy has comes before the one it should have had: `kept` 0700 and `mode`
        // 0755 read as "the mode 0700 in place of its original’s 0755".
        return L("“%@” has the mode %@ in place of its original’s %@: the destination did not take it (%@).",
                 nameOf(c.path), octal(c.kept), octal(c.mode), systemErrorText(c.code));
    }
    std::string operator()(const FileOperationError::FileSystemLoop& c) const {
        return L("“%@” holds itself through a mount (a file system loop): what it holds was not copied.",
                 nameOf(c.path));
    }
    // The volume's kind is passed once for each time the sentence names it, so the number of
    // arguments differs between limits. `character`, `size` and `largest` are read only where a
    // sentence shows them.
    std::string operator()(const FileOperationError::VolumeCannotHold& c) const {
        // The kind is a proper name ("FAT"), the same in every language.
        switch (c.limit) {
        case VolumeLimit::character:
            return L("“%@” can’t be put on this %@ volume: %@ volumes can’t hold “%@” in a name.", c.name, c.volume,
                     c.volume, c.character);
        case VolumeLimit::trailingDotOrSpace:
            return L("“%@” can’t be put on this %@ volume: %@ volumes can’t hold a name that ends in a dot or a space.",
                     c.name, c.volume, c.volume);
        case VolumeLimit::notText:
            return L("“%@” can’t be put on this %@ volume: its name is not valid UTF-8 text, and %@ volumes keep names as text.",
                     c.name, c.volume, c.volume);
        // Counts UTF-16 units, while the next limit counts bytes: "é" as a single code point is
        // one unit but two bytes in UTF-8. The two cannot share a sentence.
        case VolumeLimit::nameTooLong:
            return L("“%@” can’t be put on this %@ volume: the name is longer than the %lld characters it can hold.",
                     c.name, c.volume, c.largest);
        case VolumeLimit::nameTooLongBytes:
            return L("“%@” can’t be put on this %@ volume: the name is longer than the %lld bytes it can hold.", c.name,
                     c.volume, c.largest);
        case VolumeLimit::fileTooLarge:
            // Only FAT limits the size of a file, to one byte under 4 GiB: a rounded figure of that
            // limit would read the same as the size of the file refused.
            return L("“%@” can’t be put on this %@ volume: it is %@, and a file on a %@ volume must be smaller than 4 GiB.",
                     c.name, c.volume, DisplayText::byteCount(c.size), c.volume);
        // The 2 GiB is part of the text, so `largest` is not read here.
        case VolumeLimit::fileTooLargeForDriver:
            return L("“%@” can’t be put on this %@ volume: it is %@, and the driver this volume is mounted with can’t hold a file larger than 2 GiB.",
                     c.name, c.volume, DisplayText::byteCount(c.size));
        case VolumeLimit::notAscii:
            return L("“%@” can’t be put on this %@ volume: the driver it is mounted with can’t hold names with characters outside ASCII (accents, other scripts, emoji).",
                     c.name, c.volume);
        // The folder is already on the volume, so the sentence speaks of renaming or moving it,
        // not of putting it there.
        case VolumeLimit::folderRename:
            return L("“%@” can’t be renamed or moved within this %@ volume: its driver loses what a folder holds when the folder is renamed, so it was left as it is.",
                     c.name, c.volume);
        case VolumeLimit::link:
            return L("“%@” is a symbolic link, which this %@ volume can’t hold, so it was left out.", c.name, c.volume);
        }
        // Reached only by a value outside the enumerators, since each of them returns above.
        return {};
    }
};

}  // namespace

// Formats the sentence afresh at each call, so an error made before a change of interface language
// still reads in the new one.
std::string FileOperationError::message() const { return std::visit(Describe{}, value_); }

// as() gives null unless that case is the stored one, so at most one test applies. DriverRefused
// holds a code too but answers false, because its EPERM does not mean that the user lacks a
// permission.
bool FileOperationError::isPermissionDenied() const {
    if (auto* s = as<System>()) return isPermissionDeniedCode(s->code);
    if (auto* r = as<RenameLeftAtTemporaryName>()) return isPermissionDeniedCode(r->code);
    if (auto* c = as<CopyNotConfirmed>()) return isPermissionDeniedCode(c->code);
    return false;
}

}  // namespace varomel
