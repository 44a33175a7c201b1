#include "core/operations/TransferEngine.h"

#include "core/model/TimeTolerance.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/platform/RenameExclusive.h"

#include <random>
#include <sys/stat.h>

namespace varomel {
namespace {

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::optional<std::int64_t> modificationNanoseconds(const Path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return nanoseconds(st.st_mtim);
}

// At most `limit` bytes of `name`, cut before a UTF-8 sequence rather than inside one.
std::string shortened(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string randomHex8() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::uint32_t value = generator();
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 0xF];
    return out;
}

}  // namespace

bool TransferEngine::isMergeableFolder(const Path& url) {
    // Linux has no packages: every real folder can be merged.
    return PathTools::isRealDirectory(url);
}

bool TransferEngine::differ(const Path& a, const Path& b) {
    struct stat sa, sb;
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return true;
    if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) return true;
    if (!S_ISDIR(sa.st_mode) && sa.st_size != sb.st_size) return true;
    const std::int64_t ta = nanoseconds(sa.st_mtim), tb = nanoseconds(sb.st_mtim);
    return (ta > tb ? ta - tb : tb - ta) >= modificationTimeTolerance;
}

Path TransferEngine::temporaryName(const Path& beside) const {
    Path folder = beside.parent_path();
    // Short enough that the hidden name always fits in 255 bytes.
    std::string stem = "." + shortened(beside.filename().native(), 200) + ".vm-replacing-";
    for (;;) {
        Path candidate = folder / (stem + randomHex8());
        if (!PathTools::itemExists(candidate)) return candidate;
    }
}

TransferEngine::Resolution TransferEngine::skip(const Path& source, std::int64_t itemCount) {
    report_.skipped.push_back(source);
    addCompletedItems(itemCount);
    return {};
}

ConflictChoice TransferEngine::askOrRecall(const NameConflict& conflict) {
    auto answer = rememberedChoice_ ? rememberedChoice_ : conflictPolicy;
    // An answer that would touch the existing item is never given unasked when the existing
    // item is the source itself.
    if (answer && !(conflict.isSameItem && !isSafeForSameItem(*answer))) return *answer;
    // A caller that cleared the handler gets its safe default: the existing item is left alone.
    ConflictDecision decision = conflictHandler ? conflictHandler(conflict) : ConflictDecision(ConflictChoice::skip);
    if (decision.applyToRemaining && decision.choice != ConflictChoice::cancel) {
        if (decision.choice == ConflictChoice::merge) mergeFolders = true;
        else rememberedChoice_ = decision.choice;
    }
    return decision.choice;
}

TransferEngine::Resolution TransferEngine::resolveConflict(const Path& source, const Path& existing,
                                                           bool sourceIsDirectory, std::int64_t itemCount) {
    const bool sameItem = PathTools::isSameItem(source, existing);
    const bool blocked = sameItem || PathTools::isSameOrDescendant(source, existing);
    const bool canMerge = !blocked && !PathTools::isSameOrDescendant(existing, source) &&
                          isMergeableFolder(source) && isMergeableFolder(existing);
    if (canMerge && mergeFolders) return {Resolution::Kind::merge, existing};

    NameConflict conflict{source, existing, sameItem, sourceIsDirectory, PathTools::isDirectory(existing), canMerge};
    const ConflictChoice choice = askOrRecall(conflict);
    const std::string existingName = existing.filename().native();

    switch (choice) {
    case ConflictChoice::skip: return skip(source, itemCount);
    case ConflictChoice::cancel:
        cancellation_->cancel();
        report_.cancelled = true;
        return {};
    case ConflictChoice::keepBoth: {
        Path folder = existing.parent_path();
        auto name = NameGenerator::keepBothName(existingName, sourceIsDirectory,
                                                [&](const std::string& candidate) { return PathTools::itemExists(folder / candidate); });
        return {Resolution::Kind::use, folder / name};
    }
    case ConflictChoice::merge:
        if (canMerge) return {Resolution::Kind::merge, existing};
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
    if (choice == ConflictChoice::replaceIfDifferent && !differ(source, existing)) return skip(source, itemCount);
    if (choice == ConflictChoice::replaceIfOlder) {
        auto existingTime = modificationNanoseconds(existing);
        auto sourceTime = modificationNanoseconds(source);
        if (!existingTime || !sourceTime || !(*existingTime < *sourceTime)) return skip(source, itemCount);
    }
    Resolution replace{Resolution::Kind::replace, {}};
    replace.renamingExisting = choice == ConflictChoice::renameExisting;
    return replace;
}

TransferEngine::ReplacementResult TransferEngine::finishReplacement(const Plan& plan, const Path& temporary,
                                                                    const Replacement& replacement) {
    const Path& existing = replacement.existing;
    const std::string existingName = existing.filename().native();
    auto refuse = [&](const std::string& reason) {
        fail(plan.source, FileOperationError::cannotReplace(existingName, reason));
    };

    if (replacement.renamingExisting) {
        Path folder = existing.parent_path();
        auto asideName = NameGenerator::oldName(existingName, isMergeableFolder(existing),
                                                NameGenerator::existsChecker(folder));
        Path aside = folder / asideName;
        if (int e1 = renameExclusive(existing, aside)) {
            refuse(L("it couldn’t be renamed (%@). It was left unchanged.", systemErrorText(e1)));
            return ReplacementResult::notReplaced;
        }
        int e2 = renameExclusive(temporary, existing);
        if (e2 == 0) {
            report_.undoChanges.push_back(UndoChange::moved(existing, aside));
            return ReplacementResult::replaced;
        }
        if (renameExclusive(aside, existing) != 0) {
            refuse(L("the new item couldn’t take its name (%@). The existing item is now named “%@”.",
                     systemErrorText(e2), asideName));
            // The existing item stays at its "(old)" name: record that, so undo can give its
            // name back once the new item is gone.
            report_.undoChanges.push_back(UndoChange::moved(existing, aside));
        } else {
            refuse(L("the new item couldn’t take its name (%@). The existing item was left unchanged.",
                     systemErrorText(e2)));
        }
        return ReplacementResult::notReplaced;
    }

    std::optional<Path> inTrash;
    try {
        inTrash = replacedItemDisposer(existing);
    } catch (const std::exception& e) {
        refuse(L("it couldn’t be moved to the Trash (%@). It was left unchanged.", std::string(e.what())));
        return ReplacementResult::notReplaced;
    }
    report_.undoChanges.push_back(UndoChange::trashed(existing, inTrash.value_or(existing)));
    if (int e3 = renameExclusive(temporary, existing)) {
        refuse(L("the old item is in the Trash, but the new one couldn’t take its name (%@). It is in the same folder as “%@”.",
                 systemErrorText(e3), temporary.filename().native()));
        return ReplacementResult::leftAtTemporaryName;
    }
    return ReplacementResult::replaced;
}

}  // namespace varomel
