/*
 * Looks up an action's verb through `L`; `rename` leaves the switch, so every path ends in a
 * return.
 */
#include "app/kit/TransferAction.h"

#include "core/localization/L10n.h"

namespace varomel::app::Transfers {

std::string verb(TransferAction action) {
    switch (action) {
    case TransferAction::copy: return L("Copy");
    case TransferAction::move: return L("Move");
    case TransferAction::rename: break;
    }
    return L("Rename");
}

}  // namespace varomel::app::Transfers
