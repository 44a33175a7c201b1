#include "core/platform/UnseenFile.h"

#include "core/model/Uuid.h"
#include "core/platform/RenameExclusive.h"

#include "core/platform/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <tuple>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varomel {
namespace {

// A file without a name is named through its entry in /proc; without /proc it never could be.
bool canNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// The volume or the kernel cannot make a file without a name.
bool noUnnamedFiles(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

// A hidden file younger than this may have just been made by a writer that has not yet locked it.
constexpr auto kSettled = std::chrono::seconds(10);

bool isOurPartialName(std::string_view name) {
    const std::string_view prefix = UnseenFile::temporaryPrefix;
    return name.size() == prefix.size() + 36 && name.substr(0, prefix.size()) == prefix;
}

// Folders already cleared of stale hidden files by this process: each is looked through once. A
// folder made anew may get the number of one removed before, so its birth time, where the volume
// keeps one, tells the two apart.
bool firstVisit(const struct statx& folder) {
    using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t, std::uint32_t>;
    static std::mutex mutex;
    static std::set<Key> visited;
    const bool born = (folder.stx_mask & STATX_BTIME) != 0;
    std::lock_guard lock(mutex);
    return visited
        .emplace(folder.stx_dev_major, folder.stx_dev_minor, folder.stx_ino, born ? folder.stx_btime.tv_sec : 0,
                 born ? folder.stx_btime.tv_nsec : 0)
        .second;
}

// Removes the hidden files of ours in `folderFd` that nobody writes any more: a copy killed on the
// way leaves one, and on a stick it may be as large as the file was. A writer holds a lock on its
// file while it lives, so a file whose lock can be taken has lost its writer, whichever process
// of ours that was; files of other users and other names are never touched.
void removeStalePartials(FileSystem& fs, int folderFd) {
    struct statx folder;
    if (fs.statxAt(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folder) != 0 || !firstVisit(folder)) return;
    UniqueFd listing(fs.openAt(folderFd, ".", O_RDONLY | O_DIRECTORY));
    if (!listing) return;
    std::vector<std::string> names;
    alignas(8) char buffer[32 * 1024];
    for (;;) {
        const ssize_t n = fs.readFolder(listing.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            struct Entry {
                std::uint64_t inode;
                std::int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            if (isOurPartialName(entry->name)) names.emplace_back(entry->name);
            at += entry->length;
        }
    }
    const auto now = std::chrono::system_clock::now();
    for (const std::string& name : names) {
        UniqueFd fd(fs.openAt(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st, named;
        if (!fd || fs.statAt(fd.get(), "", &st, AT_EMPTY_PATH) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
        if (now - modified < kSettled) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (fs.statAt(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino)
            fs.unlinkAt(folderFd, name.c_str());
    }
}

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
    if (canNameUnnamedFiles()) {
        fd_ = fs_.openAt(folder_, folder.c_str(), O_TMPFILE | access, mode);
        if (fd_ >= 0) return;
        if (!noUnnamedFiles(errno)) {
            error_ = errno;
            return;
        }
    }
    const std::string place = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
    if (UniqueFd parent(fs_.openAt(folder_, folder.c_str(), O_PATH | O_DIRECTORY)); parent)
        removeStalePartials(fs_, parent.get());
    for (int attempt = 0; attempt < 16; ++attempt) {
        hidden_ = place + std::string(temporaryPrefix) + Uuid::random().string();
        fd_ = fs_.openAt(folder_, hidden_.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd_ >= 0) {
            // Held until the file is named or discarded, and by the kernel for a process that
            // dies: a later writer in this folder tells a live file from a stale one by it. It is
            // held through a descriptor of its own, so that closing the file before naming it
            // (to hear of data lost at close) leaves it held until the name is given.
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
    hidden_.clear();
}

UnseenFile::~UnseenFile() { discard(); }

int UnseenFile::publish() {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    if (!hidden_.empty()) {
        // Closed first: a close that reports lost data must stop the file from being named.
        const int fd = std::exchange(fd_, -1);
        int code = fs_.close(fd) == 0 ? renameExclusiveAt(fs_, folder_, hidden_.c_str(), folder_, name_.c_str()) : errno;
        if (code != 0) {
            discard();
            return code;
        }
        hidden_.clear();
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
    if (!hidden_.empty()) fs_.unlinkAt(folder_, hidden_.c_str());
    hidden_.clear();
    unlock();
}

void UnseenFile::unlock() {
    if (lock_ >= 0) ::close(std::exchange(lock_, -1));
}

}  // namespace varomel
