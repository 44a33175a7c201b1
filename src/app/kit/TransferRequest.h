#pragma once

#include "core/operations/ConflictChoice.h"

#include <optional>
#include <string>

namespace varomel::app {

// What the copy and move dialog was answered with.
struct TransferRequest {
    // The destination as typed, not yet interpreted (a folder, a new name or a mask).
    std::string destination;
    // None: each conflict is put to the user.
    std::optional<ConflictChoice> conflictPolicy;
    bool mergeFolders = false;

    bool operator==(const TransferRequest&) const = default;
};

}  // namespace varomel::app
