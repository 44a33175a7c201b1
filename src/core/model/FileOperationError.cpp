#include "core/model/FileOperationError.h"

#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"

namespace varomel {

namespace {

std::string nameOf(const Path& path) { return lastPathComponent(path.native()); }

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
        case SystemAction::other: break;
    }
    return L("The operation on “%@” couldn’t be completed: %@.", name, reason);
}

struct Describe {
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
        return L("“%@” can’t be used as a name: %@", c.name, c.reason);
    }
    std::string operator()(const FileOperationError::UnsupportedFileType& c) const {
        return L("“%@” is a special file (device, socket or pipe) and was not copied.", nameOf(c.path));
    }
    std::string operator()(const FileOperationError::InsufficientSpace& c) const {
        return L("Not enough free space on the destination volume: %@ needed, %@ available.",
                 DisplayText::byteCount(c.needed), DisplayText::byteCount(c.available));
    }
    std::string operator()(const FileOperationError::SourceNotRemoved& c) const {
        return L("“%@” was copied, but the original could not be removed: %@", nameOf(c.path), c.reason);
    }
    std::string operator()(const FileOperationError::CleanupFailed& c) const {
        return L("The incomplete copy “%@” could not be removed: %@", nameOf(c.path), c.reason);
    }
    std::string operator()(const FileOperationError::CannotReplace& c) const {
        return L("“%@” was not replaced: %@", c.name, c.reason);
    }
    std::string operator()(const FileOperationError::CannotMerge& c) const {
        return L("“%@” was not merged: %@", c.name, c.reason);
    }
    std::string operator()(const FileOperationError::System& c) const {
        return systemSentence(c.action, nameOf(c.path), systemErrorText(c.code));
    }
    std::string operator()(const FileOperationError::RenameLeftAtTemporaryName& c) const {
        return L("Couldn’t rename (the item is now named %@) “%@”: %@.", c.temporaryName, nameOf(c.path),
                 systemErrorText(c.code));
    }
    std::string operator()(const FileOperationError::ChangedSinceComparison& c) const {
        return L("“%@” changed after the folders were compared, so it was left alone. Compare again to include it.",
                 nameOf(c.path));
    }
    std::string operator()(const FileOperationError::ChangedWhileCopying& c) const {
        return L("“%@” changed while it was being copied, so its copy was removed.", nameOf(c.path));
    }
    std::string operator()(const FileOperationError::CopyNotConfirmed& c) const {
        return L("“%@” was copied, but the original was kept because the copy could not be confirmed on disk (%@).",
                 nameOf(c.path), systemErrorText(c.code));
    }
};

}  // namespace

std::string FileOperationError::message() const { return std::visit(Describe{}, value_); }

bool FileOperationError::isPermissionDenied() const {
    if (auto* s = as<System>()) return isPermissionDeniedCode(s->code);
    if (auto* r = as<RenameLeftAtTemporaryName>()) return isPermissionDeniedCode(r->code);
    if (auto* c = as<CopyNotConfirmed>()) return isPermissionDeniedCode(c->code);
    return false;
}

}  // namespace varomel
