#pragma once

#include "core/operations/ItemFailure.h"
#include "core/operations/UndoRecord.h"

#include <vector>

namespace varomel {

// The result of undoing a record: `inverse` redoes exactly what was taken back; `problems` has
// one entry for each change that was left alone; `remaining` holds, in the record's order, the
// changes left alone only because the Trash refused their items or a cancellation came first,
// which a later attempt may still take back (the items are where the operation left them).
struct UndoOutcome {
    UndoRecord inverse;
    std::vector<ItemFailure> problems;
    UndoRecord remaining = {};

    bool isComplete() const { return problems.empty(); }
};

}  // namespace varomel
