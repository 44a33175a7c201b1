#include "core/operations/FileUndo.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/model/Uuid.h"
#include "core/operations/FileUndoError.h"
#include "core/operations/TransferEngine.h"
#include "core/paths/DisplayText.h"
#include "core/paths/PathTools.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/Trash.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <unordered_set>

namespace varomel::FileUndo {

TrashFunction systemTrash = [](const Path& item) -> std::optional<Path> { return Trash::trashItem(item); };

std::string NotMovedBackError::message() const {
    if (abortReason_) return L("“%@” was not moved back: %@", name_, *abortReason_);
    return L("“%@” was not moved back and is still at %@.", name_, DisplayText::displayPath(stillAt_.native()));
}

namespace {

std::string nameOf(const Path& url) { return lastPathComponent(url.native()); }

struct Undo {
    const TrashFunction& trash;
    UndoOutcome outcome;

    template <typename E>
    void problem(const Path& item, E error) {
        outcome.problems.emplace_back(item, std::move(error));
    }

    // Is the item still what the operation left? A change recorded without a stamp is taken on
    // trust, as long as the item is there.
    bool checkUnchanged(const Path& url, const std::optional<ItemStamp>& recorded) {
        auto now = ItemStamp::of(url);
        if (!now) {
            problem(url, FileUndoError::missing(nameOf(url)));
            return false;
        }
        if (recorded && !recorded->matches(now)) {
            problem(url, FileUndoError::changedSince(nameOf(url)));
            return false;
        }
        return true;
    }

    bool placeIsFree(const Path& current, const Path& oldPlace) {
        if (!PathTools::itemExists(oldPlace)) return true;
        problem(current, FileUndoError::placeTaken(nameOf(oldPlace)));
        return false;
    }

    // Puts an item back at its old place, never replacing anything there.
    bool moveBack(const Path& current, const Path& oldPlace) {
        if (!placeIsFree(current, oldPlace)) return false;
        std::error_code ec;
        std::filesystem::create_directories(oldPlace.parent_path(), ec);
        if (ec) {
            problem(current, FileOperationError::system(ec.value(), SystemAction::createFolderFor, oldPlace));
            return false;
        }
        int code = renameExclusive(current, oldPlace);
        if (code == 0) return true;
        if (code == EEXIST) {  // taken in the meantime
            problem(current, FileUndoError::placeTaken(nameOf(oldPlace)));
            return false;
        }
        if (code != EXDEV) {
            problem(current, FileOperationError::system(code, SystemAction::move, current));
            return false;
        }
        return moveAcrossVolumes(current, oldPlace);
    }

    // A one-item move of its own, out of reach of the undo's token and progress: a conflict
    // is skipped, a replaced item goes to the Trash.
    bool moveAcrossVolumes(const Path& current, const Path& oldPlace) {
        TransferEngine engine(TransferEngine::Kind::move, {current}, oldPlace.parent_path(),
                              std::make_shared<CancellationToken>());
        engine.targetNames[current] = nameOf(oldPlace);
        engine.conflictHandler = [](const NameConflict&) { return ConflictDecision(ConflictChoice::skip, false); };
        engine.replacedItemDisposer = systemTrash;
        OperationReport report = engine.run();
        const Path target = oldPlace.lexically_normal();
        bool arrived = std::any_of(report.completed.begin(), report.completed.end(),
                                   [&](const TransferredItem& item) { return item.destination.lexically_normal() == target; });
        outcome.problems.insert(outcome.problems.end(), report.failures.begin(), report.failures.end());
        if (arrived) return true;
        // Whatever stopped the transfer is the user's to know: an undo that did nothing must not
        // look like one that succeeded.
        if (report.failures.empty())
            problem(current, NotMovedBackError(nameOf(current), current, report.abortReason));
        return false;
    }

    void undoCreated(const UndoChange::Created& change) {
        if (!checkUnchanged(change.url, change.stamp)) return;
        try {
            auto inTrash = trash(change.url);
            outcome.inverse.changes.push_back(UndoChange::trashed(change.url, inTrash.value_or(change.url)));
        } catch (...) {
            outcome.problems.emplace_back(change.url, std::current_exception());
        }
    }

    void undoTrashed(const UndoChange::Trashed& change) {
        auto now = ItemStamp::of(change.inTrash);
        if (!now) {
            problem(change.original, FileUndoError::goneFromTrash(nameOf(change.original)));
            return;
        }
        // Another item may sit at the same place in the Trash (emptied and refilled meanwhile).
        if (change.stamp && !change.stamp->matches(now)) {
            problem(change.original, FileUndoError::changedSince(nameOf(change.original)));
            return;
        }
        if (!placeIsFree(change.inTrash, change.original)) return;
        try {
            Trash::putBack(change.inTrash, change.original);
        } catch (const FileOperationError& error) {
            auto* system = error.as<FileOperationError::System>();
            if (error.as<FileOperationError::ItemExists>()) {
                problem(change.inTrash, FileUndoError::placeTaken(nameOf(change.original)));
                return;
            }
            if (!system || system->code != EXDEV) {
                problem(change.inTrash, error);
                return;
            }
            if (!moveAcrossVolumes(change.inTrash, change.original)) return;
            Trash::forgetInfo(change.inTrash);
        } catch (...) {
            outcome.problems.emplace_back(change.inTrash, std::current_exception());
            return;
        }
        outcome.inverse.changes.push_back(UndoChange::created(change.original));
    }
};

// A record in which one item went to the place that another item of it came from (a swap, or
// names shifted along) must be undone through aside names, or the first move back would find
// its place taken. Names are bytes on Linux, so paths compare byte for byte.
bool needsStaging(const UndoRecord& record) {
    std::unordered_set<std::string> destinations;
    for (const auto& change : record.changes)
        if (auto* moved = std::get_if<UndoChange::Moved>(&change.value))
            destinations.insert(moved->to.lexically_normal().native());
    return std::any_of(record.changes.begin(), record.changes.end(), [&](const UndoChange& change) {
        auto* moved = std::get_if<UndoChange::Moved>(&change.value);
        return moved && destinations.count(moved->from.lexically_normal().native()) > 0;
    });
}

}  // namespace

UndoOutcome revert(const UndoRecord& record, const TrashFunction& trash, const CancellationToken& cancellation) {
    Undo undo{trash, UndoOutcome{UndoRecord{record.name, {}}, {}}};
    const bool staging = needsStaging(record);
    std::vector<std::pair<UndoChange::Moved, Path>> staged;

    for (auto it = record.changes.rbegin(); it != record.changes.rend(); ++it) {
        if (cancellation.isCancelled()) break;
        if (auto* created = std::get_if<UndoChange::Created>(&it->value)) {
            undo.undoCreated(*created);
        } else if (auto* trashed = std::get_if<UndoChange::Trashed>(&it->value)) {
            undo.undoTrashed(*trashed);
        } else if (auto* moved = std::get_if<UndoChange::Moved>(&it->value)) {
            if (!undo.checkUnchanged(moved->to, moved->stamp)) continue;
            // Only an item whose old place is still held waits at an aside name; the others go
            // straight back, last move first, so that an item moved twice in the record (renamed
            // aside to make room, say) retraces both moves instead of being found missing.
            if (!staging || !PathTools::itemExists(moved->from)) {
                if (undo.moveBack(moved->to, moved->from))
                    undo.outcome.inverse.changes.push_back(UndoChange::moved(moved->to, moved->from));
                continue;
            }
            Path aside = moved->to.parent_path() / (".varomel-undo-" + Uuid::random().string());
            int code = renameExclusive(moved->to, aside);
            if (code == 0)
                staged.emplace_back(*moved, aside);
            else
                undo.problem(moved->to, FileOperationError::system(code, SystemAction::move, moved->to));
        }
    }

    // Also after a cancellation: nothing may stay at an aside name.
    for (const auto& [moved, aside] : staged) {
        auto& problems = undo.outcome.problems;
        const std::size_t problemsBefore = problems.size();
        if (undo.moveBack(aside, moved.from)) {
            undo.outcome.inverse.changes.push_back(UndoChange::moved(moved.to, moved.from));
            continue;
        }
        int code = renameExclusive(aside, moved.to);
        if (code != 0) {
            undo.problem(aside, FileOperationError::system(code, SystemAction::move, aside));
            continue;
        }
        // Back where the operation left it: the problems must name that place, not an aside
        // name that no longer exists.
        for (std::size_t i = problemsBefore; i < problems.size(); ++i)
            if (problems[i].url == aside) problems[i].url = moved.to;
    }
    return std::move(undo.outcome);
}

}  // namespace varomel::FileUndo
