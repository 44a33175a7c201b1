/*
 * Words a refused or failed move to the Trash for the user, one sentence per kind, naming the item
 * by the last component of its path.
 */
#include "core/platform/TrashError.h"

#include "core/localization/L10n.h"

namespace varomel {

std::string TrashError::message() const {
    std::string name = lastPathComponent(path_.native());
    if (kind_ == Kind::noTrashFolder)
        return L("“%@” can’t be moved to the Trash because its volume has no usable Trash folder. It was left where it is.",
                 name);
    if (kind_ == Kind::readOnlyVolume)
        return L("“%@” can’t be moved to the Trash because its volume is read-only. It was left where it is.", name);
    if (kind_ == Kind::alreadyInTrash)
        return L("“%@” is already in the Trash. Put it back first to move it elsewhere; it was left where it is.", name);
    // Only Kind::failed gets here, the one kind made with a system error number; the others carry
    // 0.
    return L("Couldn’t move “%@” to the Trash: %@.", name, systemErrorText(code_));
}

// A read-only volume or missing Trash folder therefore never counts as denied permission.
bool TrashError::isPermissionDenied() const { return kind_ == Kind::failed && isPermissionDeniedCode(code_); }

}  // namespace varomel
