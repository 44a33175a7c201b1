/*
 * Words a refused undo step for the user: the kind picks the sentence and the stored name is
 * passed along to fill it.
 */
#include "core/operations/FileUndoError.h"

#include "core/localization/L10n.h"

namespace varomel {

std::string FileUndoError::message() const {
    switch (kind_) {
    case Kind::changedSince: return L("“%@” changed after the operation, so it was left as it is.", name_);
    case Kind::missing: return L("“%@” is no longer where the operation left it.", name_);
    case Kind::placeTaken: return L("Another item named “%@” is now in its old place, so it was left where it is.", name_);
    case Kind::goneFromTrash: return L("“%@” is no longer in the Trash (it may have been emptied).", name_);
    }
    // Reached only if kind_ holds none of the four enumerators.
    return {};
}

}  // namespace varomel
