#pragma once

#include "core/operations/UndoChange.h"

#include <string>
#include <vector>

namespace varomel {

// The changes of one command, in the order made, named by the command's verb as the user sees
// it ("Copy"); one entry of the undo history.
struct UndoRecord {
    std::string name;
    std::vector<UndoChange> changes;

    bool isEmpty() const { return changes.empty(); }
    bool operator==(const UndoRecord&) const = default;
};

}  // namespace varomel
