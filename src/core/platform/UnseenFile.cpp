#include "core/platform/UnseenFile.h"

#include "core/platform/Leftovers.h"
#include "core/platform/RenameExclusive.h"

#include "core/platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varomel {
namespace {

// A file without a name is named through its entry in /proc; without /proc it never could be.
bool canNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// The volume or the kernel cannot make a file without a name.
bool noUnnamedFiles(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

}  // namespace

UnseenFile::UnseenFile(FileSystem& fs, int folderFd, std::string name, int access, mode_t mode)
    : fs_(fs), folder_(folderFd), name_(std::move(name)) {
    create(access, mode);
    if (fd_ >= 0 && fs_.statAt(fd_, "", &status_, AT_EMPTY_PATH) != 0) {
        error_ = errno;
        discard();
    }
}

void UnseenFile::create(int access, mode_t mode) {
    const auto slash = name_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name_.substr(0, slash);
    UniqueFd opened(slash == std::string::npos ? -1 : ::openat(folder_, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int parent = slash == std::string::npos ? folder_ : opened.get();
    if (canNameUnnamedFiles()) {
        fd_ = fs_.openAt(folder_, folder.c_str(), O_TMPFILE | access, mode);
        if (fd_ >= 0) return;
        if (!noUnnamedFiles(errno)) {
            error_ = errno;
            return;
        }
    }
    if (parent >= 0 && fs_.volumeKind(parent).renamingFilesSpoilsFolders) {
        createUnderItsName(parent, access, mode);
        return;
    }
    const std::string place = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
    const bool shortForm = parent >= 0 && Leftovers::wantsShortNames(fs_, parent);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string hidden = Leftovers::hiddenName(Leftovers::Role::partial, shortForm);
        // Recorded before it is made, so that a process killed at any moment leaves nothing that
        // a later one would not know for its own.
        if (parent >= 0 || parent == AT_FDCWD) record_ = Leftovers::record(parent, hidden, Leftovers::Role::partial);
        hidden_ = place + hidden;
        fd_ = fs_.openAt(folder_, hidden_.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd_ >= 0) {
            // Held until the file is named or discarded, and by the kernel for a process that
            // dies: a later writer in this folder tells a live file from a stale one by it. It is
            // held through a descriptor of its own, so that closing the file before naming it
            // (to hear of data lost at close) leaves it held until the name is given.
            if (Leftovers::markInUse(fd_)) lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
            return;
        }
        const int code = errno;
        record_.forget();
        errno = code;
        if (errno != EEXIST) break;
    }
    error_ = errno;
    hidden_.clear();
}

void UnseenFile::createUnderItsName(int parent, int access, mode_t mode) {
    const std::string name = name_.substr(name_.rfind('/') + 1);
    // Recorded before it is made; its identity, which alone proves it ours, once it is.
    record_ = Leftovers::record(parent, name, Leftovers::Role::unfinished);
    if (!record_) {
        error_ = errno;
        return;
    }
    fd_ = fs_.openAt(folder_, name_.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd_ < 0) {
        error_ = errno;
        record_.forget();
        return;
    }
    underItsName_ = true;
    if (Leftovers::markInUse(fd_)) lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fs_.statAt(fd_, "", &status_, AT_EMPTY_PATH) != 0 || !record_.identify(name, Leftovers::identityOf(fd_, ""))) {
        error_ = errno;
        discard();
    }
}

bool UnseenFile::nameIsStillOurs() {
    struct stat now;
    return fs_.statAt(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == status_.st_dev &&
           now.st_ino == status_.st_ino;
}

UnseenFile::~UnseenFile() { discard(); }

int UnseenFile::publish() {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    if (underItsName_) {
        // A close that reports lost data takes the name away again.
        if (fs_.close(std::exchange(fd_, -1)) != 0) {
            const int code = errno;
            discard();
            return code;
        }
        underItsName_ = false;
        record_.forget();
        unlock();
        return 0;
    }
    if (!hidden_.empty()) {
        // Closed first: a close that reports lost data must stop the file from being named.
        const int fd = std::exchange(fd_, -1);
        int code = fs_.close(fd) == 0 ? renameExclusiveAt(fs_, folder_, hidden_.c_str(), folder_, name_.c_str()) : errno;
        if (code != 0) {
            discard();
            return code;
        }
        hidden_.clear();
        record_.forget();
        unlock();
        return 0;
    }
    if (fs_.nameFileAt(fd_, folder_, name_.c_str()) != 0) {
        const int code = errno;
        discard();
        return code;
    }
    const int fd = std::exchange(fd_, -1);
    if (fs_.close(fd) == 0) return 0;
    // Some file systems only say at close that the data did not reach the disk: the name goes
    // again, as long as it is still this file's.
    const int code = errno;
    struct stat now;
    if (fs_.statAt(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == status_.st_dev &&
        now.st_ino == status_.st_ino)
        fs_.unlinkAt(folder_, name_.c_str());
    return code;
}

void UnseenFile::discard() {
    if (fd_ >= 0) fs_.close(std::exchange(fd_, -1));
    if (underItsName_) {
        underItsName_ = false;
        // Only this very file goes; one that stays stays recorded for a later sweep.
        if (!nameIsStillOurs() || fs_.unlinkAt(folder_, name_.c_str()) == 0) record_.forget();
    }
    // A file that stays (the volume would not let it go) stays recorded for a later sweep.
    if (!hidden_.empty() && (fs_.unlinkAt(folder_, hidden_.c_str()) == 0 || errno == ENOENT)) record_.forget();
    hidden_.clear();
    unlock();
}

void UnseenFile::unlock() {
    if (lock_ >= 0) ::close(std::exchange(lock_, -1));
}

}  // namespace varomel
