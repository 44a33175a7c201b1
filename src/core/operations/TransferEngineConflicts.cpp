#include "core/operations/TransferEngine.h"

#include "core/model/TimeTolerance.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/platform/Leftovers.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/TrashError.h"
#include "core/platform/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

namespace varomel {
namespace {

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

NameConflict::Item TransferEngine::describe(const struct stat& st) {
    NameConflict::Item item;
    if (S_ISDIR(st.st_mode)) item.kind = NameConflict::Item::Kind::folder;
    else if (S_ISLNK(st.st_mode)) item.kind = NameConflict::Item::Kind::link;
    else if (!S_ISREG(st.st_mode)) item.kind = NameConflict::Item::Kind::other;
    item.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    item.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return item;
}

std::unordered_set<FileIdentity> TransferEngine::foldersUpFrom(FileSystem& fs, int folderFd) {
    std::unordered_set<FileIdentity> seen;
    UniqueFd current(fs.openAt(folderFd, ".", O_PATH | O_DIRECTORY));
    while (current) {
        struct stat st;
        if (fs.statAt(current.get(), "", &st, AT_EMPTY_PATH) != 0 ||
            !seen.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}).second)
            break;
        current = UniqueFd(fs.openAt(current.get(), "..", O_PATH | O_DIRECTORY));
    }
    return seen;
}

std::unordered_set<FileIdentity> TransferEngine::holdsSource(const Plan& plan) const {
    if (plan.sourceFolder) return foldersUpFrom(fs_, plan.sourceFd());
    // A source given by path: its folder as that path reaches it, links followed.
    const Path parent = plan.source.parent_path();
    UniqueFd folder(fs_.openAt(AT_FDCWD, parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY));
    return folder ? foldersUpFrom(fs_, folder.get()) : std::unordered_set<FileIdentity>{};
}

bool TransferEngine::differ(const Plan& plan, const Folder& folder, const std::string& existing) const {
    struct stat sa, sb;
    if (fs_.statAt(plan.sourceFd(), plan.sourceName.c_str(), &sa, AT_SYMLINK_NOFOLLOW) != 0 ||
        fs_.statAt(folder.fd, existing.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) return true;
    if (!S_ISDIR(sa.st_mode) && sa.st_size != sb.st_size) return true;
    const std::int64_t ta = nanoseconds(sa.st_mtim), tb = nanoseconds(sb.st_mtim);
    return (ta > tb ? ta - tb : tb - ta) >= modificationTimeTolerance;
}

std::string TransferEngine::temporaryName(const Folder& folder, const std::string& beside) const {
    const bool shortForm = Leftovers::wantsShortNames(fs_, folder.fd);
    for (;;) {
        std::string candidate = Leftovers::hiddenName(Leftovers::Role::replacing, shortForm, beside);
        struct stat st;
        if (fs_.statAt(folder.fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return candidate;
    }
}

bool TransferEngine::recordHidden(const Plan& plan, const Folder& folder, const std::string& hidden,
                                  const std::string& existing) {
    hiddenRecord_.clear();
    Leftovers::Replacing what{existing, Leftovers::identityOf(folder.fd, existing.c_str()), {}, {}, {}, {}};
    if (plan.useRename) {
        // The user's item itself goes to the hidden name: should the process die before the
        // exchange, it is the only copy, and a later sweep must know it from the old item, and
        // the very folder it came from.
        what.incoming = Leftovers::identityOf(plan.sourceFd(), plan.sourceName.c_str());
        const Path named(plan.sourceName);
        what.sourceFolderIdentity = Leftovers::identityOf(plan.sourceFd(), named.parent_path().c_str());
        if (auto from = Leftovers::pathOf(plan.sourceFd())) {
            what.sourceFolder = (named.has_parent_path() ? *from / named.parent_path() : *from).native();
            what.sourceName = named.filename().native();
        }
    }
    // One record for each folder the transfer hides items in, rewritten for each item.
    if (!hiddenRecord_.isFor(folder.fd)) hiddenRecord_ = Leftovers::recordFor(folder.fd);
    if (hiddenRecord_.add(hidden, Leftovers::Role::replacing, &what)) return true;
    // Without a record nothing is hidden: a killed transfer would leave it so for good.
    fail(plan.source, Leftovers::unrecorded(plan.source, errno));
    addCompletedItems(plan.countedItems);
    return false;
}

TransferEngine::Resolution TransferEngine::skip(const Path& source, std::int64_t itemCount, ConflictChoice answer) {
    report_.skipped.push_back(source);
    report_.skipsByAnswer.count(answer);
    addCompletedItems(itemCount);
    return {};
}

ConflictChoice TransferEngine::askOrRecall(const NameConflict& conflict) {
    auto answer = rememberedChoice_ ? rememberedChoice_ : order_.conflictPolicy;
    // An answer that would touch the existing item is never given unasked when the existing
    // item is the source itself.
    if (answer && !(conflict.isSameItem && !isSafeForSameItem(*answer))) return *answer;
    // A caller that cleared the asker gets its safe default: the existing item is left alone.
    ConflictDecision decision =
        context_.askConflict ? context_.askConflict(conflict) : ConflictDecision(ConflictChoice::skip);
    if (decision.applyToRemaining && decision.choice != ConflictChoice::cancel) {
        if (decision.choice == ConflictChoice::merge) mergeFolders_ = true;
        else rememberedChoice_ = decision.choice;
    }
    return decision.choice;
}

TransferEngine::Resolution TransferEngine::resolveConflict(const Plan& plan, const Folder& folder,
                                                           const std::string& existingName) {
    const Path& source = plan.source;
    const Path existing = folder.path / existingName;
    const std::int64_t itemCount = plan.countedItems;
    // What the question shows of both items is read here, on the worker: whoever asks the user
    // must not touch the disk.
    struct stat sourceStatus {}, existingStatus {};
    const bool sourceKnown =
        fs_.statAt(plan.sourceFd(), plan.sourceName.c_str(), &sourceStatus, AT_SYMLINK_NOFOLLOW) == 0;
    const bool existingKnown = fs_.statAt(folder.fd, existingName.c_str(), &existingStatus, AT_SYMLINK_NOFOLLOW) == 0;
    const bool sameItem = sourceKnown && existingKnown && sourceStatus.st_dev == existingStatus.st_dev &&
                          sourceStatus.st_ino == existingStatus.st_ino;
    const bool existingIsFolder = existingKnown && S_ISDIR(existingStatus.st_mode);
    // The source inside the existing folder, or the other way round: by identity, up through the
    // open folders, so that paths of any length are compared.
    const bool blocked = sameItem || (existingIsFolder && sourceKnown &&
                                      holdsSource(plan).count(FileIdentity{static_cast<std::uint64_t>(existingStatus.st_dev),
                                                                          static_cast<std::uint64_t>(existingStatus.st_ino)}));
    // Linux has no packages: every real folder can be merged.
    const bool canMerge = !blocked && plan.isRealDirectory && existingIsFolder &&
                          !foldersUpFrom(fs_, folder.fd).count(FileIdentity{static_cast<std::uint64_t>(sourceStatus.st_dev),
                                                                             static_cast<std::uint64_t>(sourceStatus.st_ino)});
    if (canMerge && mergeFolders_) return {Resolution::Kind::merge, existingName};

    NameConflict conflict{source, existing, sameItem, plan.isRealDirectory, existingIsFolder, canMerge, {}, {}};
    if (sourceKnown) conflict.sourceItem = describe(sourceStatus);
    if (existingKnown) conflict.existingItem = describe(existingStatus);
    const ConflictChoice choice = askOrRecall(conflict);

    switch (choice) {
    case ConflictChoice::skip: return skip(source, itemCount, choice);
    case ConflictChoice::cancel:
        context_.cancellation->cancel();
        report_.cancelled = true;
        return {};
    case ConflictChoice::keepBoth: {
        auto name = NameGenerator::keepBothName(existingName, plan.isRealDirectory, [&](const std::string& candidate) {
            struct stat st;
            return fs_.statAt(folder.fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
        });
        return {Resolution::Kind::use, name};
    }
    case ConflictChoice::merge:
        if (canMerge) return {Resolution::Kind::merge, existingName};
        fail(source, FileOperationError::cannotMerge(existingName, blocked ? L("it is the item being copied or contains it.")
                                                                           : L("only two folders can be merged.")));
        addCompletedItems(itemCount);
        return {};
    case ConflictChoice::replace:
    case ConflictChoice::replaceIfOlder:
    case ConflictChoice::replaceIfDifferent:
    case ConflictChoice::renameExisting:
        break;
    }

    if (blocked) {
        fail(source, FileOperationError::cannotReplace(existingName, L("it is the item being copied or contains it.")));
        addCompletedItems(itemCount);
        return {};
    }
    if (choice == ConflictChoice::replaceIfDifferent && !differ(plan, folder, existingName))
        return skip(source, itemCount, choice);
    if (choice == ConflictChoice::replaceIfOlder &&
        !(sourceKnown && existingKnown && nanoseconds(existingStatus.st_mtim) < nanoseconds(sourceStatus.st_mtim)))
        return skip(source, itemCount, choice);
    Resolution replace{Resolution::Kind::replace, {}};
    replace.renamingExisting = choice == ConflictChoice::renameExisting;
    return replace;
}

TransferEngine::ReplacementResult TransferEngine::finishReplacement(const Plan& plan, const Folder& folder,
                                                                    const std::string& temporary,
                                                                    const Replacement& replacement) {
    if (replacement.renamingExisting) return renameExistingAside(plan, folder, temporary, replacement.existing);
    // The new item takes the name in one step, the old one taking the hidden name in its place, so
    // that the name never stands empty, whenever the process stops; the old item then goes to the
    // Trash from there, under its own name. A volume that cannot exchange two names (many FUSE and
    // network volumes) has the old item go first.
    if (fs_.renameAt(folder.fd, temporary.c_str(), folder.fd, replacement.existing.c_str(), RENAME_EXCHANGE) == 0)
        return trashExchanged(plan, folder, temporary, replacement.existing);
    return trashThenRename(plan, folder, temporary, replacement.existing);
}

void TransferEngine::refuseReplacing(const Plan& plan, const std::string& existingName, const std::string& reason) {
    fail(plan.source, FileOperationError::cannotReplace(existingName, reason));
}

TransferEngine::ReplacementResult TransferEngine::renameExistingAside(const Plan& plan, const Folder& folder,
                                                                      const std::string& temporary,
                                                                      const std::string& existingName) {
    const Path existing = folder.path / existingName;
    struct stat st;
    const bool isFolder = fs_.statAt(folder.fd, existingName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISDIR(st.st_mode);
    auto asideName = NameGenerator::oldName(existingName, isFolder, [&](const std::string& candidate) {
        struct stat taken;
        return fs_.statAt(folder.fd, candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    });
    const Path aside = folder.path / asideName;
    if (int e1 = renameExclusiveAt(fs_, folder.fd, existingName.c_str(), folder.fd, asideName.c_str())) {
        refuseReplacing(plan, existingName, L("it couldn’t be renamed (%@). It was left unchanged.", systemErrorText(e1)));
        return ReplacementResult::notReplaced;
    }
    int e2 = renameExclusiveAt(fs_, folder.fd, temporary.c_str(), folder.fd, existingName.c_str());
    if (e2 == 0) {
        report_.undoChanges.push_back(UndoChange::moved(existing, aside));
        return ReplacementResult::replaced;
    }
    if (renameExclusiveAt(fs_, folder.fd, asideName.c_str(), folder.fd, existingName.c_str()) != 0) {
        refuseReplacing(plan, existingName,
                        L("the new item couldn’t take its name (%@). The existing item is now named “%@”.",
                          systemErrorText(e2), asideName));
        // The existing item stays at its "(old)" name: record that, so undo can give its name back
        // once the new item is gone.
        report_.undoChanges.push_back(UndoChange::moved(existing, aside));
    } else {
        refuseReplacing(plan, existingName,
                        L("the new item couldn’t take its name (%@). The existing item was left unchanged.",
                          systemErrorText(e2)));
    }
    return ReplacementResult::notReplaced;
}

TransferEngine::TrashedOld TransferEngine::trashOld(const ItemToTrash& item) const {
    TrashedOld old;
    try {
        old.place = context_.trashItem(item).value_or(item.item);
    } catch (const TrashError& e) {
        // The Trash's own sentence names the item already; here it is a reason in a sentence.
        old.why = systemErrorText(e.kind() == TrashError::Kind::readOnlyVolume ? EROFS : e.code());
        old.noTrashFolder = e.kind() == TrashError::Kind::noTrashFolder;
    } catch (const std::exception& e) {
        old.why = e.what();
    }
    return old;
}

std::string TransferEngine::TrashedOld::unchangedReason() const {
    if (noTrashFolder) return L("its volume has no usable Trash folder, so it was left unchanged.");
    return L("it couldn’t be moved to the Trash (%@). It was left unchanged.", why);
}

TransferEngine::ReplacementResult TransferEngine::trashExchanged(const Plan& plan, const Folder& folder,
                                                                 const std::string& temporary,
                                                                 const std::string& existingName) {
    const Path existing = folder.path / existingName;
    const Path hidden = folder.path / temporary;
    const TrashedOld old = trashOld(ItemToTrash(hidden, existingName, folder.fd));
    if (old.place) {
        report_.undoChanges.push_back(UndoChange::trashed(existing, *old.place));
        return ReplacementResult::replaced;
    }
    if (fs_.renameAt(folder.fd, temporary.c_str(), folder.fd, existingName.c_str(), RENAME_EXCHANGE) == 0) {
        refuseReplacing(plan, existingName, old.unchangedReason());
        return ReplacementResult::notReplaced;
    }
    // The old item cannot have its name back: it stays beside the new one, and undo can give it
    // its name again once the new item is gone.
    refuseReplacing(plan, existingName, L("it couldn’t be moved to the Trash (%@). It is now named “%@”.", old.why, temporary));
    report_.undoChanges.push_back(UndoChange::moved(existing, hidden));
    return ReplacementResult::replaced;
}

TransferEngine::ReplacementResult TransferEngine::trashThenRename(const Plan& plan, const Folder& folder,
                                                                  const std::string& temporary,
                                                                  const std::string& existingName) {
    const Path existing = folder.path / existingName;
    const TrashedOld old = trashOld(ItemToTrash(existing, {}, folder.fd));
    if (!old.place) {
        refuseReplacing(plan, existingName, old.unchangedReason());
        return ReplacementResult::notReplaced;
    }
    report_.undoChanges.push_back(UndoChange::trashed(existing, *old.place));
    if (int e = renameExclusiveAt(fs_, folder.fd, temporary.c_str(), folder.fd, existingName.c_str())) {
        refuseReplacing(plan, existingName,
                        L("the old item is in the Trash, but the new one couldn’t take its name (%@). It is in the same folder as “%@”.",
                          systemErrorText(e), temporary));
        return ReplacementResult::leftAtTemporaryName;
    }
    return ReplacementResult::replaced;
}

}  // namespace varomel
