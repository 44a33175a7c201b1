#pragma once

#include "core/operations/ItemFailure.h"
#include "core/operations/TransferredItem.h"
#include "core/operations/UndoChange.h"

#include <optional>
#include <string>
#include <vector>

namespace varomel {

// What one operation did, returned once when it ends.
struct OperationReport {
    std::vector<TransferredItem> completed;
    std::vector<Path> skipped;
    std::vector<ItemFailure> failures;
    bool cancelled = false;
    std::optional<std::string> abortReason;
    std::vector<UndoChange> undoChanges;

    // Skipped items are the user's choice and do not spoil success; an empty report succeeds.
    bool isCompleteSuccess() const { return failures.empty() && !cancelled && !abortReason; }
};

}  // namespace varomel
