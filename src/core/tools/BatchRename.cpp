#include "core/tools/BatchRename.h"

#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/paths/PathTools.h"
#include "core/platform/FolderRecords.h"
#include "core/platform/Leftovers.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/UniqueFd.h"
#include "core/tools/NameUnicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace varomel::BatchRename {

namespace {

using Date = BatchRenameDates::Date;

Date dateOf(const struct statx_timestamp& t) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

// Modification and birth time of the item itself (a link is not followed). A file system that
// records no birth time leaves the creation date missing.
void readDates(const Path& url, BatchRenameDates& dates) {
    struct statx st {};
    if (::statx(AT_FDCWD, url.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MTIME | STATX_BTIME, &st) != 0) return;
    if (st.stx_mask & STATX_MTIME) dates.modified = dateOf(st.stx_mtime);
    if (st.stx_mask & STATX_BTIME) dates.created = dateOf(st.stx_btime);
}

// The key under which a folder tells two names apart: their canonical composition, and letter
// case ignored unless the volume keeps it apart.
std::string nameKey(const std::string& name, bool caseSensitive) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = NameUnicode::toUnicode(name);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = std::move(composed);
    }
    if (!caseSensitive) text.toLower(icu::Locale::getRoot());
    return NameUnicode::toName(text);
}

// Every name in the folder, hidden ones included; an unreadable folder lists nothing.
std::vector<std::string> listNames(FileSystem& fs, const Path& folder) {
    const UniqueFd fd(fs.openAt(AT_FDCWD, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY));
    return fd ? FolderRecords::names(fs, fd.get()) : std::vector<std::string>{};
}

void markConflicts(std::vector<BatchRenameEntry>& entries, FileSystem& fs) {
    std::map<Path, std::vector<size_t>> groups;
    for (size_t i = 0; i < entries.size(); ++i) groups[entries[i].source.parent_path()].push_back(i);

    for (const auto& [folder, members] : groups) {
        const bool caseSensitive = PathTools::isCaseSensitiveVolume(folder);
        std::set<std::string> taken;
        for (const auto& name : listNames(fs, folder)) taken.insert(nameKey(name, caseSensitive));
        // Names the batch itself holds now are freed by the first phase of apply.
        for (size_t i : members) taken.erase(nameKey(entries[i].source.filename().native(), caseSensitive));

        std::map<std::string, int> counts;
        for (size_t i : members)
            if (std::holds_alternative<BatchRenameEntry::Ok>(entries[i].status) ||
                std::holds_alternative<BatchRenameEntry::Unchanged>(entries[i].status))
                ++counts[nameKey(entries[i].newName, caseSensitive)];

        for (size_t i : members) {
            auto& entry = entries[i];
            if (!std::holds_alternative<BatchRenameEntry::Ok>(entry.status)) continue;
            const std::string key = nameKey(entry.newName, caseSensitive);
            if (counts[key] >= 2) entry.status = BatchRenameEntry::Conflict{L("Another item in this batch gets the same name.")};
            else if (taken.count(key)) entry.status = BatchRenameEntry::Conflict{L("An item with this name already exists.")};
        }
    }
}

// How often a temporary name taken by something else is drawn again.
constexpr int temporaryNameAttempts = 8;

}  // namespace

std::vector<BatchRenameEntry> plan(const std::vector<Path>& urls, const BatchRenameRule& rule,
                                   std::chrono::system_clock::time_point now, FileSystem& fs) {
    std::vector<BatchRenameEntry> entries;
    entries.reserve(urls.size());
    // A pattern that ran out of time on one name is not tried on the rest: the plan cannot run
    // with any problem in it, and trying every name could keep the caller busy for minutes.
    std::optional<std::string> patternTooSlow;
    // Why each folder of the items refuses new names in it (0: it takes them), asked once a folder.
    std::map<std::string, int> folderRefusals;
    auto refusalOf = [&](const Path& folder) {
        auto [at, added] = folderRefusals.emplace(folder.native(), 0);
        if (added && ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) at->second = errno;
        return at->second;
    };
    // The kind of each folder's volume, asked once a folder: the names it refuses are refused in
    // the preview as the run refuses them.
    std::map<std::string, VolumeKind> folderKinds;
    auto kindOf = [&](const Path& folder) -> const VolumeKind& {
        auto [at, added] = folderKinds.emplace(folder.native(), VolumeKind{});
        if (added) {
            UniqueFd fd(fs.openAt(AT_FDCWD, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY));
            if (fd) at->second = fs.volumeKind(fd.get());
        }
        return at->second;
    };

    for (size_t index = 0; index < urls.size(); ++index) {
        const Path& url = urls[index];
        const std::string oldName = url.filename().native();
        const bool isFolder = PathTools::isRealDirectory(url);
        BatchRenameDates dates{std::nullopt, std::nullopt, now};
        readDates(url, dates);

        std::string newName;
        try {
            if (patternTooSlow) throw BatchRenameExpressionError(*patternTooSlow, true);
            newName = BatchRename::newName(oldName, isFolder, url.parent_path().filename().native(),
                                           static_cast<std::int64_t>(index), rule, dates);
        } catch (const BatchRenameTemplateError& e) {
            entries.push_back({url, oldName, BatchRenameEntry::Invalid{e.reason()}});
            continue;
        } catch (const BatchRenameExpressionError& e) {
            if (e.isTimeout()) patternTooSlow = e.message();
            entries.push_back({url, oldName, BatchRenameEntry::Invalid{L("Invalid regular expression: %@", e.message())}});
            continue;
        }

        try {
            ItemActions::validateName(newName);
        } catch (const FileOperationError& e) {
            // The entry shows its new name already: its reason says why alone, so that it is not
            // cut behind a name of 255 bytes.
            const auto* invalid = e.as<FileOperationError::InvalidName>();
            entries.push_back({url, newName, BatchRenameEntry::Invalid{invalid ? invalid->reason : e.message()}});
            continue;
        }
        if (newName == oldName) entries.push_back({url, newName, BatchRenameEntry::Unchanged{}});
        else if (int refusal = refusalOf(url.parent_path()))
            entries.push_back({url, newName, BatchRenameEntry::Invalid{L("its folder can’t be changed (%@).", systemErrorText(refusal))}});
        else if (auto cannotHold = kindOf(url.parent_path()).refusalOfName(newName))
            entries.push_back({url, newName, BatchRenameEntry::Invalid{FileOperationError::volumeCannotHold(*cannotHold).message()}});
        else entries.push_back({url, newName, BatchRenameEntry::Ok{}});
    }
    markConflicts(entries, fs);
    // Each folder as the renaming will open it, a link in its place followed.
    std::map<Path, struct stat> folders;
    for (auto& entry : entries) {
        const Path folder = entry.source.parent_path();
        auto [at, added] = folders.try_emplace(folder);
        if (added && ::stat(folder.empty() ? "." : folder.c_str(), &at->second) != 0) at->second = {};
        entry.folderDevice = static_cast<std::uint64_t>(at->second.st_dev);
        entry.folderInode = static_cast<std::uint64_t>(at->second.st_ino);
    }
    return entries;
}

namespace {

bool isThere(FileSystem& fs, int dir, const std::string& name) {
    struct stat st;
    return fs.statAt(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Why the item of `entry` was not renamed, told by where it is now: at its old name, still at its
// temporary name, or at neither, its old entry taken by a driver that then refused the new name.
// Once `staged`, its old name may have gone to another item of the batch: the temporary name is
// looked for first.
FileOperationError failedRename(FileSystem& fs, int dir, const BatchRenameEntry& entry, int code,
                                const std::string& temporary, bool staged) {
    const bool atTemporary = !temporary.empty() && isThere(fs, dir, temporary);
    if (staged && atTemporary) return FileOperationError::renameLeftAtTemporaryName(code, entry.source, temporary);
    if (isThere(fs, dir, entry.source.filename().native())) return fs.failureOf(dir, code, SystemAction::rename, entry.source);
    if (atTemporary) return FileOperationError::renameLeftAtTemporaryName(code, entry.source, temporary);
    return FileOperationError::lostInRename(entry.source, entry.newName);
}

// The two phases for the items of one folder, relative to that folder opened once: every item to
// a temporary name beside it, then each to its new name. Cancel is not read here: once the first
// phase has begun, stopping would leave items at temporary names.
void applyInFolder(const std::vector<const BatchRenameEntry*>& entries, const OperationContext& context,
                   OperationReport& report) {
    FileSystem& fs = *context.fileSystem;
    struct Staged {
        const BatchRenameEntry* entry;
        std::string temporary;
    };
    std::vector<Staged> staged;
    auto done = [&](std::int64_t items) {
        context.progress->update([&](OperationProgress& p) { p.completedItems += items; });
    };

    const Path folder = entries.front()->source.parent_path();
    UniqueFd opened = openToWriteInto(fs, AT_FDCWD, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY);
    const int dir = opened.get();
    const int openError = dir < 0 ? errno : 0;
    // Every hidden name is recorded, with the item's old and new names, before the item takes it:
    // a process killed between the two phases leaves the items for the next one here to name.
    Leftovers::Record record;
    int unrecorded = 0;
    bool leftHidden = false;
    // Every new name is checked against what the volume can hold before anything moves: the FUSE
    // driver of FAT takes an item's old entry away before it refuses the new name.
    const VolumeKind volume = dir < 0 ? VolumeKind{} : fs.volumeKind(dir);
    // Another folder under the same path since the plan was made: its items are not the user's.
    // FAT and exFAT hold no link that could be put in the folder's place, and their drivers may
    // number a folder anew once the kernel has let it go.
    struct stat folderNow {};
    if (dir >= 0 && ::fstat(dir, &folderNow) != 0) folderNow = {};
    const bool numbersKept = volume.family != VolumeKind::Family::fat && volume.family != VolumeKind::Family::exfat;
    const auto elsewhere = [&](const BatchRenameEntry& entry) {
        return numbersKept && entry.folderInode != 0 &&
               (entry.folderDevice != static_cast<std::uint64_t>(folderNow.st_dev) ||
                entry.folderInode != static_cast<std::uint64_t>(folderNow.st_ino));
    };

    for (const auto* entry : entries) {
        const std::string oldName = entry->source.filename().native();
        if (const auto* invalid = std::get_if<BatchRenameEntry::Invalid>(&entry->status)) {
            report.failures.emplace_back(entry->source, FileOperationError::invalidName(entry->newName, invalid->reason));
        } else if (const auto* conflict = std::get_if<BatchRenameEntry::Conflict>(&entry->status)) {
            report.failures.emplace_back(entry->source, FileOperationError::invalidName(entry->newName, conflict->reason));
        } else if (std::holds_alternative<BatchRenameEntry::Unchanged>(entry->status)) {
            // Never among the items to rename, so not counted as one.
            report.skipped.push_back(entry->source);
            continue;
        } else if (dir < 0) {
            report.failures.emplace_back(entry->source, FileOperationError::system(openError, SystemAction::rename, entry->source));
        } else if (elsewhere(*entry)) {
            report.failures.emplace_back(entry->source, FileOperationError::itemMissing(entry->source));
        } else if (auto refusal = volume.refusalOfName(entry->newName)) {
            report.failures.emplace_back(entry->source, FileOperationError::volumeCannotHold(*refusal));
        } else {
            std::string temporary;
            int code = EEXIST;
            if (!record && !unrecorded && !(record = Leftovers::recordFor(dir))) unrecorded = errno ? errno : EIO;
            const Leftovers::Renaming renaming{oldName, entry->newName, Leftovers::identityOf(dir, oldName.c_str())};
            int notRecorded = unrecorded;
            for (int attempt = 0; attempt < temporaryNameAttempts && code == EEXIST && !notRecorded; ++attempt) {
                // A name of its own rather than the old name with a suffix: an old name near the
                // 255-byte limit leaves no room for one.
                temporary = Leftovers::renamingName(volume.family == VolumeKind::Family::fat);
                if (!record.add(temporary, Leftovers::Role::renaming, nullptr, &renaming)) notRecorded = errno ? errno : EIO;
                else code = renameExclusiveAt(fs, dir, oldName.c_str(), dir, temporary.c_str());
            }
            if (notRecorded) {
                // Nothing is hidden without a record of it.
                report.failures.emplace_back(entry->source, Leftovers::unrecorded(entry->source, notRecorded));
            } else if (code != 0)
                report.failures.emplace_back(entry->source, failedRename(fs, dir, *entry, code, temporary, false));
            else {
                staged.push_back({entry, std::move(temporary)});
                continue;
            }
        }
        done(1);
    }

    // An item that stayed at its name in the first pass (refused, or not of the batch) keeps it:
    // the item whose new name that is goes back to its old name, and so, down the chain, does
    // the one whose new name that old name is. Taking any of them on would leave an item with
    // neither of its names.
    std::set<const BatchRenameEntry*> blocked;
    {
        std::map<std::string, const BatchRenameEntry*> byOldName;
        std::vector<const BatchRenameEntry*> pending;
        for (const auto& [entry, temporary] : staged) {
            byOldName.emplace(entry->source.filename().native(), entry);
            if (isThere(fs, dir, entry->newName)) pending.push_back(entry);
        }
        std::map<std::string, const BatchRenameEntry*> byNewName;
        for (const auto& [entry, temporary] : staged) byNewName.emplace(entry->newName, entry);
        while (!pending.empty()) {
            const BatchRenameEntry* entry = pending.back();
            pending.pop_back();
            if (!blocked.insert(entry).second) continue;
            const auto next = byNewName.find(entry->source.filename().native());
            if (next != byNewName.end()) pending.push_back(next->second);
        }
    }
    if (staged.size() > blocked.size()) record.naming();
    for (const auto& [entry, temporary] : staged) {
        const std::string oldName = entry->source.filename().native();
        const Path destination = entry->source.parent_path() / entry->newName;
        const int code = blocked.count(entry) ? EEXIST : renameExclusiveAt(fs, dir, temporary.c_str(), dir, entry->newName.c_str());
        if (code == 0) {
            report.completed.push_back({entry->source, destination});
            report.undoChanges.push_back(UndoChange::moved(entry->source, destination));
        } else if (code == EEXIST && renameExclusiveAt(fs, dir, temporary.c_str(), dir, oldName.c_str()) == 0) {
            report.failures.emplace_back(entry->source, FileOperationError::itemExists(entry->newName));
        } else {
            if (code != EEXIST) renameExclusiveAt(fs, dir, temporary.c_str(), dir, oldName.c_str());
            report.failures.emplace_back(entry->source, failedRename(fs, dir, *entry, code, temporary, true));
            leftHidden = leftHidden || isThere(fs, dir, temporary);
        }
        // Named apart: clang 14 does not let a lambda name a structured binding.
        context.progress->update([&, &source = entry->source](OperationProgress& p) {
            p.completedItems += 1;
            p.currentPath = source.native();
        });
    }
    // Every item has a name of its own again; one left at its hidden name keeps the record, for
    // the next sweep here.
    if (!leftHidden) record.forget();
}

std::ptrdiff_t depth(const Path& path) {
    const Path normal = path.lexically_normal();
    return std::distance(normal.begin(), normal.end());
}

}  // namespace

OperationReport apply(const std::vector<BatchRenameEntry>& entries, const OperationContext& context) {
    // A batch may hold a folder and items inside it (a search result list offers both). Each
    // folder's items are renamed on their own, deeper folders first, so that no item is still
    // waiting at a temporary name when a folder above it moves away; within a folder the two
    // phases still let items swap names. Undo, which goes backwards, then restores the folder
    // before the items inside it.
    std::vector<std::vector<const BatchRenameEntry*>> groups;
    std::map<Path, size_t> groupOf;
    for (const auto& entry : entries) {
        const auto [it, added] = groupOf.try_emplace(entry.source.parent_path(), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(&entry);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return depth(a.front()->source) > depth(b.front()->source);
    });

    // Counted as the report counts them: the items whose name stays as it is are none of the work.
    const auto unchanged = std::count_if(entries.begin(), entries.end(), [](const BatchRenameEntry& entry) {
        return std::holds_alternative<BatchRenameEntry::Unchanged>(entry.status);
    });
    context.progress->update([&](OperationProgress& p) {
        p.phase = OperationProgress::Phase::working;
        p.completedItems = 0;
        p.totalItems = std::int64_t(entries.size()) - unchanged;
    });
    OperationReport report;
    for (const auto& group : groups) applyInFolder(group, context, report);
    // Items whose name stays as it is were never among those to rename.
    report.tally = {OperationReport::Tally::Work::renamed, static_cast<std::int64_t>(report.completed.size()),
                    static_cast<std::int64_t>(entries.size() - report.skipped.size())};
    context.progress->update([](OperationProgress& p) {
        p.phase = OperationProgress::Phase::finished;
        p.currentPath.reset();
    });
    return report;
}

}  // namespace varomel::BatchRename
