#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include "core/model/Error.h"
#include "core/model/FileOperationError.h"
#include "core/operations/TransferEngine.h"
#include "core/platform/Leftovers.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/FileCopier.h"
#include "core/platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>

namespace varomel::FolderSync {
namespace {

int index(Side s) { return s == Side::left ? 0 : 1; }

// Where the folder that should hold an item could not be reached.
struct Unreachable {
    Path folder;  // the first part of the way that is not a real folder, or could not be opened
    int code = 0;
};

class Run {
public:
    Run(const Path& left, const Path& right, const OperationContext& context,
        const std::array<std::optional<FileIdentity>, 2>& compared)
        : left_(left), right_(right), context_(context), fs_(*context.fileSystem), compared_(compared) {}

    OperationReport run(const std::vector<Entry>& entries) {
        std::vector<const Entry*> folders, copies, trash;
        std::int64_t total = 0, bytes = 0;
        for (const Entry& e : entries) {
            if (std::holds_alternative<ActionCase::Conflict>(e.action)) continue;
            ++total;
            if (std::holds_alternative<ActionCase::Trash>(e.action)) trash.push_back(&e);
            else if (std::holds_alternative<ActionCase::Add>(e.action) && e.isFolder()) folders.push_back(&e);
            else if (e.isFolder()) leftUnfinished_.push_back(&e);
            else {
                copies.push_back(&e);
                bytes += sourceSize(e);
            }
        }
        context_.progress->update([&](OperationProgress& p) {
            p.phase = OperationProgress::Phase::working;
            p.completedItems = 0;
            p.totalItems = total;
            p.completedBytes = 0;
            p.totalBytes = bytes;
        });

        if (openRoots() && enoughSpace(copies)) {
            // A folder comes before every folder inside it, since its path is a prefix of theirs.
            std::stable_sort(folders.begin(), folders.end(),
                             [](const Entry* a, const Entry* b) { return a->path.size() < b->path.size(); });
            auto each = [&](const std::vector<const Entry*>& list, bool (Run::*action)(const Entry&)) {
                for (const Entry* e : list)
                    if (!step(*e, action)) return false;
                return true;
            };
            if (each(folders, &Run::createFolder) && each(copies, &Run::copy)) {
                finishFolders();
                each(trash, &Run::moveToTrash);
            }
        }
        context_.progress->update([](OperationProgress& p) {
            p.phase = OperationProgress::Phase::finished;
            p.currentPath.reset();
        });
        return std::move(report_);
    }

private:
    const Path& root(Side s) const { return s == Side::left ? left_ : right_; }
    Path item(const Entry& e, Side s) const { return root(s) / e.path; }
    static std::string parentOf(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    static std::string nameOf(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    static std::int64_t sourceSize(const Entry& e) {
        const Side target = *targetSide(e.action);
        const auto& source = target == Side::left ? e.right : e.left;
        return source ? source->size : 0;
    }

    // Each root is opened once, a root given as a link followed, as the comparison did.
    bool openRoots() {
        for (Side s : {Side::left, Side::right}) {
            UniqueFd fd(openToWriteInto(fs_, AT_FDCWD, root(s).c_str(), O_PATH | O_DIRECTORY));
            auto identity = bool(fd) ? detail::folderIdentity(fs_, fd.get()) : std::nullopt;
            const auto& compared = compared_[index(s)];
            if (!identity || (compared && isAnotherFolder(fs_, fd.get(), *compared))) {
                report_.abortReason = FileOperationError::destinationNotFolder(root(s)).message();
                return false;
            }
            roots_[index(s)] = std::move(fd);
            devices_[index(s)] = identity->device;
        }
        return true;
    }

    // The open folder `relative` below the root of side `s`, reached one real folder at a time:
    // a part of the way that is a link, or no folder, is never followed. The descriptor stays the
    // run's; the last one is kept, since entries come folder by folder.
    int folder(Side s, const std::string& relative, std::optional<Unreachable>& unreachable) {
        const int i = index(s);
        if (held_[i] && heldPath_[i] == relative) return held_[i].get();
        if (relative.empty()) return roots_[i].get();
        // Below the folder held already when it is on the way; else from the root.
        std::size_t from = 0;
        int start = roots_[i].get();
        UniqueFd current;
        if (held_[i] && relative.size() > heldPath_[i].size() && relative.starts_with(heldPath_[i]) &&
            relative[heldPath_[i].size()] == '/' && !heldPath_[i].empty()) {
            from = heldPath_[i].size() + 1;
            current = std::move(held_[i]);
            start = current.get();
        }
        held_[i] = UniqueFd();
        while (from <= relative.size()) {
            std::size_t end = relative.find('/', from);
            if (end == std::string::npos) end = relative.size();
            const std::string part = relative.substr(from, end - from);
            UniqueFd next = end == relative.size()
                                ? openToWriteInto(fs_, start, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW)
                                : UniqueFd(fs_.openAt(start, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
            // O_PATH with O_NOFOLLOW may give the link itself: only a real folder leads on.
            if (!next || !detail::folderIdentity(fs_, next.get())) {
                const int code = next ? ENOTDIR : errno;
                unreachable = Unreachable{root(s) / relative.substr(0, end), code};
                return -1;
            }
            current = std::move(next);
            start = current.get();
            from = end + 1;
        }
        held_[i] = std::move(current);
        heldPath_[i] = relative;
        return held_[i].get();
    }

    // Why an item cannot be reached: a folder on the way that is a link or no folder (or gone) is
    // `destinationNotFolder`; anything else keeps its error number.
    void failUnreachable(const Path& item, const Unreachable& u) {
        if (u.code == ELOOP || u.code == ENOTDIR || u.code == ENOENT)
            report_.failures.emplace_back(item, FileOperationError::destinationNotFolder(u.folder));
        else
            report_.failures.emplace_back(item, FileOperationError::system(u.code, SystemAction::other, u.folder));
    }

    // What is at the entry's path on side `s` now, links not followed.
    std::optional<Snapshot> now(const Entry& e, int folderFd) {
        return detail::look(fs_, folderFd, nameOf(e.path)).snapshot;
    }

    // Takes one entry unless the run was cancelled; false when the run stops here.
    bool step(const Entry& e, bool (Run::*action)(const Entry&)) {
        if (context_.isCancelled()) {
            report_.cancelled = true;
            return false;
        }
        const bool goOn = (this->*action)(e);
        context_.progress->update([&](OperationProgress& p) {
            p.completedItems += 1;
            p.currentPath = e.path;
        });
        return goOn;
    }

    // Nothing at the item changed since the comparison: the same absence, the same kind, and
    // for anything but a folder the same size and the very same modification time.
    bool unchanged(const Entry& e, Side s, int folderFd) {
        const auto here = now(e, folderFd);
        const auto& then = s == Side::left ? e.left : e.right;
        if (!here || !then) return !here && !then;
        if (here->kind != then->kind) return false;
        if (here->kind == Snapshot::Kind::folder) return true;
        return here->size == then->size && here->modified == then->modified;
    }

    bool enoughSpace(const std::vector<const Entry*>& copies) {
        std::map<Side, std::int64_t> needs;
        for (const Entry* e : copies) needs[*targetSide(e->action)] += sourceSize(*e);
        // A root given as a link was compared as its folder, and the copies land on that
        // folder's volume, not on the one that holds the link.
        if (devices_[0] == devices_[1] && needs[Side::left] > 0 && needs[Side::right] > 0) {
            needs[Side::left] += needs[Side::right];
            needs.erase(Side::right);
        }
        for (const auto& [side, need] : needs) {
            if (need < 1) continue;
            const auto available = fs_.availableCapacity(root(side));
            if (available && need > *available) {
                report_.abortReason = FileOperationError::insufficientSpace(need, *available).message();
                return false;
            }
        }
        return true;
    }

    // A folder is made as a copy makes one: private and marked unfinished until it has its
    // source's mode, attributes and times (finishFolders), in the meantime open to nobody its
    // source is not open to.
    bool createFolder(const Entry& e) {
        const Side target = *targetSide(e.action);
        const Path source = item(e, opposite(target)), url = item(e, target);
        std::optional<Unreachable> unreachable;
        const int parent = folder(target, parentOf(e.path), unreachable);
        if (parent < 0) {
            failUnreachable(url, *unreachable);
            return true;
        }
        const std::string name = nameOf(e.path);
        const auto there = now(e, parent);
        if (there && there->kind == Snapshot::Kind::folder) {
            report_.completed.push_back({source, url});
        } else if (there) {
            // Planned where nothing was: whatever came there since (a link, say) is left alone.
            report_.failures.emplace_back(url, FileOperationError::changedSinceComparison(url));
        } else if (makingFolder(parent, name), fs_.makeFolderAt(parent, name.c_str(), FileCopier::kFolderAtBirth) == 0) {
            report_.undoChanges.push_back(UndoChange::created(url));
            report_.completed.push_back({source, url});
            UniqueFd made(fs_.openAt(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
            const auto identity = made ? detail::folderIdentity(fs_, made.get()) : std::nullopt;
            if (identity) {
                made_.push_back({&e, *identity});
                fs_.setAttribute(made.get(), FileCopier::kUnfinishedFolder, "", 0);
                struct stat status, madeStatus;
                UniqueFd from = openFolder(opposite(target), e.path);
                if (from && fs_.statAt(from.get(), "", &status, AT_EMPTY_PATH) == 0 &&
                    fs_.statAt(made.get(), "", &madeStatus, AT_EMPTY_PATH) == 0)
                    fs_.changeMode(made.get(), FileCopier::fillingMode(status.st_mode, madeStatus.st_gid == status.st_gid));
            }
        } else {
            report_.failures.emplace_back(url, FileOperationError::system(errno, SystemAction::createFolder, url));
        }
        return true;
    }

    // Said before each folder is made (see FileCopier::kFolderAtBirth).
    void makingFolder(int parent, const std::string& name) {
        if (!makingFolders_) makingFolders_ = Leftovers::recordMakingFolders(parent);
        Leftovers::stillMakingFolders(makingFolders_, parent, name.c_str());
    }

    // The folder at `relative` on side `s`, opened to be read or given metadata; empty when it
    // cannot be reached as a real folder.
    UniqueFd openFolder(Side s, const std::string& relative) {
        std::optional<Unreachable> unreachable;
        const int parent = folder(s, parentOf(relative), unreachable);
        if (parent < 0) return UniqueFd();
        return UniqueFd(fs_.openAt(parent, nameOf(relative).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    }

    // The folders this run made take their source's mode, attributes and times once everything
    // planned went into them, the deepest first, as a copy's folders do; what a folder could not
    // be given is said. One that is no longer the folder made is left alone.
    // Then those an earlier run (or copy) left unfinished, the deepest first, as a merge finishes
    // them: known by their mark alone.
    void finishFolders() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            UniqueFd to = openFolder(*targetSide(it->entry->action), it->entry->path);
            if (to && detail::folderIdentity(fs_, to.get()) == it->identity) finishFolder(*it->entry, to.get());
        }
        std::stable_sort(leftUnfinished_.begin(), leftUnfinished_.end(),
                         [](const Entry* a, const Entry* b) { return a->path.size() > b->path.size(); });
        for (const Entry* e : leftUnfinished_) {
            const Side target = *targetSide(e->action);
            UniqueFd to = openFolder(target, e->path);
            if (!to || fs_.getAttribute(to.get(), FileCopier::kUnfinishedFolder, nullptr, 0) < 0) continue;
            if (finishFolder(*e, to.get())) report_.completed.push_back({item(*e, opposite(target)), item(*e, target)});
            context_.progress->update([](OperationProgress& p) { p.completedItems += 1; });
        }
    }

    // Gives the open folder `to` of the folder entry `e` its source's mode, attributes and times;
    // false when it could not be given them all.
    bool finishFolder(const Entry& e, int to) {
        {
            const Side target = *targetSide(e.action);
            const Path source = item(e, opposite(target)), url = item(e, target);
            UniqueFd from = openFolder(opposite(target), e.path);
            struct stat status;
            if (!from || fs_.statAt(from.get(), "", &status, AT_EMPTY_PATH) != 0) {
                report_.failures.emplace_back(url, FileOperationError::changedSinceComparison(source));
                return false;
            }
            FileCopier::FolderMetadataLeftOut leftOut;
            const int code = FileCopier::copyFolderMetadata(fs_, status, from.get(), to, &leftOut, FileCopier::kUnfinishedFolder);
            if (code != 0) {
                report_.failures.emplace_back(url, FileOperationError::system(code, SystemAction::copyAttributesOf, source));
                return false;
            }
            const auto& attributes = leftOut.attributes;
            if (!attributes.empty()) {
                const bool refused = !attributes.refused.empty();
                report_.failures.emplace_back(
                    url, FileOperationError::attributesNotKept({.path = url,
                                                                .names = refused ? attributes.refused : attributes.notHeld,
                                                                .refused = refused,
                                                                .volume = fs_.volumeKind(to).name}));
            }
            if (leftOut.modeRefused != 0) {
                struct stat kept {};
                fs_.statAt(to, "", &kept, AT_EMPTY_PATH);
                report_.failures.emplace_back(
                    url, FileOperationError::modeNotKept({.path = url,
                                                          .mode = static_cast<std::uint32_t>(status.st_mode & 07777),
                                                          .kept = static_cast<std::uint32_t>(kept.st_mode & 07777),
                                                          .code = leftOut.modeRefused}));
            }
            return attributes.empty() && leftOut.modeRefused == 0;
        }
    }

    bool copy(const Entry& e) {
        const Side target = *targetSide(e.action);
        const Path source = item(e, opposite(target)), url = item(e, target);
        const std::int64_t bytesAfter = context_.progress->snapshot().completedBytes + sourceSize(e);
        const bool goOn = copyItem(e, target, source, url);
        // The plan's bytes of this entry are done whatever became of it, so the total is reached.
        context_.progress->update([&](OperationProgress& p) { p.completedBytes = bytesAfter; });
        return goOn;
    }

    bool copyItem(const Entry& e, Side target, const Path& source, const Path& url) {
        std::optional<Unreachable> unreachable;
        const int from = folder(opposite(target), parentOf(e.path), unreachable);
        if (from < 0 || !unchanged(e, opposite(target), from)) {
            report_.failures.emplace_back(source, FileOperationError::changedSinceComparison(source));
            return true;
        }
        const int to = folder(target, parentOf(e.path), unreachable);
        if (to < 0) {
            failUnreachable(url, *unreachable);
            return true;
        }
        if (!unchanged(e, target, to)) {
            report_.failures.emplace_back(url, FileOperationError::changedSinceComparison(url));
            return true;
        }
        // The engine is given the open folders reached above, not paths: the item may lie deeper
        // than a path can reach, and no folder on the way can be swapped for a link meanwhile.
        const ConflictChoice policy =
            std::holds_alternative<ActionCase::Add>(e.action) ? ConflictChoice::skip : ConflictChoice::replace;
        TransferEngine engine({.action = TransferAction::copy, .destination = url.parent_path(), .conflictPolicy = policy},
                              {{from, nameOf(e.path), source}}, to, context_.forInnerRun());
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
        std::optional<Unreachable> unreachable;
        const int parent = folder(on, parentOf(e.path), unreachable);
        if (parent < 0 || !unchanged(e, on, parent)) {
            report_.failures.emplace_back(url, FileOperationError::changedSinceComparison(url));
            return true;
        }
        if (e.isFolder()) {
            // A folder goes only when it is empty at this moment: whatever is left in it was not
            // part of the plan the user saw.
            const auto names = detail::names(fs_, parent, nameOf(e.path), true);
            if (!names || !names->empty()) {
                report_.skipped.push_back(url);
                return true;
            }
        }
        try {
            const auto inTrash = context_.trashItem(ItemToTrash(url, {}, parent));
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
    const OperationContext& context_;
    FileSystem& fs_;
    const std::array<std::optional<FileIdentity>, 2>& compared_;
    UniqueFd roots_[2];
    std::uint64_t devices_[2] = {0, 0};
    UniqueFd held_[2];
    std::string heldPath_[2];
    // The folders this run made, in the order made, each with its identity.
    struct Made {
        const Entry* entry;
        FileIdentity identity;
    };
    std::vector<Made> made_;
    std::vector<const Entry*> leftUnfinished_;  // folders an earlier run left unfinished
    Leftovers::Record makingFolders_;  // held while the run makes folders
    OperationReport report_;
};

}  // namespace

OperationReport run(const std::vector<Entry>& entries, const Path& left, const Path& right,
                    const OperationContext& context, const std::array<std::optional<FileIdentity>, 2>& compared) {
    return Run(left, right, context, compared).run(entries);
}

}  // namespace varomel::FolderSync
