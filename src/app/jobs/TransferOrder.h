#pragma once

#include "app/kit/TransferAction.h"
#include "core/model/Path.h"
#include "core/operations/ConflictChoice.h"
#include "core/operations/UndoChange.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

// A copy, move or rename that the operation runner is to carry out through the transfer engine.
// Every field has a default, so callers name only the ones they set.
struct TransferOrder {
    TransferAction action = TransferAction::copy;
    std::vector<Path> sources = {};
    Path destination = {};
    // New names of sources in the destination; a source not named keeps its own.
    std::map<Path, std::string> names = {};
    // None: each conflict is put to the user.
    std::optional<ConflictChoice> conflictPolicy = {};
    bool mergeFolders = false;
    // The undo entry's name; none: the action's verb.
    std::optional<std::string> undoName = {};
    // Goes ahead of the engine's undo changes in the one entry, so one Undo takes back both.
    std::vector<UndoChange> undoBefore = {};
};

}  // namespace varomel::app
