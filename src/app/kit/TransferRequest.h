#pragma once

#include "core/operations/ConflictChoice.h"

#include <optional>
#include <string>

namespace varomel::app {

// The copy and move dialog's answer: what the user typed and chose, before anything is made of
// it. The caller reads the destination against the items and their folder, and only then has a
// `TransferOrder`.
struct TransferRequest {
    // The destination as typed, not yet interpreted: a folder, a new name for one item or a mask.
    std::string destination;
    // An answer for every conflict, given without asking; none: each conflict is put to the user.
    std::optional<ConflictChoice> conflictPolicy = {};
    // Two folders of the same name that can be merged are merged without asking.
    bool mergeFolders = false;
    // The user chose the policy and the merge box in the dialog, so the next dialog opens on
    // them; an answerer's answers are never kept.
    bool remember = false;

    bool operator==(const TransferRequest&) const = default;
};

}  // namespace varomel::app
