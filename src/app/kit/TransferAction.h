#pragma once

#include "core/operations/TransferOrder.h"

#include <string>

namespace varomel::app::Transfers {

// "Copy", "Move" or "Rename", in the interface's language.
std::string verb(TransferAction action);

}  // namespace varomel::app::Transfers
