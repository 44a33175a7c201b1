#include "core/operations/ItemActions.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/TransferEngine.h"
#include "core/paths/PathTools.h"
#include "core/platform/Leftovers.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/UniqueFd.h"
#include "core/walk/TreeWalk.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::ItemActions {

namespace {

bool isBlank(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

// Whether the name holds nothing but blanks (space separators and tabs; line breaks are not).
bool isBlankOnly(const std::string& name) {
    const auto* s = reinterpret_cast<const uint8_t*>(name.data());
    int32_t i = 0, n = static_cast<int32_t>(name.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (!isBlank(c)) return false;
    }
    return true;
}

// A name the volume's kind cannot hold is refused before any call that changes the volume: the
// FUSE driver of FAT takes the old entry away before it refuses the new name, losing the file.
void refuseWhatTheVolumeCannotHold(FileSystem& fs, int folderFd, const std::string& name) {
    if (auto refusal = fs.volumeKind(folderFd).refusalOfName(name)) throw FileOperationError::volumeCannotHold(*refusal);
}

// Whether the folder lists an entry spelt exactly `name`. A driver that ignores case finds an item
// under any spelling, so only the listing tells a second item from the same one spelt otherwise.
bool listsExactly(FileSystem& fs, int folderFd, const std::string& name) {
    bool found = false;
    TreeWalk walk(folderFd, ".", Path("."), false, std::shared_ptr<FileSystem>(&fs, [](FileSystem*) {}));
    walk.run([&](const TreeWalk::Entry& entry) {
        found = name == entry.name;
        return found ? TreeWalk::Step::stop : TreeWalk::Step::next;
    }, [](int) {});
    return found;
}

bool isThere(FileSystem& fs, int folderFd, const std::string& name) {
    struct stat st;
    return fs.statAt(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// A change of letter case only, in two steps, each to a name nothing has: the item first takes a
// hidden name of its own, then the new one; back to its old name when the second step fails.
// Returns 0, or the error number with the item at its old name; throws when it is at neither.
int renameThroughTemporaryName(FileSystem& fs, int folderFd, const Path& source, const std::string& current,
                               const std::string& name) {
    // The hidden name is recorded with both of the item's names first: a process killed between
    // the two steps leaves the item for the next one here to name again.
    Leftovers::Record record = Leftovers::recordFor(folderFd);
    const Leftovers::Renaming renaming{current, name, Leftovers::identityOf(folderFd, current.c_str())};
    std::string temporary;
    int code = EEXIST;
    for (int attempt = 0; attempt < 8 && code == EEXIST; ++attempt) {
        temporary = Leftovers::renamingName(Leftovers::wantsShortNames(fs, folderFd));
        if (!record.add(temporary, Leftovers::Role::renaming, nullptr, &renaming)) throw Leftovers::unrecorded(source, errno);
        code = renameExclusiveAt(fs, folderFd, current.c_str(), folderFd, temporary.c_str());
    }
    if (code == 0) {
        record.naming();
        code = renameExclusiveAt(fs, folderFd, temporary.c_str(), folderFd, name.c_str());
        if (code == 0 || renameExclusiveAt(fs, folderFd, temporary.c_str(), folderFd, current.c_str()) == 0) {
            record.forget();
            return code;
        }
    }
    if (isThere(fs, folderFd, current)) {
        record.forget();
        return code;
    }
    // Left at the hidden name, the record stays with it for the next sweep here.
    if (isThere(fs, folderFd, temporary)) throw FileOperationError::renameLeftAtTemporaryName(code, source, temporary);
    throw FileOperationError::lostInRename(source, name);
}

// The folder as the user's path reaches it; every action below is relative to it.
UniqueFd openFolder(FileSystem& fs, const Path& folder) {
    return openToWriteInto(fs, AT_FDCWD, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY);
}

Path folderOf(const Path& item) {
    std::string p = item.native();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return Path(p).parent_path();
}

}  // namespace

std::string caseKey(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return name;
    icu::UnicodeString u = nfd->normalize(icu::UnicodeString::fromUTF8(name), status);
    u.foldCase();
    u = nfd->normalize(u, status);
    std::string key;
    u.toUTF8String(key);
    return U_SUCCESS(status) ? key : name;
}

void validateName(const std::string& name) {
    auto refuse = [&](std::string reason) { throw FileOperationError::invalidName(name, std::move(reason)); };
    if (isBlankOnly(name)) refuse(L("a name can’t be empty."));
    if (name == "." || name == "..") refuse(L("“.” and “..” are reserved."));
    if (name.find('/') != std::string::npos) refuse(L("a name can’t contain “/”."));
    if (name.find('\0') != std::string::npos) refuse(L("a name can’t contain a NUL character."));
    if (name.size() > 255) refuse(L("the name is longer than 255 bytes."));
}

Path rename(const Path& source, const std::string& name, const OperationContext& context) {
    validateName(name);
    FileSystem& fs = *context.fileSystem;
    Path folder = folderOf(source);
    Path target = folder / name;
    const std::string current = lastPathComponent(source.native());
    if (name == current) return source;

    UniqueFd at = openFolder(fs, folder);
    struct stat from, existing;
    if (!at || fs.statAt(at.get(), current.c_str(), &from, AT_SYMLINK_NOFOLLOW) != 0)
        throw FileOperationError::itemMissing(source);
    refuseWhatTheVolumeCannotHold(fs, at.get(), name);
    if (fs.statAt(at.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a folder that ignores case can hold one item under both spellings; on a
        // case-sensitive one "a" and "A" are two links, and renaming one onto the other would
        // silently drop a name. FAT and exFAT through FUSE answer with another inode for each
        // spelling: there the listing says whether a second item has the name.
        const bool sameInode = from.st_dev == existing.st_dev && from.st_ino == existing.st_ino;
        if (caseKey(name) == caseKey(current) && !fs.isCaseSensitiveVolume(folder) &&
            (sameInode || !listsExactly(fs, at.get(), name))) {
            const int code = renameThroughTemporaryName(fs, at.get(), source, current, name);
            if (code == EXDEV && S_ISDIR(from.st_mode)) {
                // A folder whose volume would lose what it holds in a rename goes through its hidden
                // name by copying, both ways, as any rename of a folder there.
                const std::string temporary = Leftovers::renamingName(Leftovers::wantsShortNames(fs, at.get()));
                // Recorded with both names before anything moves: a process killed halfway
                // leaves the folder's items split between its two places, which the next sweep
                // here puts together again under one of its names.
                Leftovers::Record record = Leftovers::recordFor(at.get());
                const Leftovers::Renaming renaming{current, name, Leftovers::identityOf(at.get(), current.c_str())};
                if (!record.add(temporary, Leftovers::Role::renaming, nullptr, &renaming))
                    throw Leftovers::unrecorded(source, errno);
                moveByCopying(at.get(), current, source, at.get(), temporary, folder, context);
                // The kernel keeps the driver's answer for the new spelling (the folder itself) for
                // a moment after the folder has gone: until it lapses, the name looks taken.
                struct stat stale;
                for (int wait = 0; wait < 30 && fs.statAt(at.get(), name.c_str(), &stale, AT_SYMLINK_NOFOLLOW) == 0; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                record.naming();
                try {
                    moveByCopying(at.get(), temporary, folder / temporary, at.get(), name, folder, context);
                    record.forget();
                } catch (...) {
                    try {
                        moveByCopying(at.get(), temporary, folder / temporary, at.get(), current, folder, context);
                        record.forget();
                    } catch (...) {
                        // It stays whole under the hidden name; the first failure is the one to tell.
                    }
                    throw;
                }
                return target;
            }
            if (code != 0) throw fs.failureOf(at.get(), code, SystemAction::rename, source);
            return target;
        }
        throw FileOperationError::itemExists(name);
    }
    int code = renameExclusiveAt(fs, at.get(), current.c_str(), at.get(), name.c_str());
    if (code == EEXIST) throw FileOperationError::itemExists(name);
    if (code != 0) {
        // A driver may take the old entry away before it refuses the new name: that is the first
        // thing to tell, whatever the reason of the refusal.
        if (!isThere(fs, at.get(), current) && !isThere(fs, at.get(), name))
            throw FileOperationError::lostInRename(source, name);
        if (auto refusal = fs.refusalOf(at.get(), name, code)) throw *refusal;
        // Within one folder, only a volume that would lose the folder's contents answers so.
        if (code == EXDEV && S_ISDIR(from.st_mode)) {
            moveByCopying(at.get(), current, source, at.get(), name, folder, context);
            return target;
        }
        throw fs.failureOf(at.get(), code, SystemAction::rename, source);
    }
    return target;
}

void moveByCopying(int fromFolderFd, const std::string& name, const Path& shownAs, int toFolderFd,
                   const std::string& to, const Path& toFolder, const OperationContext& context) {
    // A copy killed in an earlier move of this folder left its unfinished items inside; the user's
    // items move, those are taken away first.
    if (UniqueFd tree{::openat(fromFolderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)})
        Leftovers::sweepTree(*context.fileSystem, tree.get());
    // The engine finds the folder cannot be renamed there and moves it as it would between
    // volumes.
    TransferEngine engine({.action = TransferAction::move, .destination = toFolder, .names = {{shownAs, to}}},
                          {{fromFolderFd, name, shownAs}}, toFolderFd, context.forInnerRun());
    const OperationReport report = engine.run();
    if (!report.failures.empty()) std::rethrow_exception(report.failures.front().error);
    if (report.cancelled) throw FileOperationError::system(ECANCELED, SystemAction::move, shownAs);
    if (report.completed.empty()) throw FileOperationError::system(EIO, SystemAction::move, shownAs);
}

Path createDirectory(const std::string& name, const Path& folder, const OperationContext& context) {
    validateName(name);
    FileSystem& fs = *context.fileSystem;
    Path url = folder / name;
    UniqueFd at = openFolder(fs, folder);
    if (at) refuseWhatTheVolumeCannotHold(fs, at.get(), name);
    if (!at || fs.makeFolderAt(at.get(), name.c_str(), 0755) != 0) {
        const int code = errno;
        if (code == EEXIST) throw FileOperationError::itemExists(name);
        if (at)
            if (auto refusal = fs.refusalOf(at.get(), name, code)) throw *refusal;
        throw FileOperationError::system(code, SystemAction::createFolder, url);
    }
    return url;
}

Path createEmptyFile(const std::string& name, const Path& folder, const OperationContext& context) {
    validateName(name);
    FileSystem& fs = *context.fileSystem;
    Path url = folder / name;
    UniqueFd at = openFolder(fs, folder);
    if (at) refuseWhatTheVolumeCannotHold(fs, at.get(), name);
    // O_NOFOLLOW with O_EXCL: a dangling link in the name's place is an existing item, never a
    // way to create a file elsewhere.
    UniqueFd fd(at ? fs.openAt(at.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644) : -1);
    if (!fd) {
        const int code = errno;
        if (code == EEXIST) throw FileOperationError::itemExists(name);
        if (at)
            if (auto refusal = fs.refusalOf(at.get(), name, code)) throw *refusal;
        throw FileOperationError::system(code, SystemAction::createFile, url);
    }
    return url;  // nothing was written, so a failed close loses nothing
}

}  // namespace varomel::ItemActions
