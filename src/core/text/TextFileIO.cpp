#include "core/text/TextFile.h"
#include "core/text/TextFileError.h"

#include "core/model/FileOperationError.h"
#include "core/platform/FolderRecords.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/Leftovers.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/UnseenFile.h"

#include <unicode/ustring.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace varomel::TextFile {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close can be reported; returns false with errno set.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

FileStamp stampOf(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool writeAll(int fd, const std::vector<std::uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new name in the folder was made durable only once the folder itself is flushed.
void syncFolder(int folderFd) {
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Write protection is the owner's word, as in any editor: this user may not write the file.
bool userMayNotWrite(int folderFd, const char* name) {
    return ::faccessat(folderFd, name, W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

// The mode lets no one write the file; the superuser passes every access check all the same.
bool noOneMayWrite(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// What a save would meet before it writes over the file.
bool isWriteProtected(const Path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (userMayNotWrite(AT_FDCWD, path.c_str()) || noOneMayWrite(st));
}

[[noreturn]] void throwSave(int code, const Path& path) {
    throw FileOperationError::system(code, SystemAction::save, path);
}

// Mode, owner and extended attributes of the file `name` of `folderFd` being replaced (`st`), so
// that a saved script stays executable and tags and access lists survive. An owner or attribute
// that this process may not set is left out, as a copy would; the mode always carries over.
bool copyMetadata(int folderFd, const char* name, const struct stat& st, int toFd) {
    if (::fchown(toFd, st.st_uid, st.st_gid) != 0) (void)::fchown(toFd, static_cast<uid_t>(-1), st.st_gid);
    // A volume that keeps no modes (FAT) refuses one, through FUSE even as not implemented: the
    // new file then has the mode every file there has, as the old one had.
    if (::fchmod(toFd, st.st_mode & 07777) != 0 && errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // Read from the very file that was checked, whatever has taken its name since.
    UniqueFd from(::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (!from || ::fstat(from.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return true;
    const ssize_t listSize = ::flistxattr(from.get(), nullptr, 0);
    if (listSize <= 0) return true;
    std::vector<char> names(static_cast<size_t>(listSize));
    const ssize_t got = ::flistxattr(from.get(), names.data(), names.size());
    for (ssize_t i = 0; got > 0 && i < got;) {
        const char* attribute = names.data() + i;
        i += static_cast<ssize_t>(std::strlen(attribute)) + 1;
        const ssize_t size = ::fgetxattr(from.get(), attribute, nullptr, 0);
        if (size < 0) continue;
        std::vector<char> value(static_cast<size_t>(size));
        const ssize_t read = ::fgetxattr(from.get(), attribute, value.data(), value.size());
        if (read >= 0) (void)::fsetxattr(toFd, attribute, value.data(), static_cast<size_t>(read), 0);
    }
    return true;
}

// A new hidden file of ours in `folderFd` (0600, created exclusively), named as every file not
// yet whole is, recorded in `record` before it is made and held as in use (see Leftovers) while
// its descriptor is open; -1 with errno set when none can be made.
int createBeside(int folderFd, std::string& created, Leftovers::Record& record) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        created = Leftovers::hiddenName(Leftovers::Role::partial, false);
        record = Leftovers::record(folderFd, created, Leftovers::Role::partial);
        const int fd = ::openat(folderFd, created.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Leftovers::markInUse(fd);
            return fd;
        }
        const int code = errno;
        record.forget();
        errno = code;
        if (code != EEXIST) return -1;
    }
    return -1;
}

bool writeAllAt(FileSystem& fs, int fd, const std::uint8_t* data, size_t size, off_t offset) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = fs.writeAt(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the contents of `to` those of `from`, and flushes them.
bool copyContents(FileSystem& fs, int from, int to) {
    std::vector<std::uint8_t> buffer(1 << 16);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (!writeAllAt(fs, to, buffer.data(), static_cast<size_t>(n), offset)) return false;
        offset += n;
    }
    return fs.truncate(to, offset) == 0 && fs.sync(to) == 0;
}

// The whole of an open file, for contents read back; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> readWhole(int fd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// Where a save in place keeps the old contents when the file's own folder takes no new file: a
// folder of this user's own, beside the records of hidden items; none when it cannot be made.
std::optional<Path> keptCopiesFolder() {
    const Path folder = Leftovers::recordFolder().parent_path() / "kept-saves";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    return folder;
}

// The second half of a save in place whose copy of the old contents, `copyName` in `copyFolderFd`,
// is whole and on disk away from the file: the new contents go into the open file `fd`; the copy
// goes once they are on disk too, or is written back when they cannot be, and stays when even that
// fails.
void writeOverKept(FileSystem& fs, const Path& path, int fd, const struct stat& st, const std::vector<std::uint8_t>& data,
                   int copyFolderFd, const std::string& copyName, Leftovers::Record record, UniqueFd backup) {
    // Kept whatever becomes of this process: no sweep may take the only whole old text away.
    record.forget();
    if (writeAllAt(fs, fd, data.data(), data.size(), 0) && fs.truncate(fd, static_cast<off_t>(data.size())) == 0 &&
        fs.sync(fd) == 0) {
        fs.unlinkAt(copyFolderFd, copyName.c_str(), 0);
        return;
    }
    const int code = errno;
    if (copyContents(fs, backup.get(), fd)) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(fd, times);
        fs.unlinkAt(copyFolderFd, copyName.c_str(), 0);
        throwSave(code, path);
    }
    const auto folder = Leftovers::pathOf(copyFolderFd);
    throw TextFileError::previousKeptAside(folder ? (*folder / copyName).native() : copyName);
}

// Writes the new contents into the file itself, so that its owner, group, mode and every other
// name it has stay as they are. The old contents are first put beside it, whole and on disk, under
// a name that says whose they are and what the save is to write (Leftovers::savingName): the copy
// is removed once the new contents are on disk, and written back if they cannot be. A process
// killed while it writes leaves the copy, which the next open of the file finds
// (interruptedSave) whenever the file holds neither the old contents nor the whole new ones.
// With `keptIn`, the copy is made there instead (the file's folder takes no new file), where a
// killed save leaves it for the user to find. The file is `fileName` of the held `folderFd`.
void writeInPlace(FileSystem& fs, const Path& path, int folderFd, const std::string& fileName, const struct stat& st,
                  const std::vector<std::uint8_t>& data, const std::optional<Path>& keptIn = std::nullopt) {
    UniqueFd keptFolderFd;
    if (keptIn) {
        keptFolderFd = UniqueFd(::open(keptIn->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!keptFolderFd) throwSave(errno, path);
    }
    const int copyFolderFd = keptIn ? keptFolderFd.get() : folderFd;
    const int fd = fs.openAt(folderFd, fileName.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) throwSave(errno, path);
    FileDescriptor file(fd);
    struct stat opened;
    if (::fstat(fd, &opened) != 0) throwSave(errno, path);
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) throw TextFileError(TextFileError::Case::modifiedOnDisk);

    const std::string keptName = Leftovers::savingName(
        fileName, {.name = {}, .inode = static_cast<std::uint64_t>(st.st_ino), .size = data.size(), .digest = Leftovers::digest(data)});
    std::string partialName;
    Leftovers::Record partialRecord;
    UniqueFd backup(createBeside(copyFolderFd, partialName, partialRecord));
    if (!backup) {
        const int code = errno;
        // The folder takes no new file: the copy goes into one of the user's own.
        if (!keptIn && (code == EACCES || code == EPERM))
            if (const auto kept = keptCopiesFolder()) return writeInPlace(fs, path, folderFd, fileName, st, data, kept);
        throwSave(code, path);
    }
    if (!copyContents(fs, fd, backup.get())) {
        const int code = errno;
        if (fs.unlinkAt(copyFolderFd, partialName.c_str()) == 0) partialRecord.forget();
        throwSave(code, path);
    }
    if (keptIn) {
        // Named for the file it keeps, where that name is free.
        const bool named = renameExclusiveAt(fs, copyFolderFd, partialName.c_str(), copyFolderFd, keptName.c_str()) == 0;
        return writeOverKept(fs, path, fd, st, data, copyFolderFd, named ? keptName : partialName,
                             std::move(partialRecord), std::move(backup));
    }
    // The copy is recorded under its own name before it takes it; a copy of that name left by an
    // earlier save hands its record over.
    Leftovers::Record keptRecord = Leftovers::record(folderFd, keptName, Leftovers::Role::saving);
    int named = renameExclusiveAt(fs, folderFd, partialName.c_str(), folderFd, keptName.c_str());
    if (named == EEXIST) {
        const auto worth = Leftovers::judgeKeptCopy(folderFd, keptName, fileName);
        // A copy of that name left by an earlier save that came to nothing new makes room.
        if (worth == Leftovers::KeptCopy::needless && fs.unlinkAt(folderFd, keptName.c_str()) == 0) {
            named = renameExclusiveAt(fs, folderFd, partialName.c_str(), folderFd, keptName.c_str());
        } else if (worth == Leftovers::KeptCopy::needed) {
            // A save of these same bytes into this file was cut short while they went in: the copy
            // it left holds the text from before it, whole, and serves this save, whose own copy
            // holds the half-written text. Unless that save is still going on.
            if (UniqueFd held = Leftovers::holdInUse(folderFd, keptName.c_str()); held) {
                backup = std::move(held);
                fs.unlinkAt(folderFd, partialName.c_str());
                named = 0;
            }
        }
    }
    if (named != 0) {
        if (fs.unlinkAt(folderFd, partialName.c_str()) == 0) partialRecord.forget();
        throwSave(named, path);
    }
    partialRecord.forget();
    syncFolder(folderFd);

    if (writeAllAt(fs, fd, data.data(), data.size(), 0) && fs.truncate(fd, static_cast<off_t>(data.size())) == 0 &&
        fs.sync(fd) == 0) {
        if (fs.unlinkAt(folderFd, keptName.c_str()) == 0) keptRecord.forget();
        return;
    }
    const int code = errno;
    if (copyContents(fs, backup.get(), fd)) {
        // Its old times too, so that the editor does not take the file for one changed by others.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(fd, times);
        if (fs.unlinkAt(folderFd, keptName.c_str()) == 0) keptRecord.forget();
        throwSave(code, path);
    }
    throw TextFileError::previousKeptAside(keptName);
}

// Whether the file at `fd` has the owner and group of the one it is to replace.
bool keepsOwnerAndGroup(int fd, const struct stat& st) {
    struct stat now;
    return ::fstat(fd, &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid;
}

// Writes the new contents beside the target and renames them over it, so that the old file stays
// whole until the new one is complete on disk. Where a rename would change what the file is to
// others (it has other names, or this process cannot give the new file the old one's owner and
// group) the contents are written in place instead.
void replaceExisting(FileSystem& fs, const Path& path, int folderFd, const std::string& name, const struct stat& st,
                     const std::vector<std::uint8_t>& data) {
    if (st.st_nlink > 1) return writeInPlace(fs, path, folderFd, name, st, data);
    std::string temporary;
    Leftovers::Record record;
    // Named like every file not yet whole, so that one a crash leaves behind is plainly that.
    const int fd = createBeside(folderFd, temporary, record);
    if (fd < 0) {
        const int code = errno;
        // A folder that takes no new file still lets a file this user may write be written: in
        // place, its old text kept in a folder of the user's own until the new one is whole.
        if (code == EACCES || code == EPERM) return writeInPlace(fs, path, folderFd, name, st, data);
        throwSave(code, path);
    }
    FileDescriptor file(fd);
    auto fail = [&](int code) {
        if (::unlinkat(folderFd, temporary.c_str(), 0) == 0) record.forget();
        throwSave(code, path);
    };
    if (!copyMetadata(folderFd, name.c_str(), st, fd)) fail(errno);
    if (!keepsOwnerAndGroup(fd, st)) {
        if (::unlinkat(folderFd, temporary.c_str(), 0) == 0) record.forget();
        return writeInPlace(fs, path, folderFd, name, st, data);
    }
    if (!writeAll(fd, data) || ::fsync(fd) != 0) fail(errno);
    if (!file.close()) fail(errno);
    if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) fail(errno);
    record.forget();
    syncFolder(folderFd);
}

// The new file takes its name only once its contents are on disk, and never replaces anything. A
// name its volume cannot hold is refused before anything is written there.
void createNew(FileSystem& fs, const Path& path, int folderFd, const std::string& name, const std::vector<std::uint8_t>& data) {
    if (auto refusal = fs.volumeKind(folderFd).refusalOfName(name)) throw FileOperationError::volumeCannotHold(*refusal);
    UnseenFile file(fs, folderFd, name, O_WRONLY, 0644);
    if (file.fd() < 0) throwSave(file.error(), path);
    if (!writeAll(file.fd(), data) || ::fsync(file.fd()) != 0) throwSave(errno, path);
    if (int code = file.publish()) {
        if (code == EEXIST) throw FileOperationError::itemExists(name);
        throwSave(code, path);
    }
    syncFolder(folderFd);
}

// The names of the copies of the file of inode `inode` that saves kept beside it in the open
// folder `folderFd`, read through the system's own file system as the rest of what a save inspects.
std::vector<std::string> keptCopiesOf(int folderFd, std::uint64_t inode) {
    std::vector<std::string> copies;
    for (std::string& name : FolderRecords::names(*FileSystem::system(), folderFd)) {
        const auto record = Leftovers::savingRecordOf(name);
        if (record && record->inode == inode) copies.push_back(std::move(name));
    }
    return copies;
}

// After a save of the file of inode `inode` in `folderFd` came through whole: the old contents an
// earlier save of it kept beside it (under any of its names) and never took back are older than
// what the user just saved, and putting them back would throw this save away. A copy held by a
// save running now is that save's own.
void retireKeptCopies(int folderFd, std::uint64_t inode) {
    const UniqueFd listed(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed) return;
    for (const std::string& copy : keptCopiesOf(listed.get(), inode))
        // A file of that form that no save of ours recorded is the user's own, whatever its name.
        if (UniqueFd held = Leftovers::holdInUse(listed.get(), copy.c_str());
            held && Leftovers::isRecorded(listed.get(), copy, Leftovers::Role::saving))
            ::unlinkat(listed.get(), copy.c_str(), 0);
}

// Where a save writes: the folder and the name of the file, a symbolic link in the file's place
// followed to the file it leads to (so the link stays a link), and a link in the folder's place
// followed to its folder, which the save can then open without following one. The path stays as
// given elsewhere.
struct SaveTarget {
    Path folder;
    std::string name;
};
SaveTarget saveTarget(const Path& path) {
    const auto resolvedLink = [](const Path& p) -> std::optional<Path> {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
        if (!resolved) return std::nullopt;
        return Path(resolved.get());
    };
    const Path file = resolvedLink(path).value_or(path);
    const Path folder = file.parent_path().empty() ? Path(".") : file.parent_path();
    return {resolvedLink(folder).value_or(folder), file.filename().native()};
}

// The folder a save writes into, opened once, not through a link in its place: the save checks
// the file and makes every change through this one descriptor, so that another account that may
// write the folder above cannot swap the folder for one of its own between them. -1 with errno
// set when it cannot be opened.
UniqueFd holdFolder(FileSystem& fs, const Path& folder) {
    UniqueFd held(openToWriteInto(fs, AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
    struct stat st;
    if (held && (::fstat(held.get(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        errno = ENOTDIR;
        return UniqueFd();
    }
    return held;
}

std::vector<std::uint8_t> utf16(std::string_view text, bool littleEndian) {
    std::vector<std::uint8_t> out;
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) throw TextFileError(TextFileError::Case::cannotEncode);
    std::u16string units(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) throw TextFileError(TextFileError::Case::cannotEncode);
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        const auto lo = static_cast<std::uint8_t>(u & 0xFF), hi = static_cast<std::uint8_t>(u >> 8);
        out.push_back(littleEndian ? lo : hi);
        out.push_back(littleEndian ? hi : lo);
    }
    return out;
}

}  // namespace

std::optional<FileStamp> stamp(const Path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stampOf(st);
}

FileHead readHead(const Path& path, std::int64_t limit) {
    const auto cap = static_cast<size_t>(std::max<std::int64_t>(limit, 0));
    // Checked before opening, since merely opening some devices has effects, and again on the
    // open descriptor in case the item was swapped in between.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw TextFileError(TextFileError::Case::notRegularFile);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw SystemError(errno, path);
    FileDescriptor file(fd);
    if (::fstat(fd, &st) != 0) throw SystemError(errno, path);
    if (!S_ISREG(st.st_mode)) throw TextFileError(TextFileError::Case::notRegularFile);

    FileHead head;
    // One byte past the limit tells a file that is exactly the limit from a longer one, whatever
    // its size claimed.
    const size_t want = cap + 1;
    head.bytes.resize(std::min<size_t>(want, static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1));
    size_t got = 0;
    while (got < want) {
        if (got == head.bytes.size()) head.bytes.resize(std::min(want, std::max<size_t>(got * 2, 65536)));
        const ssize_t n = ::read(fd, head.bytes.data() + got, head.bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError(errno, path);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    head.isWhole = got <= cap;
    head.bytes.resize(std::min(got, cap));
    return head;
}

LoadedText load(const Path& path, std::int64_t sizeLimit) {
    const auto before = stamp(path);
    if (!before) throw TextFileError(TextFileError::Case::missingOnDisk);
    if (before->size > sizeLimit) throw TextFileError::tooLarge(before->size, sizeLimit);
    const FileHead head = readHead(path, sizeLimit);
    if (!head.isWhole) throw TextFileError::tooLarge(std::max(before->size, sizeLimit + 1), sizeLimit);

    const auto classification = classify(head.bytes);
    if (classification == TextClassification::binary()) throw TextFileError(TextFileError::Case::binary);
    const auto encoding = classification.textEncoding();
    if (!encoding) throw TextFileError(TextFileError::Case::unsupportedEncoding);
    const auto text = decode(head.bytes, *encoding);
    if (!text) throw TextFileError(TextFileError::Case::unsupportedEncoding);

    const auto endings = lineEndings(*text);
    return LoadedText{normalizeLineEndings(*text), *encoding, endings.dominant, endings.mixed, *before, isWriteProtected(path)};
}

std::vector<std::uint8_t> encode(std::string_view text, TextEncodingKind encoding, LineEnding lineEnding) {
    std::string lines = normalizeLineEndings(text);
    if (lineEnding != LineEnding::lf) {
        const std::string_view ending = characters(lineEnding);
        std::string converted;
        converted.reserve(lines.size());
        for (char c : lines) {
            if (c == '\n') converted += ending;
            else converted += c;
        }
        lines = std::move(converted);
    }
    std::vector<std::uint8_t> out;
    switch (encoding) {
        case TextEncodingKind::utf8:
        case TextEncodingKind::utf8BOM:
            if (!decode(bytes(lines), TextEncodingKind::utf8)) throw TextFileError(TextFileError::Case::cannotEncode);
            if (encoding == TextEncodingKind::utf8BOM) out = {0xEF, 0xBB, 0xBF};
            out.insert(out.end(), lines.begin(), lines.end());
            return out;
        case TextEncodingKind::utf16LE:
        case TextEncodingKind::utf16BE: {
            const bool littleEndian = encoding == TextEncodingKind::utf16LE;
            out = littleEndian ? std::vector<std::uint8_t>{0xFF, 0xFE} : std::vector<std::uint8_t>{0xFE, 0xFF};
            const auto body = utf16(lines, littleEndian);
            out.insert(out.end(), body.begin(), body.end());
            return out;
        }
    }
    return out;
}

FileStamp save(std::string_view text, const Path& path, TextEncodingKind encoding, LineEnding lineEnding,
               const std::optional<FileStamp>& expected, bool overwriteReadOnly, FileSystem& fileSystem,
               const std::optional<FileIdentity>& readFrom) {
    const SaveTarget target = saveTarget(path);
    const char* name = target.name.c_str();
    UniqueFd folder = holdFolder(fileSystem, target.folder);
    if (!folder) {
        // Its folder gone, or another in its place, the file the editor read is no longer there.
        if ((expected || readFrom) && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
            throw TextFileError(TextFileError::Case::missingOnDisk);
        throwSave(errno, path);
    }
    if (readFrom && isAnotherFolder(fileSystem, folder.get(), *readFrom)) throw TextFileError(TextFileError::Case::missingOnDisk);
    struct stat st;
    const bool exists = ::fstatat(folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) throwSave(errno, path);
    if (expected) {
        // A link where the file stood leads nowhere, or was put there since.
        if (!exists || S_ISLNK(st.st_mode)) throw TextFileError(TextFileError::Case::missingOnDisk);
        if (stampOf(st) != *expected) throw TextFileError(TextFileError::Case::modifiedOnDisk);
    }
    const auto data = encode(text, encoding, lineEnding);
    if (!exists) {
        createNew(fileSystem, path, folder.get(), target.name, data);
    } else {
        // A link left here leads nowhere (or in a loop); replacing it with a file is not what the
        // user asked.
        if (S_ISLNK(st.st_mode)) throw TextFileError(TextFileError::Case::danglingLink);
        if (!S_ISREG(st.st_mode)) throw TextFileError(TextFileError::Case::notRegularFile);
        // A file that no one may write is asked about first, even where this user may.
        if (userMayNotWrite(folder.get(), name)) throw TextFileError(TextFileError::Case::writeProtected);
        if (noOneMayWrite(st) && !overwriteReadOnly) throw TextFileError(TextFileError::Case::readOnly);
        replaceExisting(fileSystem, path, folder.get(), target.name, st, data);
        retireKeptCopies(folder.get(), static_cast<std::uint64_t>(st.st_ino));
    }
    struct stat saved;
    if (::fstatat(folder.get(), name, &saved, AT_SYMLINK_NOFOLLOW) != 0) throw TextFileError(TextFileError::Case::missingOnDisk);
    return stampOf(saved);
}

std::optional<Path> interruptedSave(const Path& path) {
    const SaveTarget target = saveTarget(path);
    const UniqueFd listing(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!listing) return std::nullopt;
    const int folderFd = listing.get();
    struct stat st;
    if (::fstatat(folderFd, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::optional<Path> found;
    for (const std::string& copy : keptCopiesOf(folderFd, static_cast<std::uint64_t>(st.st_ino))) {
        // A copy held by a save that is running now is that save's own.
        UniqueFd held = Leftovers::holdInUse(folderFd, copy.c_str());
        if (!held) continue;
        const auto worth = Leftovers::judgeKeptCopy(folderFd, copy, target.name);
        if (worth == Leftovers::KeptCopy::needless) ::unlinkat(folderFd, copy.c_str(), 0);
        else if (worth == Leftovers::KeptCopy::needed && !found) found = target.folder / copy;
    }
    return found;
}

void restoreInterruptedSave(const Path& path, const Path& kept, FileSystem& fileSystem) {
    const SaveTarget target = saveTarget(path);
    UniqueFd folder = holdFolder(fileSystem, target.folder);
    if (!folder) throw TextFileError(TextFileError::Case::missingOnDisk);
    struct stat st;
    if (::fstatat(folder.get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw TextFileError(TextFileError::Case::missingOnDisk);
    if (!S_ISREG(st.st_mode)) throw TextFileError(TextFileError::Case::notRegularFile);
    // The copy beside the file (as interruptedSave finds it) is read in the same folder, and only
    // into the file whose old text it says it holds.
    const bool beside = kept.parent_path() == target.folder;
    const int keptFolder = beside ? folder.get() : AT_FDCWD;
    const Path keptName = beside ? kept.filename() : kept;
    if (const auto record = Leftovers::savingRecordOf(kept.filename().native());
        record && record->inode != static_cast<std::uint64_t>(st.st_ino))
        throw TextFileError(TextFileError::Case::modifiedOnDisk);
    const int fd = ::openat(keptFolder, keptName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw SystemError(errno, kept);
    FileDescriptor copy(fd);
    const auto bytes = readWhole(fd);
    if (!bytes) throw SystemError(errno, kept);
    replaceExisting(fileSystem, path, folder.get(), target.name, st, *bytes);
    ::unlinkat(keptFolder, keptName.c_str(), 0);
}

void forgetInterruptedSave(const Path& kept) {
    if (::unlink(kept.c_str()) != 0 && errno != ENOENT) throw SystemError(errno, kept);
}

std::string hexDump(Bytes data, std::size_t limit) {
    const size_t n = std::min(data.size(), limit);
    std::string out;
    out.reserve((n / 16 + 1) * 78);
    char buf[32];
    for (size_t offset = 0; offset < n; offset += 16) {
        if (offset > 0) out += '\n';
        std::snprintf(buf, sizeof buf, "%08zx  ", offset);
        out += buf;
        const size_t end = std::min(offset + 16, n);
        std::string hex;
        for (size_t i = offset; i < end; ++i) {
            std::snprintf(buf, sizeof buf, i == offset ? "%02x" : " %02x", data[i]);
            hex += buf;
        }
        hex.resize(47, ' ');
        out += hex;
        out += "  ";
        for (size_t i = offset; i < end; ++i) out += data[i] >= 32 && data[i] <= 126 ? static_cast<char>(data[i]) : '.';
    }
    return out;
}

}  // namespace varomel::TextFile
