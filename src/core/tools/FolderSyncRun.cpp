#include "core/tools/FolderSync.h"

#include "core/model/FileOperationError.h"
#include "core/operations/TransferEngine.h"
#include "core/paths/PathTools.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <sys/stat.h>

namespace varomel::FolderSync {
namespace {

class Run {
public:
    Run(const Path& left, const Path& right, std::shared_ptr<CancellationToken> cancellation,
        OperationProgressTracker& progress, const TrashMover& trash)
        : left_(left), right_(right), token_(std::move(cancellation)), progress_(progress), trash_(trash) {}

    OperationReport run(const std::vector<Entry>& entries) {
        std::vector<const Entry*> folders, copies, trash;
        std::int64_t total = 0;
        for (const Entry& e : entries) {
            if (std::holds_alternative<ActionCase::Conflict>(e.action)) continue;
            ++total;
            if (std::holds_alternative<ActionCase::Trash>(e.action)) trash.push_back(&e);
            else if (std::holds_alternative<ActionCase::Add>(e.action) && e.isFolder()) folders.push_back(&e);
            else copies.push_back(&e);
        }
        progress_.update([&](OperationProgress& p) {
            p.phase = OperationProgress::Phase::working;
            p.completedItems = 0;
            p.totalItems = total;
        });

        if (enoughSpace(copies)) {
            // A folder comes before every folder inside it, since its path is a prefix of theirs.
            std::stable_sort(folders.begin(), folders.end(),
                             [](const Entry* a, const Entry* b) { return a->path.size() < b->path.size(); });
            auto each = [&](const std::vector<const Entry*>& list, bool (Run::*action)(const Entry&)) {
                for (const Entry* e : list)
                    if (!step(*e, action)) return false;
                return true;
            };
            each(folders, &Run::createFolder) && each(copies, &Run::copy) && each(trash, &Run::moveToTrash);
        }
        progress_.update([](OperationProgress& p) {
            p.phase = OperationProgress::Phase::finished;
            p.currentPath.reset();
        });
        return std::move(report_);
    }

private:
    const Path& root(Side s) const { return s == Side::left ? left_ : right_; }
    Path item(const Entry& e, Side s) const { return root(s) / e.path; }

    // Takes one entry unless the run was cancelled; false when the run stops here.
    bool step(const Entry& e, bool (Run::*action)(const Entry&)) {
        if (token_->isCancelled()) {
            report_.cancelled = true;
            return false;
        }
        const bool goOn = (this->*action)(e);
        progress_.update([&](OperationProgress& p) {
            p.completedItems += 1;
            p.currentPath = e.path;
        });
        return goOn;
    }

    // Nothing at the item changed since the comparison: the same absence, the same kind, and
    // for anything but a folder the same size and the very same modification time.
    bool unchanged(const Entry& e, Side s) const {
        const auto now = snapshot(item(e, s));
        const auto& then = s == Side::left ? e.left : e.right;
        if (!now || !then) return !now && !then;
        if (now->kind != then->kind) return false;
        if (now->kind == Snapshot::Kind::folder) return true;
        return now->size == then->size && now->modified == then->modified;
    }

    bool enoughSpace(const std::vector<const Entry*>& copies) {
        std::map<Side, std::int64_t> needs;
        for (const Entry* e : copies) {
            const Side target = *targetSide(e->action);
            const auto& source = target == Side::left ? e->right : e->left;
            needs[target] += source ? source->size : 0;
        }
        // A root given as a link was compared as its folder, and the copies land on that
        // folder's volume, not on the one that holds the link.
        const auto l = PathTools::resolvedIdentity(left_), r = PathTools::resolvedIdentity(right_);
        const bool oneVolume = (!l && !r) || (l && r && l->device == r->device);
        if (oneVolume && needs[Side::left] > 0 && needs[Side::right] > 0) {
            needs[Side::left] += needs[Side::right];
            needs.erase(Side::right);
        }
        for (const auto& [side, need] : needs) {
            if (need < 1) continue;
            const auto available = PathTools::availableCapacity(root(side));
            if (available && need > *available) {
                report_.abortReason = FileOperationError::insufficientSpace(need, *available).message();
                return false;
            }
        }
        return true;
    }

    bool createFolder(const Entry& e) {
        const Side target = *targetSide(e.action);
        const Path source = item(e, opposite(target)), url = item(e, target);
        const auto there = snapshot(url);
        if (there && there->kind == Snapshot::Kind::folder) {
            report_.completed.push_back({source, url});
        } else if (::mkdir(url.c_str(), 0777) == 0) {
            report_.undoChanges.push_back(UndoChange::created(url));
            report_.completed.push_back({source, url});
        } else {
            report_.failures.emplace_back(url, FileOperationError::system(errno, SystemAction::createFolder, url));
        }
        return true;
    }

    bool copy(const Entry& e) {
        const Side target = *targetSide(e.action);
        const Path source = item(e, opposite(target)), url = item(e, target);
        if (!unchanged(e, opposite(target))) {
            report_.failures.emplace_back(source, FileOperationError::changedSinceComparison(source));
            return true;
        }
        if (!unchanged(e, target)) {
            report_.failures.emplace_back(url, FileOperationError::changedSinceComparison(url));
            return true;
        }
        const Path parent = url.parent_path();
        if (!PathTools::isDirectory(parent)) {
            report_.failures.emplace_back(url, FileOperationError::destinationNotFolder(parent));
            return true;
        }
        TransferEngine engine(TransferEngine::Kind::copy, {source}, parent, token_);
        engine.conflictPolicy = std::holds_alternative<ActionCase::Add>(e.action) ? ConflictChoice::skip
                                                                                 : ConflictChoice::replace;
        engine.replacedItemDisposer = trash_;
        OperationReport done = engine.run();
        const bool nothingReported = done.completed.empty() && done.failures.empty() && done.skipped.empty();
        append(report_.completed, done.completed);
        append(report_.failures, done.failures);
        append(report_.skipped, done.skipped);
        append(report_.undoChanges, done.undoChanges);
        if (done.cancelled) {
            report_.cancelled = true;
            return false;
        }
        if (done.abortReason) {
            // The engine found the volume full: the entry must still show up, and the rest of
            // the run would meet the same full volume.
            if (nothingReported) report_.failures.emplace_back(source, std::runtime_error(*done.abortReason));
            report_.abortReason = done.abortReason;
            return false;
        }
        return true;
    }

    bool moveToTrash(const Entry& e) {
        const Side on = *targetSide(e.action);
        const Path url = item(e, on);
        if (!unchanged(e, on)) {
            report_.failures.emplace_back(url, FileOperationError::changedSinceComparison(url));
            return true;
        }
        if (e.isFolder()) {
            // A folder goes only when it is empty at this moment: whatever is left in it was not
            // part of the plan the user saw.
            CompareResult scratch;
            const auto names = listing(url, e.path, scratch);
            if (!names || !names->empty()) {
                report_.skipped.push_back(url);
                return true;
            }
        }
        try {
            const auto inTrash = trash_(url);
            report_.completed.push_back({url, url});
            report_.undoChanges.push_back(UndoChange::trashed(url, inTrash.value_or(url)));
        } catch (...) {
            report_.failures.emplace_back(url, std::current_exception());
        }
        return true;
    }

    template <typename T>
    static void append(std::vector<T>& to, std::vector<T>& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    }

    const Path& left_;
    const Path& right_;
    std::shared_ptr<CancellationToken> token_;
    OperationProgressTracker& progress_;
    const TrashMover& trash_;
    OperationReport report_;
};

}  // namespace

OperationReport run(const std::vector<Entry>& entries, const Path& left, const Path& right,
                    std::shared_ptr<CancellationToken> cancellation, OperationProgressTracker& progress,
                    const TrashMover& trash) {
    return Run(left, right, std::move(cancellation), progress, trash).run(entries);
}

}  // namespace varomel::FolderSync
