#pragma once

#include "core/operations/ConflictChoice.h"

namespace varomel {

// The user's answer to one conflict; `applyToRemaining` settles the operation's later conflicts
// the same way without asking again.
struct ConflictDecision {
    ConflictDecision(ConflictChoice choice, bool applyToRemaining = false)
        : choice(choice), applyToRemaining(applyToRemaining) {}

    ConflictChoice choice;
    bool applyToRemaining;

    bool operator==(const ConflictDecision&) const = default;
};

}  // namespace varomel
