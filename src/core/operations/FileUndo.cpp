#include "core/operations/FileUndo.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/model/Uuid.h"
#include "core/operations/FileUndoError.h"
#include "core/operations/ItemActions.h"
#include "core/operations/TransferEngine.h"
#include "core/paths/NameGenerator.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/Trash.h"
#include "core/platform/TrashError.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace varomel::FileUndo {

std::string NotMovedBackError::message() const {
    if (abortReason_) return L("“%@” was not moved back: %@", name_, *abortReason_);
    return L("“%@” was not moved back and is still at %@.", name_, DisplayText::displayPath(stillAt_.native()));
}

namespace {

std::string nameOf(const Path& url) { return lastPathComponent(url.native()); }

// One item that the record moved, perhaps in several steps: where it was before the operation,
// and where the operation left it.
struct Journey {
    Path from, to;
    std::optional<ItemStamp> stamp;  // of the item at `to`
    std::size_t changes = 0;         // the record's changes it stands for
};

bool sameItem(const std::optional<ItemStamp>& a, const std::optional<ItemStamp>& b) {
    return a && b && a->device == b->device && a->inode == b->inode;
}

// Names are bytes on Linux, so places compare byte for byte.
std::string placeKey(const Path& p) { return p.lexically_normal().native(); }

// Moves of one record (given last first) as journeys, last moved first. A move that takes an item
// on from where an earlier move of the record left it continues that item's journey (an item
// renamed aside to make room, say): it goes straight back to where it started. Two items whose
// moves only touch each other's places (a swap) stay two journeys.
std::vector<Journey> journeysOf(const std::vector<const UndoChange::Moved*>& lastFirst) {
    std::vector<Journey> journeys;
    std::vector<std::size_t> lastChange;  // per journey: the position of its latest move
    std::map<std::string, std::size_t> at;  // where a journey's item is after the moves so far
    std::size_t position = 0;
    for (auto it = lastFirst.rbegin(); it != lastFirst.rend(); ++it, ++position) {
        const UndoChange::Moved& moved = **it;
        auto found = at.find(placeKey(moved.from));
        if (found != at.end() && sameItem(journeys[found->second].stamp, moved.stamp)) {
            Journey& j = journeys[found->second];
            j.to = moved.to;
            j.stamp = moved.stamp;
            ++j.changes;
            lastChange[found->second] = position;
            const std::size_t index = found->second;
            at.erase(found);
            at[placeKey(moved.to)] = index;
            continue;
        }
        at[placeKey(moved.to)] = journeys.size();
        journeys.push_back({moved.from, moved.to, moved.stamp, 1});
        lastChange.push_back(position);
    }
    std::vector<std::size_t> order(journeys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lastChange[a] > lastChange[b]; });
    std::vector<Journey> out;
    for (std::size_t i : order) out.push_back(std::move(journeys[i]));
    return out;
}

// Whether one journey ends where another starts, so that going straight back one by one could
// find a place still held by an item that is about to leave it.
bool needsStaging(const std::vector<Journey>& journeys) {
    std::vector<std::string> ends;
    for (const Journey& j : journeys) ends.push_back(placeKey(j.to));
    std::sort(ends.begin(), ends.end());
    return std::any_of(journeys.begin(), journeys.end(), [&](const Journey& j) {
        return std::binary_search(ends.begin(), ends.end(), placeKey(j.from));
    });
}

struct Undo {
    const OperationContext& context;
    FileSystem& fs;
    UndoOutcome outcome;

    template <typename E>
    void problem(const Path& item, E error) {
        outcome.problems.emplace_back(item, std::move(error));
    }

    void done(std::size_t changes) {
        context.progress->update([&](OperationProgress& p) { p.completedItems += std::int64_t(changes); });
    }

    // Every step below acts from the item's open folder, reached one component at a time, so an
    // item deeper than a path can name is undone like any other.
    bool exists(const Path& url) {
        int code = 0;
        OpenPlace place = openPlaceOf(fs, url, false, code);
        struct stat st;
        return place.folder && fs.statAt(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // Renames the item held as `source` to `to` without replacing anything; with `makeFolders`,
    // the folders on the way to `to` are made where missing. Returns 0 or the error number;
    // `failedMakingFolders` tells a failure to make a folder from a failed rename.
    int renameExclusively(const OpenPlace& source, const Path& to, bool makeFolders, bool* failedMakingFolders = nullptr) {
        int code = 0;
        OpenPlace target = openPlaceOf(fs, to, makeFolders, code);
        if (!target.folder) {
            if (failedMakingFolders) *failedMakingFolders = true;
            return code;
        }
        return renameExclusiveAt(fs, source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str());
    }

    // The item at `url` in its folder, opened once, as long as it is still what the operation
    // left there; a change recorded without a stamp is taken on trust, as long as the item is
    // there. What is done to it next is done in that folder: a folder on the way that another
    // account swaps meanwhile leads nowhere else. A problem is said of `saidAs`.
    std::optional<OpenPlace> heldUnchanged(const Path& url, const std::optional<ItemStamp>& recorded, const Path& saidAs,
                                           const FileUndoError& whenMissing) {
        int code = 0;
        OpenPlace place = openPlaceOf(fs, url, false, code);
        struct stat st;
        if (!place.folder || fs.statAt(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            problem(saidAs, whenMissing);
            return std::nullopt;
        }
        if (recorded && !recorded->matches(ItemStamp::ofStatus(st))) {
            problem(saidAs, FileUndoError::changedSince(nameOf(saidAs)));
            return std::nullopt;
        }
        return place;
    }
    std::optional<OpenPlace> heldUnchanged(const Path& url, const std::optional<ItemStamp>& recorded) {
        return heldUnchanged(url, recorded, url, FileUndoError::missing(nameOf(url)));
    }

    bool placeIsFree(const Path& current, const Path& oldPlace) {
        if (!exists(oldPlace)) return true;
        problem(current, FileUndoError::placeTaken(nameOf(oldPlace)));
        return false;
    }

    // Puts the item held as `held` (at `current`) back at its old place, never replacing anything
    // there.
    bool moveBack(const OpenPlace& held, const Path& current, const Path& oldPlace) {
        // A change of letter case only, on a volume that ignores case: the old spelling finds the
        // item itself, which the rename tells from another item of that name.
        if (current.parent_path() == oldPlace.parent_path() && nameOf(current) != nameOf(oldPlace) &&
            ItemActions::caseKey(nameOf(current)) == ItemActions::caseKey(nameOf(oldPlace)) &&
            !fs.isCaseSensitiveVolume(current.parent_path())) {
            try {
                ItemActions::rename(current, nameOf(oldPlace), context);
                return true;
            } catch (const FileOperationError& error) {
                if (error.as<FileOperationError::ItemExists>()) problem(current, FileUndoError::placeTaken(nameOf(oldPlace)));
                else problem(current, error);
            } catch (...) {
                outcome.problems.emplace_back(current, std::current_exception());
            }
            return false;
        }
        if (!placeIsFree(current, oldPlace)) return false;
        bool failedMakingFolders = false;
        int code = renameExclusively(held, oldPlace, true, &failedMakingFolders);
        if (code == 0) return true;
        if (failedMakingFolders) {
            problem(current, FileOperationError::system(code, SystemAction::createFolderFor, oldPlace));
            return false;
        }
        if (code == EEXIST) {  // taken in the meantime
            problem(current, FileUndoError::placeTaken(nameOf(oldPlace)));
            return false;
        }
        if (code != EXDEV) {
            problem(current, FileOperationError::system(code, SystemAction::move, current));
            return false;
        }
        return moveAcrossVolumes(held, current, oldPlace);
    }

    // A one-item move by the transfer engine, under the undo's own Cancel: a conflict is skipped,
    // a replaced item goes to the context's trash. Both sides are handed over as open folders,
    // reached one component at a time, so neither place is bounded by a path's length.
    bool moveAcrossVolumes(const OpenPlace& from, const Path& current, const Path& oldPlace) {
        int code = 0;
        OpenPlace into = openPlaceOf(fs, oldPlace, true, code);
        if (!into.folder) {
            problem(current, FileOperationError::system(code, SystemAction::createFolderFor, oldPlace));
            return false;
        }
        OperationContext inner = context;
        inner.progress = OperationProgressTracker::forwardingTo(context.progress);
        inner.askConflict = [](const NameConflict&) { return ConflictDecision(ConflictChoice::skip, false); };
        TransferEngine engine({.action = TransferAction::move,
                               .destination = oldPlace.parent_path(),
                               .names = {{current, nameOf(oldPlace)}}},
                              {{from.folder.get(), from.name, current}}, into.folder.get(), inner);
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
        const auto held = heldUnchanged(change.url, change.stamp);
        if (!held) return;
        try {
            auto inTrash = context.trashItem(ItemToTrash(change.url, {}, held->folder.get()));
            outcome.inverse.changes.push_back(UndoChange::trashed(change.url, inTrash.value_or(change.url)));
        } catch (...) {
            // The item stays as it is: once its volume's Trash takes items again, so may this.
            outcome.problems.emplace_back(change.url, std::current_exception());
            outcome.remaining.changes.push_back({change});
        }
    }

    void undoTrashed(const UndoChange::Trashed& change) {
        // Another item may sit at the same place in the Trash (emptied and refilled meanwhile), and
        // the Trash folder of a shared volume may be swapped for another's: the item is taken
        // from the folder it was checked in.
        const auto held = heldUnchanged(change.inTrash, change.stamp, change.original,
                                        FileUndoError::goneFromTrash(nameOf(change.original)));
        if (!held) return;
        if (!placeIsFree(change.inTrash, change.original)) return;
        try {
            Trash::putBack(change.inTrash, change.original, fs, held->folder.get());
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
            if (!moveAcrossVolumes(*held, change.inTrash, change.original)) return;
            Trash::forgetInfo(change.inTrash, fs, held->folder.get());
        } catch (...) {
            outcome.problems.emplace_back(change.inTrash, std::current_exception());
            return;
        }
        outcome.inverse.changes.push_back(UndoChange::created(change.original));
    }

    // The folder a merged move emptied and removed comes back before what was in it returns.
    // One the user has made again meanwhile is simply used.
    void undoFolderRemoved(const UndoChange::FolderRemoved& change) {
        int code = 0;
        OpenPlace place = openPlaceOf(fs, change.url, true, code);
        if (!place.folder) {
            problem(change.url, FileOperationError::system(code, SystemAction::createFolderFor, change.url));
            return;
        }
        struct stat st;
        if (fs.statAt(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(st.st_mode)) problem(change.url, FileUndoError::placeTaken(nameOf(change.url)));
            return;
        }
        if (fs.makeFolderAt(place.folder.get(), place.name.c_str(), 0777) != 0) {
            problem(change.url, FileOperationError::system(errno, SystemAction::createFolder, change.url));
            return;
        }
        outcome.inverse.changes.push_back(UndoChange::folderMade(change.url));
    }

    // Redone, the operation removes the folder again, as it did, once its items have left. A
    // folder that holds something new by now stays: the operation only ever removed it empty.
    void undoFolderMade(const UndoChange::FolderMade& change) {
        const auto place = heldUnchanged(change.url, change.stamp);
        if (!place) return;
        const int code = fs.unlinkAt(place->folder.get(), place->name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
        if (code == 0) outcome.inverse.changes.push_back(UndoChange::folderRemoved(change.url));
        else if (code != ENOTEMPTY && code != EEXIST)
            problem(change.url, FileOperationError::sourceNotRemoved(change.url, systemErrorText(code)));
    }

    // A journey a cancellation came before: still to be taken back by a later attempt.
    void untouched(const Journey& j) { outcome.remaining.changes.push_back({UndoChange::Moved{j.from, j.to, j.stamp}}); }

    void undoMoves(const std::vector<const UndoChange::Moved*>& lastFirst) {
        // Each item is checked right before it moves: an earlier step may be what brings it back
        // to the place it was recorded at (the folder that holds it renamed back, say).
        const std::vector<Journey> journeys = journeysOf(lastFirst);
        if (!needsStaging(journeys)) {
            // Nothing waits for another's place: each goes straight back, or stays where it is.
            for (const Journey& j : journeys) {
                if (context.isCancelled()) {
                    untouched(j);
                    continue;
                }
                if (const auto held = heldUnchanged(j.to, j.stamp); held && moveBack(*held, j.to, j.from))
                    outcome.inverse.changes.push_back(UndoChange::moved(j.to, j.from));
                done(j.changes);
            }
            return;
        }

        // Every item aside first, so that every old place an item of this record held is free...
        // Each stays in the folder it was checked in, held open until it is back.
        struct Staged {
            const Journey* journey;
            Path aside;
            OpenPlace held;
        };
        std::vector<Staged> staged;
        for (const Journey& j : journeys) {
            if (context.isCancelled()) {
                untouched(j);
                continue;
            }
            auto held = heldUnchanged(j.to, j.stamp);
            if (!held) {
                done(j.changes);
                continue;
            }
            const std::string asideName = ".varomel-undo-" + Uuid::random().string();
            const int code =
                renameExclusiveAt(fs, held->folder.get(), held->name.c_str(), held->folder.get(), asideName.c_str());
            if (code == 0) {
                staged.push_back({&j, j.to.parent_path() / asideName, OpenPlace{std::move(held->folder), asideName}});
            } else {
                problem(j.to, FileOperationError::system(code, SystemAction::move, j.to));
                done(j.changes);
            }
        }
        // ...then every item back, also after a cancellation: nothing may stay at an aside name.
        for (const auto& [j, aside, held] : staged) {
            const std::size_t problemsBefore = outcome.problems.size();
            if (moveBack(held, aside, j->from)) {
                outcome.inverse.changes.push_back(UndoChange::moved(j->to, j->from));
            } else {
                // Back to where the undo found it, or, should that be taken meanwhile, to a
                // visible free name beside it. The problems name the place it is now at.
                Path place = returnFromAside(held, aside, j->to);
                for (std::size_t i = problemsBefore; i < outcome.problems.size(); ++i)
                    if (outcome.problems[i].url == aside) outcome.problems[i].url = place;
            }
            done(j->changes);
        }
    }

    // `place` is in the folder `held` holds the item in.
    Path returnFromAside(const OpenPlace& held, const Path& aside, const Path& place) {
        const int folderFd = held.folder.get();
        auto renameTo = [&](const std::string& name) {
            return renameExclusiveAt(fs, folderFd, held.name.c_str(), folderFd, name.c_str());
        };
        int code = renameTo(nameOf(place));
        if (code == 0) return place;
        struct stat st;
        const bool isFolder = fs.statAt(folderFd, held.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        const Path folder = place.parent_path();
        for (int attempt = 0; attempt < 3 && code == EEXIST; ++attempt) {
            const std::string name = NameGenerator::keepBothName(nameOf(place), isFolder, [&](const std::string& n) {
                return fs.statAt(folderFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
            });
            const Path other = folder / name;
            code = renameTo(name);
            if (code == 0) {
                problem(other, NotMovedBackError(nameOf(place), other, std::nullopt));
                return other;
            }
        }
        problem(aside, FileOperationError::system(code, SystemAction::move, aside));
        return aside;
    }
};

}  // namespace

UndoOutcome revert(const UndoRecord& record, const OperationContext& context) {
    Undo undo{context, *context.fileSystem, UndoOutcome{UndoRecord{record.name, {}}, {}, UndoRecord{record.name, {}}}};
    context.progress->update([&](OperationProgress& p) {
        p.phase = OperationProgress::Phase::working;
        p.completedItems = 0;
        p.totalItems = std::int64_t(record.changes.size());
    });

    // Consecutive moves are undone together, so that a chain or a swap among them is staged;
    // any other change between them closes the group, as its own place may depend on them.
    std::vector<const UndoChange::Moved*> moves;
    // What a cancellation came before stays to be taken back by a later attempt.
    auto flush = [&] {
        if (moves.empty()) return;
        if (context.isCancelled())
            for (const auto* moved : moves) undo.outcome.remaining.changes.push_back({*moved});
        else
            undo.undoMoves(moves);
        moves.clear();
    };
    for (auto it = record.changes.rbegin(); it != record.changes.rend(); ++it) {
        if (auto* moved = std::get_if<UndoChange::Moved>(&it->value)) {
            moves.push_back(moved);
            continue;
        }
        flush();
        if (context.isCancelled()) {
            undo.outcome.remaining.changes.push_back(*it);
            continue;
        }
        if (auto* created = std::get_if<UndoChange::Created>(&it->value)) undo.undoCreated(*created);
        else if (auto* trashed = std::get_if<UndoChange::Trashed>(&it->value)) undo.undoTrashed(*trashed);
        else if (auto* removed = std::get_if<UndoChange::FolderRemoved>(&it->value)) undo.undoFolderRemoved(*removed);
        else if (auto* made = std::get_if<UndoChange::FolderMade>(&it->value)) undo.undoFolderMade(*made);
        undo.done(1);
    }
    flush();

    context.progress->update([](OperationProgress& p) {
        p.phase = OperationProgress::Phase::finished;
        p.currentPath.reset();
    });
    // Met last first; kept in the record's own order for the next attempt.
    std::reverse(undo.outcome.remaining.changes.begin(), undo.outcome.remaining.changes.end());
    return std::move(undo.outcome);
}

namespace {

bool isItem(const UndoChange& change) {
    return !std::holds_alternative<UndoChange::FolderRemoved>(change.value) &&
           !std::holds_alternative<UndoChange::FolderMade>(change.value);
}

}  // namespace

OperationReport::Tally tally(const UndoRecord& record, const UndoOutcome& outcome) {
    using Work = OperationReport::Tally::Work;
    auto all = [&](auto kind) {
        return std::all_of(record.changes.begin(), record.changes.end(), [&](const UndoChange& change) {
            return !isItem(change) || std::holds_alternative<decltype(kind)>(change.value);
        });
    };
    const Work work = all(UndoChange::Trashed{}) ? Work::putBack : all(UndoChange::Created{}) ? Work::trashed : Work::undone;
    return {work, std::count_if(outcome.inverse.changes.begin(), outcome.inverse.changes.end(), isItem),
            std::count_if(record.changes.begin(), record.changes.end(), isItem)};
}

std::optional<std::string> adviceOn(const UndoOutcome& outcome) {
    // What keeps a volume's Trash from taking an item: no room, or no writing there (where its
    // Trash folder cannot be made either).
    const auto refusedRoomOrWriting = [](const ItemFailure& failure) {
        if (failure.isPermissionDenied()) return true;
        if (const auto* trash = failure.errorAs<TrashError>())
            return trash->kind() == TrashError::Kind::readOnlyVolume || trash->kind() == TrashError::Kind::noTrashFolder ||
                   (trash->kind() == TrashError::Kind::failed &&
                    (trash->code() == ENOSPC || trash->code() == EDQUOT || trash->code() == EROFS));
        if (const auto* system = failure.errorAs<FileOperationError>()) {
            if (const auto* call = system->as<FileOperationError::System>())
                return call->code == ENOSPC || call->code == EDQUOT || call->code == EROFS;
        }
        return false;
    };
    std::set<std::string> remaining;
    for (const auto& change : outcome.remaining.changes)
        if (const auto* created = std::get_if<UndoChange::Created>(&change.value)) remaining.insert(placeKey(created->url));
    // Items a cancellation came before have nothing to be advised on.
    const auto refusedByTrash = [&](const ItemFailure& failure) { return remaining.count(placeKey(failure.url)) != 0; };
    if (std::none_of(outcome.problems.begin(), outcome.problems.end(), refusedByTrash)) return std::nullopt;
    const bool roomOrWriting = std::any_of(outcome.problems.begin(), outcome.problems.end(), [&](const ItemFailure& failure) {
        return refusedByTrash(failure) && refusedRoomOrWriting(failure);
    });
    if (roomOrWriting)
        return L("Those items are still in place, and this step stays in the Edit menu to be tried again. Free "
                 "some space on their volume, or make it writable, so that its Trash can take them; or delete "
                 "them yourself.");
    return L("Those items are still in place, and this step stays in the Edit menu to be tried again; or delete them "
             "yourself.");
}

std::vector<Path> placesNow(const UndoOutcome& outcome) {
    std::vector<Path> places;
    for (const auto& change : outcome.inverse.changes) {
        if (auto* moved = std::get_if<UndoChange::Moved>(&change.value)) places.push_back(moved->to);
        else if (auto* created = std::get_if<UndoChange::Created>(&change.value)) places.push_back(created->url);
    }
    return places;
}

}  // namespace varomel::FileUndo
