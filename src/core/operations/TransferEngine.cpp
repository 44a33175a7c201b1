#include "core/operations/TransferEngine.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/model/FileIdentity.h"
#include "core/platform/FileCopier.h"
#include "core/platform/Leftovers.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/UniqueFd.h"
#include "core/walk/TreeWalk.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <unordered_set>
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

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

}  // namespace

TransferEngine::TransferEngine(TransferOrder order, OperationContext context)
    : order_(std::move(order)), context_(std::move(context)), fs_(*context_.fileSystem) {}

TransferEngine::TransferEngine(TransferOrder order, const std::vector<FolderItem>& sources, int destinationFd,
                               OperationContext context)
    : order_(std::move(order)),
      givenDestination_(UniqueFd(duplicate(destinationFd))),
      context_(std::move(context)),
      fs_(*context_.fileSystem) {
    order_.sources.clear();
    for (const auto& source : sources) {
        order_.sources.push_back(source.shownAs);
        sourceFolders_.push_back(std::make_shared<UniqueFd>(duplicate(source.folderFd)));
        givenSources_ = true;
        sourceNames_.push_back(source.name);
    }
}


FileOperationError TransferEngine::unopenedFolder(int code, const Path& folder, bool linksRefused) {
    if (code == ENOENT || code == ENOTDIR || (linksRefused && code == ELOOP))
        return FileOperationError::destinationNotFolder(folder);
    return FileOperationError::system(code, SystemAction::openFolder, folder);
}

void TransferEngine::addCompletedItems(std::int64_t count) {
    context_.progress->update([&](OperationProgress& p) { p.completedItems += count; });
}

void TransferEngine::addCompletedBytes(std::int64_t count) {
    if (count != 0) context_.progress->update([&](OperationProgress& p) { p.completedBytes += count; });
}

void TransferEngine::finish() {
    endFileCopies();
    if (timesNotKept_ > 0)
        report_.notes.push_back(L("The modification dates of %lld files copied to this volume were not kept, such as that of "
                                  "“%@”: they show the time of the copy.",
                                  static_cast<long long>(timesNotKept_), firstTimeNotKept_));
    using Work = OperationReport::Tally::Work;
    const Work work = order_.action == TransferAction::copy   ? Work::copied
                      : order_.action == TransferAction::move ? Work::moved
                                                              : Work::renamed;
    report_.tally = {work, itemsDone_, itemsTotal_};
    // Undo goes last-first, so the engine's changes are taken back before the order's own.
    report_.undoChanges.insert(report_.undoChanges.begin(), order_.undoBefore.begin(), order_.undoBefore.end());
    context_.progress->update([&](OperationProgress& p) {
        p.phase = OperationProgress::Phase::finished;
        p.currentPath.reset();
    });
}

// The folder that holds a source, links followed as the user's path would follow them.
std::optional<FileIdentity> TransferEngine::sourceFolderIdentity(const Plan& plan) const {
    if (!plan.sourceFolder) return PathTools::resolvedIdentity(plan.source.parent_path());
    struct stat st;
    if (fs_.statAt(plan.sourceFd(), "", &st, AT_EMPTY_PATH) != 0) return std::nullopt;
    return identityOf(st);
}

void TransferEngine::scanInto(Plan& plan) {
    auto scan = std::make_shared<TreeScan>();
    // A folder that holds itself through a mount is made, and said to be left empty.
    const TreeScan::Options options{.loopsFail = true};
    if (plan.sourceFolder)
        scan->add(plan.sourceFolder, plan.sourceName, plan.source, context_.fileSystem, *context_.cancellation, options);
    else
        scan->add(plan.source, context_.fileSystem, *context_.cancellation, options);
    plan.countedItems = countedItems(*scan, 0);
    plan.byteCount = scan->bytes();
    plan.top = 0;
    plan.scan = std::move(scan);
}

OperationReport TransferEngine::run() {
    if (hasRun_) throw std::logic_error("a TransferEngine runs once");
    hasRun_ = true;

    itemsTotal_ = static_cast<std::int64_t>(order_.sources.size());
    // The destination the user chose is opened once; everything below it is reached from it.
    // A source that a killed move of ours left here under a hidden name goes back as the folder is
    // opened, before the sources are looked at, so that running the move again finishes it.
    UniqueFd destination(givenDestination_
                             ? openToWriteInto(fs_, givenDestination_->get(), ".", O_RDONLY | O_DIRECTORY)
                             : openToWriteInto(fs_, AT_FDCWD, order_.destination.c_str(), O_RDONLY | O_DIRECTORY));
    struct stat destinationStatus;
    int code = 0;
    if (destination.get() < 0 || fs_.statAt(destination.get(), "", &destinationStatus, AT_EMPTY_PATH) != 0)
        code = errno;
    else if (isAnotherFolder(destination.get(), order_.destination))
        code = ENOENT;
    if (code != 0) {
        for (const auto& source : order_.sources) fail(source, unopenedFolder(code, order_.destination, false));
        finish();
        return report_;
    }
    destinationFd_ = destination.get();
    std::vector<Plan> plans = makePlans(destinationStatus);
    if (scanSources(plans)) {
        startProgress(plans);
        destinationKind_ = fs_.volumeKind(destination.get());
        if (destinationHoldsEveryFile(plans) && destinationHasRoom(plans)) performAll(plans);
    }
    finish();
    return report_;
}

// A source given by path has its folder opened once, as the user's path leads (links on the way
// followed), and is reached from it from then on: another account that swaps a folder of the
// path for a link during the work does not change which item is read, moved or removed.
void TransferEngine::holdSourceFolders() {
    if (!sourceFolders_.empty()) return;
    std::map<Path, std::shared_ptr<UniqueFd>> opened;
    for (const auto& given : order_.sources) {
        const Path source = withoutTrailingSlash(given);
        const std::string name = source.filename().native();
        std::shared_ptr<UniqueFd> folder;
        if (!name.empty() && name != "." && name != "..") {
            const Path parent = source.has_parent_path() ? source.parent_path() : Path(".");
            auto& held = opened[parent];
            if (!held) {
                held = std::make_shared<UniqueFd>(
                    fs_.openAt(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (isAnotherFolder(held->get(), parent)) notTheSeenFolder_.insert(parent);
            }
            if (held->get() >= 0) folder = held;
        }
        // A folder that could not be opened leaves its source to the path, which says why.
        sourceFolders_.push_back(folder);
        sourceNames_.push_back(folder ? name : source.native());
    }
}

bool TransferEngine::isAnotherFolder(int fd, const Path& path) {
    const auto seen = order_.folders.find(path);
    return seen != order_.folders.end() && varomel::isAnotherFolder(fs_, fd, seen->second);
}

std::vector<TransferEngine::Plan> TransferEngine::makePlans(const struct stat& destinationStatus) {
    holdSourceFolders();
    std::vector<Plan> plans;
    std::optional<std::unordered_set<FileIdentity>> destinationChain;  // asked for when a folder is a source
    for (std::size_t i = 0; i < order_.sources.size(); ++i)
        if (auto plan = makePlan(i, destinationStatus, destinationChain)) plans.push_back(std::move(*plan));
    return plans;
}

TransferEngine::Plan TransferEngine::givenSource(std::size_t i) const {
    Plan plan;
    if (i < sourceFolders_.size() && sourceFolders_[i]) {
        plan.source = givenSources_ ? order_.sources[i] : withoutTrailingSlash(order_.sources[i]);
        plan.sourceFolder = sourceFolders_[i];
        plan.sourceName = sourceNames_[i];
    } else {
        plan.source = withoutTrailingSlash(order_.sources[i]);
        plan.sourceName = plan.source.native();
    }
    return plan;
}

std::optional<TransferEngine::Plan> TransferEngine::makePlan(
    std::size_t i, const struct stat& destinationStatus,
    std::optional<std::unordered_set<FileIdentity>>& destinationChain) {
    Plan plan = givenSource(i);
    const Path& source = plan.source;
    if (notTheSeenFolder_.count(source.has_parent_path() ? source.parent_path() : Path("."))) {
        fail(source, FileOperationError::itemMissing(source));
        return std::nullopt;
    }
    struct stat st;
    if (plan.sourceFd() < 0 && plan.sourceFd() != AT_FDCWD) {
        fail(source, FileOperationError::system(EBADF, SystemAction::read, source));
        return std::nullopt;
    }
    if (fs_.statAt(plan.sourceFd(), plan.sourceName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) fail(source, FileOperationError::itemMissing(source));
        else fail(source, FileOperationError::system(errno, SystemAction::read, source));
        return std::nullopt;
    }
    bool isDir = S_ISDIR(st.st_mode);
    if (isDir) {
        if (!destinationChain) destinationChain = foldersUpFrom(fs_, destinationFd_);
        if (destinationChain->count(identityOf(st))) {
            fail(source, FileOperationError::destinationInsideSource(source, order_.destination));
            return std::nullopt;
        }
    }
    auto targetName = targetNameOf(order_.sources[i], source);
    if (!targetName) return std::nullopt;
    if (moving() && source.filename().native() == *targetName &&
        sourceFolderIdentity(plan) == identityOf(destinationStatus)) {
        fail(source, FileOperationError::alreadyInDestination(*targetName));
        return std::nullopt;
    }
    plan.targetName = *targetName;
    plan.isRealDirectory = isDir;
    plan.crossesVolume = st.st_dev != destinationStatus.st_dev;
    plan.useRename = moving() && !plan.crossesVolume;
    return plan;
}

std::optional<std::string> TransferEngine::targetNameOf(const Path& given, const Path& source) {
    auto named = order_.names.find(given);
    if (named == order_.names.end()) named = order_.names.find(source);
    const bool ownName = named == order_.names.end();
    std::string targetName = ownName ? source.filename().native() : named->second;
    // A target name is one component: anything else could place the item outside the
    // destination folder. An item's own name already is one (blanks only is a name the file
    // system holds), unless the source was written as "/", "." or "..".
    try {
        if (!ownName || targetName.empty() || targetName == "." || targetName == "..")
            ItemActions::validateName(targetName);
    } catch (const FileOperationError& e) {
        fail(source, e);
        return std::nullopt;
    }
    return targetName;
}

bool TransferEngine::scanSources(std::vector<Plan>& plans) {
    for (auto& plan : plans) {
        if (plan.useRename) continue;
        if (context_.isCancelled()) {
            report_.cancelled = true;
            return false;
        }
        scanInto(plan);
    }
    if (context_.isCancelled()) {
        report_.cancelled = true;
        return false;
    }
    return true;
}

void TransferEngine::startProgress(const std::vector<Plan>& plans) {
    std::int64_t totalBytes = 0;
    for (const auto& plan : plans) {
        totalBytes += plan.byteCount;
        itemsTotal_ += plan.countedItems - 1;
    }
    // The panel counts as the report does: the sources refused already are done, and a folder
    // that holds others is counted in them.
    const auto refused = static_cast<std::int64_t>(order_.sources.size() - plans.size());
    context_.progress->update([&](OperationProgress& p) {
        p.totalItems = itemsTotal_;
        p.completedItems += refused;
        p.totalBytes = totalBytes;
        p.phase = OperationProgress::Phase::working;
    });
}

bool TransferEngine::destinationHoldsEveryFile(const std::vector<Plan>& plans) {
    const VolumeKind& volume = destinationKind_;
    if (!volume.largestFile) return true;
    for (const auto& plan : plans) {
        if (plan.useRename || !plan.scan) continue;
        const TreeScan& scan = *plan.scan;
        auto tooLarge = [&](std::size_t j) {
            const std::string& name = j == plan.top ? plan.targetName : scan[j].name;
            return scan[j].isFile() ? volume.refusalOfSize(name, static_cast<std::int64_t>(scan[j].status.stx_size))
                                    : std::nullopt;
        };
        auto refusal = tooLarge(plan.top);
        for (std::size_t j = scan[plan.top].firstBelow; !refusal && j < scan[plan.top].endBelow; ++j)
            refusal = tooLarge(j);
        if (refusal) {
            report_.abortReason = FileOperationError::volumeCannotHold(*refusal).message();
            return false;
        }
    }
    return true;
}

bool TransferEngine::destinationHasRoom(const std::vector<Plan>& plans) {
    std::int64_t needed = 0;
    for (const auto& plan : plans)
        if (!plan.useRename && plan.crossesVolume) needed += plan.byteCount;
    if (needed < 1) return true;
    auto available = fs_.availableCapacity(order_.destination);
    if (available && needed > *available) {
        report_.abortReason = FileOperationError::insufficientSpace(needed, *available).message();
        return false;
    }
    return true;
}

void TransferEngine::performAll(const std::vector<Plan>& plans) {
    const Folder top{destinationFd_, order_.destination};
    for (const auto& plan : plans) {
        if (stopRequested_) break;
        if (context_.isCancelled()) {
            report_.cancelled = true;
            break;
        }
        perform(plan, top);
    }
    removeAwaitedSources(0);
    if (context_.isCancelled()) report_.cancelled = true;
}

void TransferEngine::perform(const Plan& plan, const Folder& folder) {
    hiddenInUse_ = UniqueFd();
    // However the item ends, its hidden name's record goes with this call; only a process that
    // dies leaves it, for a later sweep to take up.
    struct ForgetRecord {
        Leftovers::Record& record;
        ~ForgetRecord() { record.clear(); }
    } forgetRecord{hiddenRecord_};
    std::string target = plan.targetName;
    if (nameRefused(plan, target)) return;
    std::optional<Replacement> replacement;
    // The name the item takes, kept for the run's later items to meet.
    const auto wrote = [&] {
        const std::string& name = replacement ? replacement->existing : target;
        if (destinationIgnoresCase()) written_.emplace(writtenKey(folder, name), name);
    };
    int retries = 2;
    for (;;) {
        struct stat st;
        // An item of this run is never replaced by another of it: on a volume that ignores case,
        // the later of two whose names differ only in case takes a free name.
        if (const auto twin = replacement ? std::nullopt : caseTwinWritten(folder, target)) {
            const std::string other = NameGenerator::keepBothName(target, plan.isRealDirectory, [&](const std::string& n) {
                return written_.count(writtenKey(folder, n)) != 0 ||
                       fs_.statAt(folder.fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
            });
            noteCaseTwin(target, other, *twin);
            target = other;
            if (nameRefused(plan, target)) return;
            continue;
        }
        if (!replacement && fs_.statAt(folder.fd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !settleTakenName(plan, folder, target, replacement))
            return;
        if (!plan.useRename) {
            copyThenMaybeDelete(plan, folder, target, replacement);
            wrote();
            return;
        }
        int e = renameExclusiveAt(fs_, plan.sourceFd(), plan.sourceName.c_str(), folder.fd, target.c_str());
        if (e == 0) break;
        if (e == EEXIST) {
            if (retries == 0) {
                fail(plan.source, FileOperationError::system(EEXIST, SystemAction::move, plan.source));
                addCompletedItems(plan.countedItems);
                return;
            }
            --retries;
            // The name was taken meanwhile: settle the conflict anew, or find another hidden name.
            if (replacement) {
                target = temporaryName(folder, replacement->existing);
                if (!recordHidden(plan, folder, target, replacement->existing)) return;
            }
            continue;
        }
        if (e == EXDEV) {
            fallBackToCopy(plan, folder, target, replacement);
            wrote();
            return;
        }
        failRename(plan, folder, target, replacement, e);
        return;
    }
    wrote();
    finishRename(plan, folder, target, replacement);
}

std::optional<std::string> TransferEngine::caseTwinWritten(const Folder& folder, const std::string& name) {
    if (written_.empty() || !destinationIgnoresCase()) return std::nullopt;
    const auto found = written_.find(writtenKey(folder, name));
    if (found == written_.end() || found->second == name) return std::nullopt;
    return found->second;
}

std::string TransferEngine::writtenKey(const Folder& folder, const std::string& name) {
    return folder.path.native() + '/' + ItemActions::caseKey(name);
}

void TransferEngine::timeNotKept(const std::string& name) {
    if (timesNotKept_++ == 0) firstTimeNotKept_ = name;
}

void TransferEngine::noteCaseTwin(const std::string& name, const std::string& other, const std::string& twin) {
    report_.notes.push_back(L("“%@” arrived as “%@”: this volume doesn’t tell its name from that of “%@”, which differs "
                              "only in letter case.",
                              name, other, twin));
}

bool TransferEngine::nameRefused(const Plan& plan, const std::string& target) {
    // Refused before any call that changes the volume: the FUSE driver of FAT takes a renamed
    // item's old entry away before it refuses the new name, and a copy would first write the
    // whole file under a hidden name only to have its last step refused.
    if (auto refusal = destinationKind_.refusalOfName(target)) {
        fail(plan.source, FileOperationError::volumeCannotHold(*refusal));
        addCompletedItems(plan.countedItems);
        return true;
    }
    // A copy never makes an item under a name kept for the hidden items of ours; a rename leaves
    // the item itself as it was.
    if (!plan.useRename && Leftovers::isOurs(target)) {
        fail(plan.source, FileOperationError::invalidName(target, Leftovers::reservedNameReason()));
        addCompletedItems(plan.countedItems);
        return true;
    }
    return false;
}

bool TransferEngine::settleTakenName(const Plan& plan, const Folder& folder, std::string& target,
                                     std::optional<Replacement>& replacement) {
    auto resolution = resolveConflict(plan, folder, target);
    switch (resolution.kind) {
    case Resolution::Kind::use: target = resolution.name; break;
    case Resolution::Kind::replace:
        replacement = Replacement{target, resolution.renamingExisting};
        target = temporaryName(folder, target);
        if (!recordHidden(plan, folder, target, replacement->existing)) return false;
        break;
    case Resolution::Kind::merge: mergeInto(plan, folder, resolution.name); return false;
    case Resolution::Kind::stop: return false;
    }
    return true;
}

void TransferEngine::mergeInto(const Plan& plan, const Folder& folder, const std::string& name) {
    // The folder merged into is opened without following a link: one that took the folder's
    // place since it was looked at is refused. What a killed move of ours left there goes back as
    // it is opened: an item it had brought under a hidden name returns to the source folder,
    // which is then read and moved in full.
    UniqueFd merged(openToWriteInto(fs_, folder.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (merged.get() < 0) {
        fail(plan.source, unopenedFolder(errno, folder.path / name, true));
        addCompletedItems(plan.countedItems);
        return;
    }
    merge(plan, Folder{merged.get(), folder.path / name});
}

void TransferEngine::failRename(const Plan& plan, const Folder& folder, const std::string& target,
                                const std::optional<Replacement>& replacement, int e) {
    // A driver may take the old entry away before it refuses the new name: that is the first
    // thing to tell.
    struct stat left;
    const bool lost = fs_.statAt(plan.sourceFd(), plan.sourceName.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 &&
                      errno == ENOENT && fs_.statAt(folder.fd, target.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 &&
                      errno == ENOENT;
    if (lost) fail(plan.source, FileOperationError::lostInRename(plan.source, replacement ? replacement->existing : target));
    else if (auto refusal = fs_.refusalOf(folder.fd, target, e)) fail(plan.source, std::move(*refusal));
    else fail(plan.source, fs_.failureOf(folder.fd, e, SystemAction::move, plan.source));
    addCompletedItems(plan.countedItems);
    stopIfVolumeLeft(e, Side::either, plan.sourceFd(), 0, folder.fd);
}

void TransferEngine::finishRename(const Plan& plan, const Folder& folder, const std::string& target,
                                  const std::optional<Replacement>& replacement) {
    const Path moved = folder.path / target;
    if (replacement) {
        hiddenInUse_ = Leftovers::holdInUse(folder.fd, target.c_str());
        switch (finishReplacement(plan, folder, target, *replacement)) {
        case ReplacementResult::replaced: break;
        case ReplacementResult::notReplaced:
            // Put the item back where it came from. If even that fails, the user's original sits
            // under the hidden temporary name: say so, and let undo bring it back.
            if (int e = renameExclusiveAt(fs_, folder.fd, target.c_str(), plan.sourceFd(), plan.sourceName.c_str())) {
                fail(plan.source, FileOperationError::renameLeftAtTemporaryName(e, plan.source, target));
                report_.undoChanges.push_back(UndoChange::moved(plan.source, moved));
            }
            addCompletedItems(plan.countedItems);
            return;
        case ReplacementResult::leftAtTemporaryName:
            // The item did move, if only to the hidden name: undo must be able to bring it back.
            report_.undoChanges.push_back(UndoChange::moved(plan.source, moved));
            addCompletedItems(plan.countedItems);
            return;
        }
    }
    hiddenInUse_ = UniqueFd();
    const Path final = replacement ? folder.path / replacement->existing : moved;
    report_.completed.push_back(TransferredItem{plan.source, final});
    report_.undoChanges.push_back(UndoChange::moved(plan.source, final));
    addCompletedItems(plan.countedItems);
    itemsDone_ += plan.countedItems;
}

// A move within what looked like one volume met a mount point: it becomes a copy and removal.
void TransferEngine::fallBackToCopy(const Plan& plan, const Folder& folder, const std::string& name,
                                    const std::optional<Replacement>& replacement) {
    Plan copied = plan;
    scanInto(copied);
    auto capacity = fs_.availableCapacity(folder.path);
    if (capacity && *capacity < copied.byteCount) {
        fail(plan.source, FileOperationError::insufficientSpace(copied.byteCount, *capacity));
        addCompletedItems(plan.countedItems);
        return;
    }
    context_.progress->update([&](OperationProgress& p) {
        p.totalItems = p.totalItems.value_or(0) + copied.countedItems - plan.countedItems;
        itemsTotal_ += copied.countedItems - plan.countedItems;
        p.totalBytes = p.totalBytes.value_or(0) + copied.byteCount;
    });
    copied.useRename = false;
    copied.crossesVolume = true;
    // What waits under the hidden name is now a copy, its source left where it is.
    if (replacement && !recordHidden(copied, folder, name, replacement->existing)) return;
    copyThenMaybeDelete(copied, folder, name, replacement);
}

void TransferEngine::copyThenMaybeDelete(const Plan& plan, const Folder& folder, const std::string& name,
                                         const std::optional<Replacement>& replacement) {
    hiddenInUse_ = UniqueFd();
    const size_t failuresBefore = report_.failures.size();
    bool rootCreated = false;
    Outcome outcome = copyTree(plan, folder, name, rootCreated);
    // A folder is held from the moment it is made (in copyTree), a file once it has its name.
    if (replacement && !hiddenInUse_) hiddenInUse_ = Leftovers::holdInUse(folder.fd, name.c_str());
    if (outcome == Outcome::copied) {
        keepCopy(plan, folder, name, replacement);
        return;
    }
    if (outcome == Outcome::failed && report_.failures.size() == failuresBefore)
        fail(plan.source, FileOperationError::system(EIO, SystemAction::copy, plan.source));
    if (!rootCreated) return;
    // Links of a moved folder whose targets could not be read (a server that will not tell, for
    // a link that leads nowhere) stay where they are, with the folders that hold them; everything
    // else moves. Any other failure, or a stop, keeps the sources whole instead.
    if (outcome == Outcome::failed && moving() && !replacement && !stopRequested_ &&
        failedOnlyAtUnreadLinks(failuresBefore)) {
        moveAllButUnreadLinks(plan, folder, name, failuresBefore);
        return;
    }
    // A failed copy keeps what it made, so the user can see how far it came, unless it stood in
    // for an existing item or was part of a move; a cancelled one leaves nothing behind.
    if (outcome == Outcome::failed && !moving() && !replacement) {
        report_.undoChanges.push_back(UndoChange::created(folder.path / name));
        itemsDone_ += createdItems();
    } else {
        removeCreatedItem(folder, name);
    }
}

void TransferEngine::keepCopy(const Plan& plan, const Folder& folder, const std::string& name,
                              const std::optional<Replacement>& replacement) {
    const Path target = folder.path / name;
    Path final = target;
    // The existing item goes away only once its replacement is safely on disk.
    const bool confirmedFirst = replacement && moving();
    if (confirmedFirst && !copyConfirmed(plan, folder, name, true)) return;
    if (replacement && !takePlaceOfExisting(plan, folder, name, *replacement, final)) return;
    if (!moving()) {
        report_.completed.push_back(TransferredItem{plan.source, final});
        report_.undoChanges.push_back(UndoChange::created(final));
        itemsDone_ += createdItems();
        return;
    }
    // Not provably on disk: the sources stay, and so does the copy, which undo takes away.
    if (!confirmedFirst && !copyConfirmed(plan, folder, name, false)) {
        report_.undoChanges.push_back(UndoChange::created(final));
        return;
    }
    removeSources({.plan = plan, .final = final, .replaced = replacement.has_value(),
                   .said = !(replacement && final == target)});
}

bool TransferEngine::copyConfirmed(const Plan& plan, const Folder& folder, const std::string& name,
                                   bool removeUnconfirmed) {
    const int e = flushCopies();
    if (e == 0) return true;
    fail(plan.source, FileOperationError::copyNotConfirmed(plan.source, e));
    if (removeUnconfirmed) removeCreatedItem(folder, name);
    stopIfVolumeLeft(e, Side::target, -1, 0, folder.fd);
    return false;
}

bool TransferEngine::takePlaceOfExisting(const Plan& plan, const Folder& folder, const std::string& name,
                                         const Replacement& replacement, Path& final) {
    const ReplacementResult replaced = finishReplacement(plan, folder, name, replacement);
    hiddenInUse_ = UniqueFd();
    switch (replaced) {
    case ReplacementResult::replaced: final = folder.path / replacement.existing; return true;
    case ReplacementResult::notReplaced: removeCreatedItem(folder, name); return false;
    case ReplacementResult::leftAtTemporaryName:
        if (moving()) return true;
        report_.undoChanges.push_back(UndoChange::created(folder.path / name));
        return false;
    }
    return true;
}

void TransferEngine::moveAllButUnreadLinks(const Plan& plan, const Folder& folder, const std::string& name,
                                           std::size_t failuresBefore) {
    if (!copyConfirmed(plan, folder, name, true)) return;
    Removal removal{.plan = plan, .final = folder.path / name, .said = false};
    for (std::size_t i = failuresBefore; i < report_.failures.size(); ++i)
        removal.failed.push_back(report_.failures[i].url.native());
    removeSources(std::move(removal));
}

void TransferEngine::failSourcesLeft(const Plan& plan, const std::vector<std::string>& left) {
    std::string names;
    for (size_t i = 0; i < left.size() && i < 3; ++i) {
        if (i) names += ", ";
        names += lastPathComponent(left[i]);
    }
    // Where every one of them was refused its removal (a read-only folder holds them, say), the
    // system's reason is the user's to know.
    int refusal = 0;
    for (const auto& path : left) {
        const auto refused = notRemoved_.find(path);
        refusal = refused == notRemoved_.end() ? 0 : refused->second;
        if (refusal == 0) break;
    }
    if (refusal != 0) {
        fail(plan.source, FileOperationError::sourceNotRemoved(
                              plan.source, L("%lld items were left in place (%@): %@.", static_cast<long long>(left.size()),
                                             names, systemErrorText(refusal))));
        return;
    }
    fail(plan.source, FileOperationError::sourceNotRemoved(
                          plan.source, L("%lld items were added, changed or could not be removed during the move and were left in place (%@).",
                                         static_cast<long long>(left.size()), names)));
}

FileOperationError TransferEngine::modeNotKept(const Path& item, const struct stat& source, int copyFd, int code) {
    struct stat now {};
    fs_.statAt(copyFd, "", &now, AT_EMPTY_PATH);
    return FileOperationError::modeNotKept({.path = item,
                                            .mode = static_cast<std::uint32_t>(source.st_mode & 07777),
                                            .kept = static_cast<std::uint32_t>(now.st_mode & 07777),
                                            .code = code,
                                            .moving = moving()});
}

void TransferEngine::merge(const Plan& plan, const Folder& folder) {
    const size_t failuresBefore = report_.failures.size();
    const size_t skipsBefore = report_.skipped.size();
    const size_t notesBefore = report_.notes.size();
    // The merged folder as it is now, never a link in its place: its items are reached from it.
    auto held = std::make_shared<UniqueFd>(
        fs_.openAt(plan.sourceFd(), plan.sourceName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    const auto children = mergedItems(plan, held);
    if (!children) return;
    // A folder that holds others is counted in them.
    if (children->empty()) addCompletedItems(1);
    const std::size_t awaitedBefore = awaitingRemoval_.size();
    const bool performed = performMerged(*children, folder);
    // Nothing more goes into this folder: the copies in it are as they stay.
    removeAwaitedSources(awaitedBefore);
    if (!performed) return;
    bool clean = report_.failures.size() == failuresBefore && report_.skipped.size() == skipsBefore;
    const bool modeKept = !*held || finishUnfinishedFolder(plan, folder, held->get(), clean);
    // A folder whose copy did not take its mode is not gone from where it was.
    if (moving() && modeKept && !removeMergedSource(plan, clean, failuresBefore, notesBefore)) return;
    if (clean) {
        report_.completed.push_back(TransferredItem{plan.source, folder.path});
        if (children->empty()) itemsDone_ += 1;  // an empty folder counts as itself
    }
}

std::optional<std::vector<TransferEngine::Plan>> TransferEngine::mergedItems(const Plan& plan,
                                                                             const std::shared_ptr<UniqueFd>& held) {
    std::vector<Plan> children;
    const int code = plan.scan ? scannedItemsBelow(plan, held, children) : listItemsBelow(plan, held, children);
    if (code != 0) {
        fail(plan.source, FileOperationError::system(code, SystemAction::read, plan.source));
        addCompletedItems(plan.countedItems);
        return std::nullopt;
    }
    return children;
}

int TransferEngine::scannedItemsBelow(const Plan& plan, const std::shared_ptr<UniqueFd>& held,
                                      std::vector<Plan>& children) const {
    const TreeScan& scan = *plan.scan;
    const ScannedItem& self = scan[plan.top];
    if (self.error != 0) return self.error;
    for (std::size_t j = self.firstBelow; j < self.endBelow; ++j) {
        if (scan[j].parent != plan.top) continue;
        Plan child;
        child.source = plan.source / scan[j].name;
        child.sourceFolder = held;
        child.sourceName = scan[j].name;
        child.targetName = scan[j].name;
        child.isRealDirectory = scan[j].isFolder();
        child.crossesVolume = plan.crossesVolume;
        child.scan = plan.scan;
        child.top = j;
        child.countedItems = countedItems(scan, j);
        children.push_back(std::move(child));
    }
    return 0;
}

int TransferEngine::listItemsBelow(const Plan& plan, const std::shared_ptr<UniqueFd>& held,
                                   std::vector<Plan>& children) {
    if (!*held) return errno;
    int code = 0;
    TreeWalk walk(held->get(), ".", plan.source, false, context_.fileSystem);
    walk.run(
        [&](const TreeWalk::Entry& entry) {
            Plan child;
            child.source = plan.source / entry.name;
            child.sourceFolder = held;
            child.sourceName = entry.name;
            child.targetName = entry.name;
            struct stat st;
            child.isRealDirectory = fs_.statAt(held->get(), entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    S_ISDIR(st.st_mode);
            child.useRename = true;
            child.crossesVolume = plan.crossesVolume;
            children.push_back(std::move(child));
            return TreeWalk::Step::next;
        },
        [&](int e) { code = e; });
    if (code != 0 || children.empty()) return code;
    // Each item below counts now, the folder in them.
    itemsTotal_ += static_cast<std::int64_t>(children.size()) - 1;
    context_.progress->update([&](OperationProgress& p) {
        p.totalItems = p.totalItems.value_or(0) + static_cast<std::int64_t>(children.size()) - 1;
    });
    return 0;
}

bool TransferEngine::performMerged(const std::vector<Plan>& children, const Folder& folder) {
    for (const auto& child : children) {
        if (stopRequested_) return false;
        if (context_.isCancelled()) {
            report_.cancelled = true;
            return false;
        }
        perform(child, folder);
    }
    return true;
}

bool TransferEngine::finishUnfinishedFolder(const Plan& plan, const Folder& folder, int heldFd, bool& clean) {
    if (!FileCopier::isUnfinishedFolder(fs_, folder.fd)) return true;
    struct stat status;
    if (fs_.statAt(heldFd, "", &status, AT_EMPTY_PATH) != 0) return true;
    FileCopier::FolderMetadataLeftOut leftOut;
    if (int e = FileCopier::copyFolderMetadata(fs_, status, heldFd, folder.fd, &leftOut, FileCopier::kUnfinishedFolder)) {
        fail(plan.source, FileOperationError::system(e, SystemAction::copyAttributesOf, plan.source));
        clean = false;
    } else if (leftOut.modeRefused != 0) {
        fail(plan.source, modeNotKept(plan.source, status, folder.fd, leftOut.modeRefused));
        clean = false;
        return false;
    }
    return true;
}

bool TransferEngine::removeMergedSource(const Plan& plan, bool clean, std::size_t failuresBefore,
                                        std::size_t notesBefore) {
    if (fs_.unlinkAt(plan.sourceFd(), plan.sourceName.c_str(), AT_REMOVEDIR) == 0) {
        report_.undoChanges.push_back(UndoChange::folderRemoved(plan.source));
        return true;
    }
    if (clean) fail(plan.source, FileOperationError::sourceNotRemoved(plan.source, systemErrorText(errno)));
    // Items skipped inside keep the folder they were moved from, which would stay there
    // unexplained; said once, of the innermost such folder.
    else if (report_.failures.size() == failuresBefore && report_.notes.size() == notesBefore)
        report_.notes.push_back(L("“%@” stays where it was, holding the items that were skipped.",
                                  lastPathComponent(plan.source.native())));
    return false;
}

}  // namespace varomel
