#include "core/operations/TransferEngine.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/paths/PathTools.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/Trash.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel {
namespace {

// "dir/" and "dir" name the same item; the name of the item is what follows the last "/".
Path withoutTrailingSlash(Path p) {
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

std::optional<std::uint64_t> deviceOf(const Path& p, bool followLinks) {
    struct stat st;
    int rc = followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
    if (rc != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
}

}  // namespace

TransferEngine::TransferEngine(Kind kind, std::vector<Path> sources, Path destinationDirectory,
                               std::shared_ptr<CancellationToken> cancellation)
    : kind_(kind),
      sources_(std::move(sources)),
      destinationDirectory_(std::move(destinationDirectory)),
      cancellation_(cancellation ? std::move(cancellation) : std::make_shared<CancellationToken>()) {
    replacedItemDisposer = [](const Path& item) -> std::optional<Path> { return Trash::trashItem(item); };
}

void TransferEngine::addCompletedItems(std::int64_t count) {
    progress_->update([&](OperationProgress& p) { p.completedItems += count; });
}

void TransferEngine::finish() {
    progress_->update([](OperationProgress& p) {
        p.phase = OperationProgress::Phase::finished;
        p.currentPath.reset();
    });
}

OperationReport TransferEngine::run() {
    if (hasRun_) throw std::logic_error("a TransferEngine runs once");
    hasRun_ = true;

    if (!PathTools::isDirectory(destinationDirectory_)) {
        for (const auto& source : sources_)
            fail(source, FileOperationError::destinationNotFolder(destinationDirectory_));
        finish();
        return report_;
    }
    auto destinationDevice = deviceOf(destinationDirectory_, true);
    auto destinationIdentity = PathTools::resolvedIdentity(destinationDirectory_);

    std::vector<Plan> plans;
    for (const auto& given : sources_) {
        Path source = withoutTrailingSlash(given);
        struct stat st;
        if (::lstat(source.c_str(), &st) != 0) {
            fail(source, FileOperationError::itemMissing(source));
            continue;
        }
        bool isDir = S_ISDIR(st.st_mode);
        if (isDir && PathTools::isSameOrDescendant(destinationDirectory_, source)) {
            fail(source, FileOperationError::destinationInsideSource(source, destinationDirectory_));
            continue;
        }
        auto named = targetNames.find(given);
        if (named == targetNames.end()) named = targetNames.find(source);
        const bool ownName = named == targetNames.end();
        std::string targetName = ownName ? source.filename().native() : named->second;
        // A target name is one component: anything else could place the item outside the
        // destination folder. An item's own name already is one (blanks only is a name the file
        // system holds), unless the source was written as "/", "." or "..".
        try {
            if (!ownName || targetName.empty() || targetName == "." || targetName == "..")
                ItemActions::validateName(targetName);
        } catch (const FileOperationError& e) {
            fail(source, e);
            continue;
        }
        if (kind_ == Kind::move && source.filename().native() == targetName && destinationIdentity &&
            PathTools::resolvedIdentity(source.parent_path()) == destinationIdentity) {
            fail(source, FileOperationError::alreadyInDestination(targetName));
            continue;
        }
        Plan plan;
        plan.source = source;
        plan.targetName = targetName;
        plan.isRealDirectory = isDir;
        auto sourceDevice = deviceOf(source, false);
        plan.crossesVolume = sourceDevice != destinationDevice;
        plan.useRename = kind_ == Kind::move && !plan.crossesVolume && !forceCopyThenDelete;
        plans.push_back(std::move(plan));
    }

    for (auto& plan : plans) {
        if (plan.useRename) continue;
        if (cancellation_->isCancelled()) {
            report_.cancelled = true;
            finish();
            return report_;
        }
        auto counted = scan(plan.source);
        plan.itemCount = counted.items;
        plan.byteCount = counted.bytes;
    }

    std::int64_t totalItems = 0, totalBytes = 0, needed = 0;
    for (const auto& plan : plans) {
        totalItems += plan.itemCount;
        totalBytes += plan.byteCount;
        if (!plan.useRename && plan.crossesVolume) needed += plan.byteCount;
    }
    progress_->update([&](OperationProgress& p) {
        p.totalItems = totalItems;
        p.totalBytes = totalBytes;
        p.phase = OperationProgress::Phase::working;
    });

    // Within one volume a copy shares the volume's fate with its source; across volumes a copy
    // that cannot fit is refused before anything is touched.
    if (needed >= 1) {
        auto available = PathTools::availableCapacity(destinationDirectory_);
        if (available && needed > *available) {
            report_.abortReason = FileOperationError::insufficientSpace(needed, *available).message();
            finish();
            return report_;
        }
    }

    for (const auto& plan : plans) {
        if (stopRequested_) break;
        if (cancellation_->isCancelled()) {
            report_.cancelled = true;
            break;
        }
        perform(plan, destinationDirectory_);
    }
    if (cancellation_->isCancelled()) report_.cancelled = true;
    finish();
    return report_;
}

TransferEngine::Scan TransferEngine::scan(const Path& url) {
    Scan result;
    struct stat st;
    if (::lstat(url.c_str(), &st) != 0) return result;
    if (S_ISREG(st.st_mode)) result.bytes = st.st_size;
    if (!S_ISDIR(st.st_mode)) return result;

    // Depth first with a stack of paths, so that a deep tree holds one open folder at a time.
    // Unreadable folders are passed over: the copy itself reports them.
    std::vector<std::string> pending{url.native()};
    while (!pending.empty()) {
        std::string dir = std::move(pending.back());
        pending.pop_back();
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        while (auto* entry = ::readdir(d)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (result.items % 256 == 0 && cancellation_->isCancelled()) {
                ::closedir(d);
                return result;
            }
            ++result.items;
            unsigned char type = entry->d_type;
            if (type == DT_REG || type == DT_UNKNOWN) {
                struct stat child;
                if (::fstatat(fd, name, &child, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISREG(child.st_mode)) result.bytes += child.st_size;
                    if (S_ISDIR(child.st_mode)) type = DT_DIR;
                }
            }
            if (type == DT_DIR) pending.push_back(dir + "/" + name);
        }
        ::closedir(d);
    }
    return result;
}

void TransferEngine::perform(const Plan& plan, const Path& folder) {
    Path target = folder / plan.targetName;
    std::optional<Replacement> replacement;
    int retries = 2;
    for (;;) {
        struct stat st;
        if (!replacement && ::lstat(target.c_str(), &st) == 0) {
            auto resolution = resolveConflict(plan.source, target, plan.isRealDirectory, plan.itemCount);
            switch (resolution.kind) {
            case Resolution::Kind::use: target = resolution.url; break;
            case Resolution::Kind::replace:
                replacement = Replacement{target, resolution.renamingExisting};
                target = temporaryName(target);
                break;
            case Resolution::Kind::merge: merge(plan, resolution.url); return;
            case Resolution::Kind::stop: return;
            }
        }
        if (!plan.useRename) {
            copyThenMaybeDelete(plan, target, replacement);
            return;
        }
        int e = renameExclusive(plan.source, target);
        if (e == 0) break;
        if (e == EEXIST) {
            if (retries == 0) {
                fail(plan.source, FileOperationError::system(EEXIST, SystemAction::move, plan.source));
                addCompletedItems(plan.itemCount);
                return;
            }
            --retries;
            // The name was taken meanwhile: settle the conflict anew, or find another hidden name.
            if (replacement) target = temporaryName(replacement->existing);
            continue;
        }
        if (e == EXDEV) {
            auto counted = scan(plan.source);
            auto capacity = PathTools::availableCapacity(folder);
            if (!capacity || *capacity >= counted.bytes) {
                progress_->update([&](OperationProgress& p) {
                    p.totalItems = p.totalItems.value_or(0) + counted.items - 1;
                    p.totalBytes = p.totalBytes.value_or(0) + counted.bytes;
                });
                Plan copied = plan;
                copied.itemCount = counted.items;
                copied.byteCount = counted.bytes;
                copied.useRename = false;
                copied.crossesVolume = true;
                copyThenMaybeDelete(copied, target, replacement);
                return;
            }
            fail(plan.source, FileOperationError::insufficientSpace(counted.bytes, *capacity));
            addCompletedItems(plan.itemCount);
            return;
        }
        fail(plan.source, FileOperationError::system(e, SystemAction::move, plan.source));
        addCompletedItems(plan.itemCount);
        return;
    }

    if (replacement) {
        switch (finishReplacement(plan, target, *replacement)) {
        case ReplacementResult::replaced: target = replacement->existing; break;
        case ReplacementResult::notReplaced:
            // Put the item back where it came from. If even that fails, the user's original sits
            // under the hidden temporary name: say so, and let undo bring it back.
            if (int e = renameExclusive(target, plan.source)) {
                fail(plan.source, FileOperationError::renameLeftAtTemporaryName(e, plan.source, target.filename().native()));
                report_.undoChanges.push_back(UndoChange::moved(plan.source, target));
            }
            addCompletedItems(plan.itemCount);
            return;
        case ReplacementResult::leftAtTemporaryName:
            // The item did move, if only to the hidden name: undo must be able to bring it back.
            report_.undoChanges.push_back(UndoChange::moved(plan.source, target));
            addCompletedItems(plan.itemCount);
            return;
        }
    }
    report_.completed.push_back(TransferredItem{plan.source, target});
    report_.undoChanges.push_back(UndoChange::moved(plan.source, target));
    addCompletedItems(plan.itemCount);
}

void TransferEngine::copyThenMaybeDelete(const Plan& plan, const Path& target,
                                         const std::optional<Replacement>& replacement) {
    const size_t failuresBefore = report_.failures.size();
    copiedForMove_.clear();
    bool rootCreated = false;
    Outcome outcome = copyEntry(plan.source, target, true, rootCreated);
    Path final = target;
    const bool isMove = kind_ == Kind::move;

    if (outcome == Outcome::copied) {
        bool flushed = false;
        if (replacement) {
            // The existing item goes away only once its replacement is safely on disk.
            if (isMove) {
                if (int e = flushCopies()) {
                    // Nothing has changed yet: the copy goes, the existing item and the sources stay.
                    fail(plan.source, FileOperationError::system(e, SystemAction::move, plan.source));
                    removeCreatedItem(target);
                    return;
                }
                flushed = true;
            }
            switch (finishReplacement(plan, target, *replacement)) {
            case ReplacementResult::replaced: final = replacement->existing; break;
            case ReplacementResult::notReplaced: removeCreatedItem(target); return;
            case ReplacementResult::leftAtTemporaryName:
                if (!isMove) {
                    report_.undoChanges.push_back(UndoChange::created(target));
                    return;
                }
                break;
            }
        }
        if (!isMove) {
            report_.completed.push_back(TransferredItem{plan.source, final});
            report_.undoChanges.push_back(UndoChange::created(final));
            return;
        }
        if (beforeSourceRemoval) beforeSourceRemoval();
        if (!flushed) {
            if (int e = flushCopies()) {
                // Not provably on disk: the sources stay, and so does the copy.
                fail(plan.source, FileOperationError::sourceNotRemoved(plan.source, systemErrorText(e)));
                return;
            }
        }
        auto left = removeCopiedSources();
        if (!left.empty()) {
            std::string names;
            for (size_t i = 0; i < left.size() && i < 3; ++i) {
                if (i) names += ", ";
                names += lastPathComponent(left[i]);
            }
            fail(plan.source, FileOperationError::sourceNotRemoved(
                                  plan.source, L("%lld items were added, changed or could not be removed during the move and were left in place (%@).",
                                                 static_cast<long long>(left.size()), names)));
            // The existing item was already taken away for this copy; undo must be able to take
            // the copy away too before it puts the old item back.
            if (replacement) report_.undoChanges.push_back(UndoChange::created(final));
            return;
        }
        if (!(replacement && final == target)) report_.completed.push_back(TransferredItem{plan.source, final});
        report_.undoChanges.push_back(UndoChange::moved(plan.source, final));
        return;
    }

    if (isMove) {
        if (rootCreated) removeCreatedItem(target);
        return;
    }
    if (outcome == Outcome::failed) {
        if (rootCreated) {
            if (replacement) removeCreatedItem(target);
            else report_.undoChanges.push_back(UndoChange::created(target));
        }
        if (report_.failures.size() == failuresBefore)
            fail(plan.source, FileOperationError::system(EIO, SystemAction::copy, plan.source));
        return;
    }
    if (rootCreated) removeCreatedItem(target);
}

void TransferEngine::merge(const Plan& plan, const Path& folder) {
    const size_t failuresBefore = report_.failures.size();
    const size_t skipsBefore = report_.skipped.size();
    std::vector<std::string> names;
    if (int e = listNames(plan.source, names)) {
        fail(plan.source, FileOperationError::system(e, SystemAction::read, plan.source));
        addCompletedItems(plan.itemCount);
        return;
    }
    if (plan.useRename) {
        progress_->update([&](OperationProgress& p) {
            p.totalItems = p.totalItems.value_or(0) + static_cast<std::int64_t>(names.size());
        });
    }
    addCompletedItems(1);
    for (const auto& name : names) {
        if (stopRequested_) return;
        if (cancellation_->isCancelled()) {
            report_.cancelled = true;
            return;
        }
        Plan child;
        child.source = plan.source / name;
        child.targetName = name;
        child.isRealDirectory = PathTools::isRealDirectory(child.source);
        child.useRename = plan.useRename;
        child.crossesVolume = plan.crossesVolume;
        if (!child.useRename) {
            auto counted = scan(child.source);
            child.itemCount = counted.items;
            child.byteCount = counted.bytes;
        }
        perform(child, folder);
    }
    bool clean = report_.failures.size() == failuresBefore && report_.skipped.size() == skipsBefore;
    if (kind_ == Kind::move) {
        if (::rmdir(plan.source.c_str()) != 0) {
            if (clean) fail(plan.source, FileOperationError::sourceNotRemoved(plan.source, systemErrorText(errno)));
            return;
        }
    }
    if (clean) report_.completed.push_back(TransferredItem{plan.source, folder});
}

int TransferEngine::listNames(const Path& folder, std::vector<std::string>& names) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return errno;
    errno = 0;
    while (auto* entry = ::readdir(d)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        names.emplace_back(name);
    }
    int e = errno;
    ::closedir(d);
    return e;
}

}  // namespace varomel
