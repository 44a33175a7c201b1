#pragma once

#include "core/model/FileOperationError.h"
#include "core/model/Path.h"
#include "core/platform/VolumeKind.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace varomel {

// The system calls the engines make, in one place. Every call behaves like the system call it
// names (a result of -1 with errno set on failure), so engine code reads like ordinary POSIX code.
// Tests wrap it by overriding fault(): the Nth call of a kind can then fail with a chosen error
// number, which is how a read error, a full volume or a refused folder is shown without root
// privileges or special volumes. The volume questions are here too, so a test can present a
// case-insensitive volume or one without room.
class FileSystem {
public:
    // The kinds of calls a test can make fail.
    enum class Call {
        open,          // openAt
        makeFolder,    // makeFolderAt
        rename,        // renameAt
        link,          // linkAt, symlinkAt
        nameFile,      // nameFileAt
        remove,        // unlinkAt
        readLink,      // readLinkAt
        status,        // statAt, statxAt
        changeMode,    // changeMode, changeModeAt
        changeOwner,   // changeOwner, changeOwnerAt
        setTimes,      // setTimes, setTimesAt
        read,          // read, readAt
        write,         // write, writeAt, copyRange, sendFile, truncate
        seek,          // seek
        sync,          // sync, syncVolume
        attributes,    // listAttributes, getAttribute, setAttribute, removeAttribute
        readFolder,    // readFolder
        clone,         // clone: a refusal only means the data is copied instead
    };

    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem() = default;

    // The real file system, shared by everyone who does not bring a wrapped one.
    static std::shared_ptr<FileSystem> system();
    // Whether readers and helper threads may make its calls beside the caller's: the system's own
    // may; a test's stand-in, whose Nth-call failures must come in order, may not unless it says so.
    virtual bool sharesCallsWithHelpers() const { return this == system().get(); }

    int openAt(int folderFd, const char* name, int flags, mode_t mode = 0);
    int close(int fd);  // never fails by injection: a close that fails has still closed
    int makeFolderAt(int folderFd, const char* name, mode_t mode);
    // renameat2; `flags` as RENAME_NOREPLACE / RENAME_EXCHANGE.
    int renameAt(int fromFolderFd, const char* from, int toFolderFd, const char* to, unsigned flags = 0);
    int linkAt(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags = 0);
    int symlinkAt(const char* target, int folderFd, const char* name);
    // Gives the open file `fd`, made without a name (O_TMPFILE), the name `name` in `folderFd`;
    // never replaces an item (EEXIST). Needs /proc: linkat by descriptor alone takes a privilege.
    int nameFileAt(int fd, int folderFd, const char* name);
    int unlinkAt(int folderFd, const char* name, int flags = 0);
    ssize_t readLinkAt(int folderFd, const char* name, char* buffer, std::size_t size);
    int statAt(int folderFd, const char* name, struct stat* status, int flags);
    int statxAt(int folderFd, const char* name, int flags, unsigned mask, struct statx* status);
    int changeMode(int fd, mode_t mode);
    int changeModeAt(int folderFd, const char* name, mode_t mode, int flags = 0);
    int changeOwner(int fd, uid_t owner, gid_t group);
    int changeOwnerAt(int folderFd, const char* name, uid_t owner, gid_t group, int flags);
    int setTimes(int fd, const struct timespec times[2]);
    int setTimesAt(int folderFd, const char* name, const struct timespec times[2], int flags);
    ssize_t read(int fd, void* buffer, std::size_t size);
    ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset);
    ssize_t write(int fd, const void* buffer, std::size_t size);
    ssize_t writeAt(int fd, const void* buffer, std::size_t size, off_t offset);
    ssize_t copyRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, std::size_t size);
    // sendfile: from `fromOffset` of one file to the current offset of the other, by the kernel.
    ssize_t sendFile(int toFd, int fromFd, off_t* fromOffset, std::size_t size);
    int clone(int toFd, int fromFd);  // ioctl(FICLONE)
    off_t seek(int fd, off_t offset, int whence);
    int truncate(int fd, off_t size);
    int sync(int fd);
    int syncVolume(int fd);
    // Extended attributes of an open item; `fd` may be an O_PATH descriptor of a link only where
    // the kernel allows it, so link attributes go by folder and name.
    ssize_t listAttributes(int fd, char* buffer, std::size_t size);
    ssize_t getAttribute(int fd, const char* name, void* buffer, std::size_t size);
    int setAttribute(int fd, const char* name, const void* value, std::size_t size, int flags = 0);
    int removeAttribute(int fd, const char* name);
    // getdents64 on an open folder. The entry in which a driver lists the volume's label is left
    // out: it is no item, and moved or trashed it would become an ordinary file.
    ssize_t readFolder(int fd, void* buffer, std::size_t size);

    // Bytes a non-privileged writer may still use on the volume holding `onVolume`; none when
    // the volume cannot be asked.
    virtual std::optional<std::int64_t> availableCapacity(const Path& onVolume);
    // Whether names that differ only in letter case are two items in `folder`.
    virtual bool isCaseSensitiveVolume(const Path& folder);
    // The kind of the volume holding the open folder `folderFd`.
    virtual VolumeKind volumeKind(int folderFd);
    // The name under which the volume's label is listed among the items of the open folder
    // `folderFd`: the label entry of its kind when the folder is the volume's root; none elsewhere.
    virtual std::optional<std::string> labelEntryIn(int folderFd);

    // After the volume holding `folderFd` refused to make or take the name `name` with the error
    // number `code`: why, when the volume's kind tells (a character FAT refuses, a name too
    // long). None when the kind says nothing more than the number.
    std::optional<FileOperationError> refusalOf(int folderFd, const std::string& name, int code);
    // The error of a call on the volume holding `folderFd` that failed with `code`: the driver's
    // refusal where the volume's kind answers EPERM for reasons of its own (FAT, exFAT, NTFS
    // through FUSE), so that no one is sent to check permissions; else the system's error.
    FileOperationError failureOf(int folderFd, int code, SystemAction action, const Path& path);

    // After a call on the volume of the open item `fd` failed with `code`: whether that volume has
    // left (unmounted, pulled out, or served by a process that has ended), rather than failed at
    // one item. Where `fd` cannot be asked (-1, AT_FDCWD), the mount numbered `mount` (see
    // mountOf) is looked for among those still mounted; 0 means unknown.
    bool volumeLeft(int fd, std::uint64_t mount, int code);
    // Whether the mount numbered `mount` is still in this process's mount table; true when that
    // cannot be told.
    virtual bool isMounted(std::uint64_t mount);
    // The number of the mount that holds an item, from its status read with STATX_MNT_ID (the
    // first field of /proc/self/mountinfo); 0 when the system did not tell.
    static std::uint64_t mountOf(const struct statx& status);

protected:
    // What a call is about to make under a new name.
    enum class Making { file, unnamedFile, folder, hardLink, symbolicLink, renameTarget, naming };
    // Asked before a call makes the name `name` (a path, or a name in a folder) with the call's
    // flags (open's, or renameat2's); a nonzero answer becomes that call's error number and the
    // real call is not made. Tests present the refusals of other kinds of volume through it: a
    // rename flag or hard links that a volume does not know, names it cannot hold.
    virtual int refuseMaking(Making, const char* /*name*/, unsigned /*flags*/) { return 0; }
    // Asked before a rename of `from` in the folder `fromFolderFd` to `to` in `toFolderFd` (either
    // folder may be AT_FDCWD, its name a path); a nonzero answer becomes the rename's error number
    // and the real call is not made. Tests present folders of one volume that the system cannot
    // rename between (EXDEV, as across two mounts of one volume).
    virtual int refuseRenaming(int /*fromFolderFd*/, const char* /*from*/, int /*toFolderFd*/, const char* /*to*/) {
        return 0;
    }
    // Asked before a truncate of the open file `fd` to `size` bytes; a nonzero answer becomes its
    // error number and the real call is not made. Tests present drivers that will not make a file
    // longer that way (FAT through FUSE answers EPERM).
    virtual int refuseTruncating(int /*fd*/, off_t /*size*/) { return 0; }
    // Asked before every call of the kind, in the calling thread; a nonzero answer becomes that
    // call's error number and the real call is not made.
    virtual int fault(Call) { return 0; }
    // The same for a call that names an item relative to a folder (or a path); by default the
    // name does not matter.
    virtual int faultAt(Call kind, const char* /*name*/) { return fault(kind); }
    // The same, told which open item the call is on: `fd` is the item itself, or the folder that
    // `name` is in (null for a call on the item alone). By default only the name matters.
    virtual int faultOn(Call kind, int /*fd*/, const char* name) { return name ? faultAt(kind, name) : fault(kind); }

private:
    // The `length` bytes of records read from the folder `fd` into `bytes` (`size` bytes) with the
    // label's entry taken out.
    ssize_t withoutLabel(int fd, char* bytes, std::size_t size, ssize_t length, const std::string& label);
};

}  // namespace varomel
