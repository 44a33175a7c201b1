#pragma once

#include "core/operations/ItemFailure.h"
#include "core/operations/UndoRecord.h"

#include <vector>

namespace varomel {

// The result of undoing a record: `inverse` redoes exactly what was taken back; `problems` has
// one entry for each change that was left alone.
struct UndoOutcome {
    UndoRecord inverse;
    std::vector<ItemFailure> problems;

    bool isComplete() const { return problems.empty(); }
};

}  // namespace varomel
