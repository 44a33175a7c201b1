/*
 * Decides what a typed destination means by asking the disk in a fixed order: the whole text as a
 * folder, then its last component as a mask, then as a new name. Each reading that cannot hold
 * throws, so the folder in a returned target was there when checked.
 */
#include "core/operations/TransferTargetResolver.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/operations/RenameMask.h"
#include "core/paths/PathTools.h"

namespace varomel::TransferTargetResolver {
namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

TransferTarget resolve(const std::string& text, const Path& base, std::size_t sourceCount,
                       const std::optional<Path>& home) {
    auto expanded = PathTools::expandUserPath(text, base, home);
    if (!expanded) throw FileOperationError::invalidName(text, L("enter a destination."));
    // Read from the typed text, because expansion returns a path whose trailing "/" is already
    // gone.
    const bool endsWithSlash = [&] {
        auto t = trimmed(text);
        return !t.empty() && t.back() == '/';
    }();
    Path url = *expanded;
    if (PathTools::isDirectory(url)) return TransferTarget::into(url);
    while (!url.has_filename() && url.has_relative_path()) url = url.parent_path();

    const std::string last = url.filename().native();
    const Path parent = url.parent_path();
    if (RenameMask::isMask(last)) {
        if (endsWithSlash) throw FileOperationError::destinationNotFolder(url);
        if (!PathTools::isDirectory(parent)) throw FileOperationError::destinationNotFolder(parent);
        return TransferTarget::masked(parent, last);
    }
    // A text that names no folder is a new name, and a new name fits one item only.
    if (endsWithSlash || sourceCount >= 2) throw FileOperationError::destinationNotFolder(url);
    if (!PathTools::isDirectory(parent)) throw FileOperationError::destinationNotFolder(parent);
    ItemActions::validateName(last);
    // With "/a" a folder and "/a/new" not one, a single source typed as "/a/new" arrives here as
    // folder "/a" and name "new".
    return TransferTarget::renamed(parent, last);
}

}  // namespace varomel::TransferTargetResolver
