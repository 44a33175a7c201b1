#include "core/platform/FileSystem.h"

#include "core/paths/PathTools.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varomel {

// Runs the real call unless the test seam refuses it.
#define VAROMEL_FAULT(kind, fd)                        \
    if (int code = faultOn(Call::kind, fd, nullptr)) { \
        errno = code;                                  \
        return -1;                                     \
    }
// The same for a call about to make a name.
#define VAROMEL_REFUSE_MAKING(what, name, flags)                                   \
    if (int code = refuseMaking(Making::what, name, static_cast<unsigned>(flags))) { \
        errno = code;                                                              \
        return -1;                                                                 \
    }
// The same for a call that names an item in a folder.
#define VAROMEL_FAULT_AT(kind, folderFd, name)              \
    if (int code = faultOn(Call::kind, folderFd, name)) {   \
        errno = code;                                       \
        return -1;                                          \
    }

std::shared_ptr<FileSystem> FileSystem::system() {
    static const std::shared_ptr<FileSystem> real = std::make_shared<FileSystem>();
    return real;
}

int FileSystem::openAt(int folderFd, const char* name, int flags, mode_t mode) {
    VAROMEL_FAULT_AT(open, folderFd, name)
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        VAROMEL_REFUSE_MAKING(unnamedFile, name, flags)
    } else if (flags & O_CREAT) {
        VAROMEL_REFUSE_MAKING(file, name, flags)
    }
    return ::openat(folderFd, name, flags | O_CLOEXEC, mode);
}

int FileSystem::close(int fd) { return ::close(fd); }

int FileSystem::makeFolderAt(int folderFd, const char* name, mode_t mode) {
    VAROMEL_FAULT_AT(makeFolder, folderFd, name)
    VAROMEL_REFUSE_MAKING(folder, name, mode)
    return ::mkdirat(folderFd, name, mode);
}

int FileSystem::renameAt(int fromFolderFd, const char* from, int toFolderFd, const char* to, unsigned flags) {
    VAROMEL_FAULT_AT(rename, fromFolderFd, from)
    VAROMEL_REFUSE_MAKING(renameTarget, to, flags)
    if (int code = refuseRenaming(fromFolderFd, from, toFolderFd, to)) {
        errno = code;
        return -1;
    }
    return ::renameat2(fromFolderFd, from, toFolderFd, to, flags);
}

int FileSystem::linkAt(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags) {
    VAROMEL_FAULT_AT(link, fromFolderFd, from)
    VAROMEL_REFUSE_MAKING(hardLink, to, flags)
    return ::linkat(fromFolderFd, from, toFolderFd, to, flags);
}

int FileSystem::symlinkAt(const char* target, int folderFd, const char* name) {
    VAROMEL_FAULT_AT(link, folderFd, name)
    VAROMEL_REFUSE_MAKING(symbolicLink, name, 0)
    return ::symlinkat(target, folderFd, name);
}

int FileSystem::nameFileAt(int fd, int folderFd, const char* name) {
    VAROMEL_FAULT_AT(nameFile, folderFd, name)
    VAROMEL_REFUSE_MAKING(naming, name, 0)
    // Named by its descriptor where the kernel lets this process: the way through /proc makes the
    // kernel build an entry for the descriptor, which a copy of many small files pays for file by
    // file. A kernel that refuses it refuses it every time, so after one refusal it is not asked.
    static std::atomic<bool> byDescriptor{true};
    const bool tryDescriptor = byDescriptor.load(std::memory_order_relaxed);
    if (tryDescriptor) {
        if (::linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    }
    char entry[40];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    const int named = ::linkat(AT_FDCWD, entry, folderFd, name, AT_SYMLINK_FOLLOW);
    if (named == 0 && tryDescriptor) byDescriptor.store(false, std::memory_order_relaxed);
    return named;
}

int FileSystem::unlinkAt(int folderFd, const char* name, int flags) {
    VAROMEL_FAULT_AT(remove, folderFd, name)
    return ::unlinkat(folderFd, name, flags);
}

ssize_t FileSystem::readLinkAt(int folderFd, const char* name, char* buffer, std::size_t size) {
    VAROMEL_FAULT_AT(readLink, folderFd, name)
    return ::readlinkat(folderFd, name, buffer, size);
}

int FileSystem::statAt(int folderFd, const char* name, struct stat* status, int flags) {
    VAROMEL_FAULT_AT(status, folderFd, name)
    return ::fstatat(folderFd, name, status, flags);
}

int FileSystem::statxAt(int folderFd, const char* name, int flags, unsigned mask, struct statx* status) {
    VAROMEL_FAULT_AT(status, folderFd, name)
    return ::statx(folderFd, name, flags, mask, status);
}

int FileSystem::changeMode(int fd, mode_t mode) {
    VAROMEL_FAULT(changeMode, fd)
    return ::fchmod(fd, mode);
}

int FileSystem::changeModeAt(int folderFd, const char* name, mode_t mode, int flags) {
    VAROMEL_FAULT_AT(changeMode, folderFd, name)
    return ::fchmodat(folderFd, name, mode, flags);
}

int FileSystem::changeOwner(int fd, uid_t owner, gid_t group) {
    VAROMEL_FAULT(changeOwner, fd)
    return ::fchown(fd, owner, group);
}

int FileSystem::changeOwnerAt(int folderFd, const char* name, uid_t owner, gid_t group, int flags) {
    VAROMEL_FAULT_AT(changeOwner, folderFd, name)
    return ::fchownat(folderFd, name, owner, group, flags);
}

int FileSystem::setTimes(int fd, const struct timespec times[2]) {
    VAROMEL_FAULT(setTimes, fd)
    return ::futimens(fd, times);
}

int FileSystem::setTimesAt(int folderFd, const char* name, const struct timespec times[2], int flags) {
    VAROMEL_FAULT_AT(setTimes, folderFd, name)
    return ::utimensat(folderFd, name, times, flags);
}

ssize_t FileSystem::read(int fd, void* buffer, std::size_t size) {
    VAROMEL_FAULT(read, fd)
    return ::read(fd, buffer, size);
}

ssize_t FileSystem::readAt(int fd, void* buffer, std::size_t size, off_t offset) {
    VAROMEL_FAULT(read, fd)
    return ::pread(fd, buffer, size, offset);
}

ssize_t FileSystem::write(int fd, const void* buffer, std::size_t size) {
    VAROMEL_FAULT(write, fd)
    return ::write(fd, buffer, size);
}

ssize_t FileSystem::writeAt(int fd, const void* buffer, std::size_t size, off_t offset) {
    VAROMEL_FAULT(write, fd)
    return ::pwrite(fd, buffer, size, offset);
}

ssize_t FileSystem::copyRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, std::size_t size) {
    VAROMEL_FAULT(write, fromFd)
    return ::copy_file_range(fromFd, fromOffset, toFd, toOffset, size, 0);
}

ssize_t FileSystem::sendFile(int toFd, int fromFd, off_t* fromOffset, std::size_t size) {
    VAROMEL_FAULT(write, fromFd)
    return ::sendfile(toFd, fromFd, fromOffset, size);
}

int FileSystem::clone(int toFd, int fromFd) {
    VAROMEL_FAULT(clone, fromFd)
    return ::ioctl(toFd, FICLONE, fromFd);
}

off_t FileSystem::seek(int fd, off_t offset, int whence) {
    VAROMEL_FAULT(seek, fd)
    return ::lseek(fd, offset, whence);
}

int FileSystem::truncate(int fd, off_t size) {
    VAROMEL_FAULT(write, fd)
    if (int code = refuseTruncating(fd, size)) {
        errno = code;
        return -1;
    }
    return ::ftruncate(fd, size);
}

int FileSystem::sync(int fd) {
    VAROMEL_FAULT(sync, fd)
    return ::fsync(fd);
}

int FileSystem::syncVolume(int fd) {
    VAROMEL_FAULT(sync, fd)
    return ::syncfs(fd);
}

ssize_t FileSystem::listAttributes(int fd, char* buffer, std::size_t size) {
    VAROMEL_FAULT(attributes, fd)
    return ::flistxattr(fd, buffer, size);
}

ssize_t FileSystem::getAttribute(int fd, const char* name, void* buffer, std::size_t size) {
    VAROMEL_FAULT(attributes, fd)
    return ::fgetxattr(fd, name, buffer, size);
}

int FileSystem::setAttribute(int fd, const char* name, const void* value, std::size_t size, int flags) {
    VAROMEL_FAULT(attributes, fd)
    return ::fsetxattr(fd, name, value, size, flags);
}

int FileSystem::removeAttribute(int fd, const char* name) {
    VAROMEL_FAULT(attributes, fd)
    return ::fremovexattr(fd, name);
}

ssize_t FileSystem::readFolder(int fd, void* buffer, std::size_t size) {
    VAROMEL_FAULT(readFolder, fd)
    ssize_t length = ::syscall(SYS_getdents64, fd, buffer, size);
    if (length <= 0) return length;
    const std::optional<std::string> label = labelEntryIn(fd);
    if (!label) return length;
    return withoutLabel(fd, static_cast<char*>(buffer), size, length, *label);
}

ssize_t FileSystem::withoutLabel(int fd, char* bytes, std::size_t size, ssize_t length, const std::string& label) {
    if (length <= 0) return length;
    for (ssize_t offset = 0; offset < length;) {
        const auto* record = reinterpret_cast<const struct dirent64*>(bytes + offset);
        const std::size_t recordLength = record->d_reclen;
        struct stat status;
        // Only the empty file the driver makes of the label: an item of the user's of that name stays.
        if (label == record->d_name && (record->d_type == DT_REG || record->d_type == DT_UNKNOWN) &&
            ::fstatat(fd, record->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_size == 0) {
            std::memmove(bytes + offset, bytes + offset + recordLength, static_cast<std::size_t>(length - offset) - recordLength);
            length -= static_cast<ssize_t>(recordLength);
        } else {
            offset += static_cast<ssize_t>(recordLength);
        }
    }
    // A read that held the label alone is no end of the folder.
    return length == 0 ? withoutLabel(fd, bytes, size, ::syscall(SYS_getdents64, fd, bytes, size), label) : length;
}

#undef VAROMEL_FAULT
#undef VAROMEL_FAULT_AT
#undef VAROMEL_REFUSE_MAKING

std::optional<std::int64_t> FileSystem::availableCapacity(const Path& onVolume) {
    return PathTools::availableCapacity(onVolume);
}

bool FileSystem::isCaseSensitiveVolume(const Path& folder) {
    // FAT and exFAT read through FUSE ignore case as they do through the kernel, but statfs only
    // says "FUSE".
    if (int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        const VolumeKind kind = volumeKind(fd);
        ::close(fd);
        if (kind.family == VolumeKind::Family::fat || kind.family == VolumeKind::Family::exfat) return false;
    }
    return PathTools::isCaseSensitiveVolume(folder);
}

VolumeKind FileSystem::volumeKind(int folderFd) { return VolumeKind::of(folderFd); }

std::optional<std::string> FileSystem::labelEntryIn(int folderFd) {
    // Whether the folder is a mount's root is the system's to say, without asking the driver.
    struct statx status;
    if (::statx(folderFd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &status) != 0 ||
        !(status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) || !(status.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return std::nullopt;
    VolumeKind kind = volumeKind(folderFd);
    if (kind.labelEntry.empty()) return std::nullopt;
    return std::move(kind.labelEntry);
}

bool FileSystem::volumeLeft(int fd, std::uint64_t mount, int code) {
    // A volume whose serving process is gone (FUSE) answers the calls it was serving with the
    // first and every later call with the second; nothing else does for calls on files.
    if (code == ECONNABORTED || code == ENOTCONN) return true;
    // What calls on a volume that left answer: a device gone (EIO, ENODEV, ENXIO), a handle the
    // server no longer knows (ESTALE), or a path that now leads into the empty mount point.
    if (code != EIO && code != ENODEV && code != ENXIO && code != ESTALE && code != ENOENT) return false;
    // By mount, not by device: the items of one volume may show devices of their own (subvolumes),
    // while a mount that left is gone from the table even when its descriptors still work.
    if (fd >= 0) {
        struct statx status;
        if (statxAt(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0)
            return errno == ENOTCONN || errno == ECONNABORTED || errno == ENODEV || errno == ENXIO;
        mount = mountOf(status);
    }
    return mount != 0 && !isMounted(mount);
}

std::uint64_t FileSystem::mountOf(const struct statx& status) {
    if (!(status.stx_mask & STATX_MNT_ID)) return 0;
    // The kernel's stx_mnt_id, which this C library knows only as the padding after the device.
    constexpr std::size_t at = offsetof(struct statx, stx_dev_minor) + sizeof(status.stx_dev_minor);
    static_assert(at == 0x90 && sizeof(struct statx) >= at + sizeof(std::uint64_t));
    std::uint64_t mount;
    std::memcpy(&mount, reinterpret_cast<const char*>(&status) + at, sizeof mount);
    return mount;
}

bool FileSystem::isMounted(std::uint64_t mount) {
    std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table) return true;
    // Each line starts with the mount's number.
    bool found = false;
    char line[4096];
    while (!found && std::fgets(line, sizeof line, table)) {
        unsigned long long id = 0;
        if (std::sscanf(line, "%llu", &id) == 1 && id == mount) found = true;
        // The rest of a line longer than the buffer is not the start of another.
        while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, table)) {
        }
    }
    std::fclose(table);
    return found;
}

std::optional<FileOperationError> FileSystem::refusalOf(int folderFd, const std::string& name, int code) {
    // The numbers such volumes answer with for a name they cannot hold: EINVAL from the kernel's
    // drivers, EPERM or even ENOENT from FUSE ones.
    switch (code) {
    case EPERM: case EINVAL: case ENOENT: case ENAMETOOLONG: case EILSEQ:
        break;
    default:
        return std::nullopt;
    }
    if (auto refusal = volumeKind(folderFd).refusalOfName(name)) return FileOperationError::volumeCannotHold(*refusal);
    return std::nullopt;
}

FileOperationError FileSystem::failureOf(int folderFd, int code, SystemAction action, const Path& path) {
    if (code == EPERM && folderFd >= 0 && volumeKind(folderFd).family != VolumeKind::Family::other)
        return FileOperationError::driverRefused(code, action, path);
    return FileOperationError::system(code, action, path);
}

}  // namespace varomel
