#pragma once

#include "core/model/FileIdentity.h"
#include "core/model/Path.h"
#include "core/operations/ConflictChoice.h"
#include "core/operations/UndoChange.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varomel {

// What a copy or move is to the user. A rename is carried out as a move, but the user gave a new
// name, so its titles, questions, report and undo entry speak of renaming.
enum class TransferAction { copy, move, rename };

// A copy, move or rename, resolved: the items, the folder they go into and their new names, as
// the engine that carries it out takes them. Every field has a default, so callers name only the
// ones they set.
struct TransferOrder {
    TransferAction action = TransferAction::copy;
    std::vector<Path> sources = {};
    // The folder the sources go into.
    Path destination = {};
    // Folders of the sources and the destination as the user saw them listed, by path: a folder
    // found to be another one when the work opens it (another account may have put a link to its
    // own in its place) is not worked in, as if gone.
    std::map<Path, FileIdentity> folders = {};
    // New names of sources in the destination; a source not named keeps its own.
    std::map<Path, std::string> names = {};
    // An answer for every conflict, given without asking; none: each conflict is put to the user.
    std::optional<ConflictChoice> conflictPolicy = {};
    // Two folders of the same name that can be merged are merged without asking.
    bool mergeFolders = false;
    // The undo entry's name; none: the action's verb.
    std::optional<std::string> undoName = {};
    // Goes ahead of the engine's undo changes in its report, so one Undo takes back both.
    std::vector<UndoChange> undoBefore = {};

    bool operator==(const TransferOrder&) const = default;
};

}  // namespace varomel
