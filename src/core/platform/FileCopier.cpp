#include "core/platform/FileCopier.h"

#include "core/platform/Leftovers.h"

#include "core/platform/UniqueFd.h"
#include "core/platform/UnseenFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace varomel::FileCopier {
namespace {

// Kernel copies start with chunks of a few MiB and grow while a chunk takes less than a tenth of
// a second: a fast volume then pays few calls, a slow stick still moves its progress and notices
// a cancellation within a fraction of a second.
constexpr std::int64_t kChunk = 8 << 20;
constexpr std::int64_t kMaxChunk = 256 << 20;
constexpr auto kQuickChunk = std::chrono::milliseconds(100);
// The most asked for ahead of the chunk being copied, from a source that is not cached.
constexpr std::int64_t kReadAhead = 64 << 20;
// Small enough to stay in the processor's cache between the read and the write.
constexpr std::size_t kBuffer = 128 << 10;

// Failures that mean the destination cannot hold this piece of metadata (or we may not set it
// there), as opposed to a failing device or a full volume. Such metadata is left out; the copy
// stands. FUSE drivers of FAT answer ENOSYS where the kernel's answers EPERM.
bool cannotHold(int e) {
    switch (e) {
    case EPERM: case EACCES: case ENOTSUP: case EINVAL: case E2BIG: case ERANGE:
    case ENODATA: case ENOSYS:
        return true;
    default:
        return false;
    }
}

// An extended attribute refused for its kind: the volume holds none of that kind at all.
bool holdsNoneOfItsKind(int e) { return e == ENOTSUP || e == ENOSYS; }

// Reads a list or value whose size may change between the size query and the read.
template <typename Read>
bool readSized(std::vector<char>& out, Read read) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        out.resize(static_cast<size_t>(size));
        if (size == 0) return true;
        ssize_t got = read(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

int copyXattrs(FileSystem& fs, int src, int dst, AttributesLeftOut* leftOut) {
    std::vector<char> names;
    if (!readSized(names, [&](char* b, size_t n) { return fs.listAttributes(src, b, n); }))
        return cannotHold(errno) || errno == EBADF ? 0 : errno;
    std::vector<char> value;
    for (size_t i = 0; i < names.size();) {
        const char* name = names.data() + i;
        i += std::char_traits<char>::length(name) + 1;
        if (std::strcmp(name, kUnfinishedFolder) == 0) continue;
        if (!readSized(value, [&](char* b, size_t n) { return fs.getAttribute(src, name, b, n); })) {
            if (cannotHold(errno)) continue;
            return errno;
        }
        if (fs.setAttribute(dst, name, value.data(), value.size()) == 0) continue;
        const int e = errno;
        if (!cannotHold(e)) return e;
        if (leftOut) (holdsNoneOfItsKind(e) ? leftOut->notHeld : leftOut->refused).emplace_back(name);
    }
    return 0;
}

// Owner first (changing it clears set-id bits), then extended attributes, then the mode, and
// the times last, because every earlier step may touch them. `current` is what the destination
// already has, when known, so that an owner or mode that is already right is not set again.
// `src` may be -1 (a folder we may not open): its attributes are then left out. `leftOut`, when
// given, receives the attributes the destination refused.
int applyMetadata(FileSystem& fs, const struct stat& st, int src, int dst, const struct stat* current = nullptr,
                  AttributesLeftOut* leftOut = nullptr, const char* unmark = nullptr, int* modeRefused = nullptr) {
    mode_t mode = st.st_mode & 07777;
    const bool ownerRight = current && current->st_uid == st.st_uid && current->st_gid == st.st_gid;
    if (!ownerRight && fs.changeOwner(dst, st.st_uid, st.st_gid) != 0) {
        if (!cannotHold(errno)) return errno;
        // We may not give the file away; keep at least its group when we belong to it. A
        // set-id bit must not survive on a file that now belongs to someone else.
        mode &= ~S_ISUID;
        if (fs.changeOwner(dst, static_cast<uid_t>(-1), st.st_gid) != 0) mode &= ~S_ISGID;
    }
    if (src >= 0)
        if (int e = copyXattrs(fs, src, dst, leftOut)) return e;
    if (unmark && fs.removeAttribute(dst, unmark) != 0 && errno != ENODATA && !cannotHold(errno)) return errno;
    const bool modeRight = current && (current->st_mode & 07777) == mode;
    if (!modeRight && fs.changeMode(dst, mode) != 0) {
        if (!cannotHold(errno)) return errno;
        if (modeRefused) *modeRefused = errno;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (fs.setTimes(dst, times) != 0 && !cannotHold(errno)) return errno;
    return 0;
}

int statusOf(FileSystem& fs, int fd, struct stat& st) { return fs.statAt(fd, "", &st, AT_EMPTY_PATH) == 0 ? 0 : errno; }

bool sameTime(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the file `name` of `folderFd` shows the modification time of `source`, as closely as the
// coarsest volume keeps one (FAT: two seconds).
bool showsTimeOf(FileSystem& fs, int folderFd, const char* name, const struct stat& source) {
    struct stat now;
    if (fs.statAt(folderFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return true;  // nothing to tell by
    const long long shown = now.st_mtim.tv_sec * 1000000000LL + now.st_mtim.tv_nsec,
                    wanted = source.st_mtim.tv_sec * 1000000000LL + source.st_mtim.tv_nsec;
    return std::llabs(shown - wanted) < 2000000000LL;
}

// A file named by renaming it may have been dated by the renaming (FAT through FUSE dates it
// then): its times are set again by its name, and read back. False when they did not stick.
bool timeKeptAt(FileSystem& fs, int folderFd, const char* name, const struct stat& source) {
    if (showsTimeOf(fs, folderFd, name, source)) return true;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    return fs.setTimesAt(folderFd, name, times, AT_SYMLINK_NOFOLLOW) == 0 && showsTimeOf(fs, folderFd, name, source);
}

class DataCopy {
public:
    DataCopy(FileSystem& fs, int src, int dst, const std::function<bool()>& cancelled,
             const std::function<void(std::int64_t)>& onBytes)
        : fs_(fs), src_(src), dst_(dst), cancelled_(cancelled), onBytes_(onBytes) {}

    bool wasCancelled() const { return wasCancelled_; }
    // The volume of the call that failed, after run() returned its error.
    Failed::On failedOn() const { return failedOn_; }

    // Returns 0 or the error number; wasCancelled() tells a stop by the token. `target` is the
    // volume written to.
    int run(const struct stat& st, dev_t target) {
        if (cancelled_()) return cancel();
        if (st.st_size > 0 && mayClone(st.st_dev, target)) {
            if (fs_.clone(dst_, src_) == 0) {
                onBytes_(st.st_size);
                return 0;
            }
            if (errno == EOPNOTSUPP || errno == EXDEV || errno == ENOTTY) noClone() = {st.st_dev, target, true};
        }
        // Read in order from start to end, as the kernel is told, so that it reads ahead further.
        ::posix_fadvise(src_, 0, 0, POSIX_FADV_SEQUENTIAL);
        // Fewer blocks than bytes: the file has holes, and only its data is copied.
        if (static_cast<std::int64_t>(st.st_blocks) * 512 < st.st_size) {
            int e = copySparse();
            if (e != EOPNOTSUPP) return e;
        }
        if (int e = copyRange(0, st.st_size)) return e;
        // Every byte the size promised came: a file that grew meanwhile is caught by the check of
        // its status after the copy, so only a size that says nothing (0, as in /proc) needs the
        // read to the end.
        if (st.st_size > 0 && reached_ == st.st_size) return 0;
        return copyToEnd();
    }

private:
    // Volumes that cannot share data between them say so for every file: among thousands of small
    // files the question would cost as much as the copy, so it is asked once per pair.
    struct VolumePair {
        dev_t from = 0, to = 0;
        bool set = false;
    };
    static VolumePair& noClone() {
        thread_local VolumePair pair;
        return pair;
    }
    static bool mayClone(dev_t from, dev_t to) {
        const VolumePair& no = noClone();
        return !(no.set && no.from == from && no.to == to);
    }

    int cancel() {
        wasCancelled_ = true;
        return ECANCELED;
    }

    int beforeChunk(std::int64_t offset) {
        (void)offset;
        if (cancelled_()) return cancel();
        return 0;
    }

    // The data segments one by one; a hole is left a hole. EOPNOTSUPP when the file system
    // cannot tell data from holes and nothing was copied yet.
    int copySparse() {
        off_t pos = 0;
        for (;;) {
            off_t data = fs_.seek(src_, pos, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) break;
                return pos == 0 ? EOPNOTSUPP : source(errno);
            }
            off_t hole = fs_.seek(src_, data, SEEK_HOLE);
            if (hole < 0) return source(errno);
            if (int e = copyRange(data, hole)) return e;
            pos = hole;
        }
        struct stat now;
        if (int e = statusOf(fs_, src_, now)) return source(e);
        // A file that ends in data has its length already (and FAT through FUSE refuses even to
        // truncate to the length a file has).
        if (now.st_size > pos && fs_.truncate(dst_, now.st_size) != 0) {
            // Some drivers (FAT through FUSE) will not lengthen a file: the last hole's zeros are
            // then written, read from the source as any hole reads.
            if (!refusesLengthening(errno) || now.st_size <= pos) return destination(errno);
            return copyRange(pos, now.st_size);
        }
        onBytes_(now.st_size);
        return 0;
    }

    // What a volume answers when it will not make a file longer by truncation.
    static bool refusesLengthening(int code) { return code == EPERM || code == EOPNOTSUPP || code == ENOSYS || code == EINVAL; }

    int source(int code) {
        failedOn_ = Failed::On::source;
        return code;
    }
    int destination(int code) {
        failedOn_ = Failed::On::destination;
        return code;
    }

    // A kernel copy reads one volume and writes the other: when it failed as a call to a FUSE
    // driver that has ended does, a read of the source alone tells which one ended.
    int sideOfDeparture(int code, std::int64_t pos) {
        if (code != ENOTCONN && code != ECONNABORTED) return code;
        char byte;
        return fs_.readAt(src_, &byte, 1, pos) < 0 && (errno == ENOTCONN || errno == ECONNABORTED) ? source(code)
                                                                                                     : destination(code);
    }

    // How the data goes: by the kernel within a volume (copy_file_range); by the kernel across
    // volumes, where copy_file_range refuses (sendfile: each page copied once, where a read and a
    // write copy it twice); else by read and write.
    // Not through a pipe of our own with larger writes than the kernel's own copy makes (64 KiB):
    // ext4 then caches the new file in pieces as large, which took a cached 1 GiB copy 3 to 7 %
    // less time on a quiet machine, but on a busy one, with little free memory left in large
    // runs, up to three times as long in a third of the copies.
    enum class Way { range, send, buffers };

    // The kernel will not copy this way between these files: the next way is tried.
    static bool refusedWay(int code) { return code == EXDEV || code == ENOSYS || code == EOPNOTSUPP || code == EINVAL; }

    // A source read from its disk rather than from the cache, sent to another volume: the next
    // chunk is asked for while this one is copied, so that the disk has more to read at once than
    // the kernel's own read-ahead gives it. A cached source costs one read that cannot wait.
    // Within a volume the kernel's read-ahead is left alone: the pages asked for this way come one
    // by one where its own come in large pieces, and a 1 GiB copy took a fifth longer with them
    // whenever the disk kept up with the copy.
    void readAhead(std::int64_t from, std::int64_t length) {
        if (length <= 0) return;
        char byte;
        struct iovec probe{&byte, 1};
        if (::preadv2(src_, &probe, 1, from, RWF_NOWAIT) >= 0 || errno != EAGAIN) return;
        ::posix_fadvise(src_, from, std::min(length, kReadAhead), POSIX_FADV_WILLNEED);
    }

    // Copies [begin, end) to the same offsets, by the kernel while it can.
    int copyRange(std::int64_t begin, std::int64_t end) {
        std::int64_t pos = begin;
        std::int64_t chunk = kChunk;
        bool placed = false;  // sendfile writes at the destination's offset: set to pos once
        while (pos < end && way_ != Way::buffers) {
            if (int e = beforeChunk(pos)) return e;
            const std::int64_t want = std::min(chunk, end - pos);
            if (way_ == Way::send) readAhead(pos + want, std::min(want, end - pos - want));
            auto started = std::chrono::steady_clock::now();
            ssize_t n;
            if (way_ == Way::range) {
                loff_t in = pos, out = pos;
                n = fs_.copyRange(src_, &in, dst_, &out, static_cast<size_t>(want));
            } else {
                if (!placed && fs_.seek(dst_, pos, SEEK_SET) < 0) return destination(errno);
                placed = true;
                off_t in = pos;
                n = fs_.sendFile(dst_, src_, &in, static_cast<size_t>(want));
            }
            if (n == chunk && chunk < kMaxChunk && std::chrono::steady_clock::now() - started < kQuickChunk) chunk *= 2;
            if (n < 0) {
                if (errno == EINTR) continue;
                // Not between these two file systems, or not by this kernel: the next way.
                if (refusedWay(errno)) {
                    way_ = way_ == Way::range ? Way::send : Way::buffers;
                    continue;
                }
                return sideOfDeparture(errno, pos);
            }
            if (n == 0) break;  // the file is shorter than it was; copyToEnd settles it
            pos += n;
            reached_ = pos;
            onBytes_(pos);
        }
        while (pos < end) {
            ssize_t n = 0;
            if (int e = readWrite(pos, end - pos, n)) return e;
            if (n == 0) break;
            pos += n;
            reached_ = pos;
            onBytes_(pos);
        }
        return 0;
    }

    // Whatever lies beyond the size we were told: a file that grew, or one whose size the file
    // system does not report (/proc). Ends at the first read that gives nothing.
    int copyToEnd() {
        std::int64_t pos = reached_;
        for (;;) {
            ssize_t n = 0;
            if (int e = readWrite(pos, kChunk, n)) return e;
            if (n == 0) return 0;
            pos += n;
            onBytes_(pos);
        }
    }

    int readWrite(std::int64_t pos, std::int64_t want, ssize_t& done) {
        if (int e = beforeChunk(pos)) return e;
        // Page-aligned, as the kernel copies fastest between whole pages.
        thread_local std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, kBuffer)), &std::free);
        if (!buffer) return ENOMEM;
        size_t size = static_cast<size_t>(std::min<std::int64_t>(want, kBuffer));
        ssize_t n;
        do n = fs_.readAt(src_, buffer.get(), size, pos);
        while (n < 0 && errno == EINTR);
        if (n < 0) return source(errno);
        for (ssize_t written = 0; written < n;) {
            ssize_t w = fs_.writeAt(dst_, buffer.get() + written, static_cast<size_t>(n - written), pos + written);
            if (w < 0) {
                if (errno == EINTR) continue;
                return destination(errno);
            }
            written += w;
        }
        done = n;
        return 0;
    }

    FileSystem& fs_;
    int src_;
    int dst_;
    const std::function<bool()>& cancelled_;
    const std::function<void(std::int64_t)>& onBytes_;
    Way way_ = Way::range;
    bool wasCancelled_ = false;
    Failed::On failedOn_ = Failed::On::either;
    std::int64_t reached_ = 0;  // how far a copy from the start has come
};

}  // namespace

Result copyFileAt(FileSystem& fs, int fromFolderFd, const char* fromName, int toFolderFd, const char* toName,
                  const std::function<bool()>& cancelled, const std::function<void(std::int64_t)>& onBytes,
                  struct stat* seen, struct stat* made) {
    using On = Failed::On;
    // O_NONBLOCK: a pipe swapped in for the file must not hang the open.
    UniqueFd src(fs.openAt(fromFolderFd, fromName, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (src.get() < 0) return Failed{errno, false, On::source};
    struct stat st;
    if (int e = statusOf(fs, src.get(), st)) return Failed{e, false, On::source};
    // O_NONBLOCK stays: it means nothing to a regular file.
    if (!S_ISREG(st.st_mode)) return Failed{EINVAL};
    if (seen) *seen = st;

    // No more open to others than the source is; set-id bits only come with the final mode. The
    // copy takes its name only once it is whole and has its attributes.
    UnseenFile dst(fs, toFolderFd, toName, O_WRONLY, st.st_mode & 0777);
    if (dst.fd() < 0) return Failed{dst.error(), true};
    if (made) *made = dst.status();

    DataCopy data(fs, src.get(), dst.fd(), cancelled, onBytes);
    int e = data.run(st, dst.status().st_dev);
    if (e == 0) {
        // A file written, truncated or replaced in place while it was read gives a copy that
        // matches none of its states: it is no copy at all.
        struct stat after;
        if ((e = statusOf(fs, src.get(), after)) != 0) return Failed{e, false, On::source};
        if (after.st_size != st.st_size || !sameTime(after.st_mtim, st.st_mtim) || !sameTime(after.st_ctim, st.st_ctim))
            return Changed{};
        Copied copied;
        if ((e = applyMetadata(fs, st, src.get(), dst.fd(), &dst.status(), &copied.leftOut)) != 0) return Failed{e};
        const bool renamed = dst.namedByRenaming();
        if ((e = dst.publish()) != 0) return Failed{e, true};
        if (renamed) copied.timeNotKept = !timeKeptAt(fs, toFolderFd, toName, st);
        return copied;
    }
    if (data.wasCancelled()) return Cancelled{};
    return Failed{e, e == EFBIG, e == EFBIG ? On::destination : data.failedOn()};
}

Result copyFile(const Path& from, const Path& to, const std::function<bool()>& cancelled,
                const std::function<void(std::int64_t)>& onBytes, FileSystem& fs) {
    return copyFileAt(fs, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), cancelled, onBytes);
}

int readsBackAs(FileSystem& fs, int fromFolderFd, const char* fromName, int toFolderFd, const char* toName,
                bool& same) {
    same = false;
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    UniqueFd from(fs.openAt(fromFolderFd, fromName, kFlags));
    if (!from) return errno;
    UniqueFd to(fs.openAt(toFolderFd, toName, kFlags));
    if (!to) return errno;
    // Pages kept from the writing would show what was written, not what the volume holds.
    ::posix_fadvise(to.get(), 0, 0, POSIX_FADV_DONTNEED);
    constexpr std::size_t kChunk = 256 << 10;
    std::vector<char> a(kChunk), b(kChunk);
    for (;;) {
        const ssize_t n = fs.read(from.get(), a.data(), a.size());
        if (n < 0) return errno;
        if (n == 0) {
            // The copy ends where its source does.
            const ssize_t m = fs.read(to.get(), b.data(), 1);
            if (m < 0) return errno;
            same = m == 0;
            return 0;
        }
        for (std::size_t got = 0; got < static_cast<std::size_t>(n);) {
            const ssize_t m = fs.read(to.get(), b.data() + got, static_cast<std::size_t>(n) - got);
            if (m < 0) return errno;
            if (m == 0) return 0;
            got += static_cast<std::size_t>(m);
        }
        if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) return 0;
    }
}

bool isUnfinishedFolder(FileSystem& fs, int fd) {
    if (fs.getAttribute(fd, kUnfinishedFolder, nullptr, 0) >= 0) return true;
    struct stat st;
    return fs.statAt(fd, "", &st, AT_EMPTY_PATH) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == kFolderAtBirth &&
           st.st_uid == ::geteuid() && Leftovers::madeByKilledWork(fd);
}

mode_t fillingMode(mode_t source, bool finalGroup) {
    const mode_t mode = source & 0777;
    if ((mode & S_IRWXU) == S_IRWXU && finalGroup) return mode;
    const mode_t both = (mode >> 3) & mode & 07;
    return S_IRWXU | both << 3 | both;
}

int copyFolderMetadata(FileSystem& fs, const struct stat& source, int sourceFd, int targetFd,
                       FolderMetadataLeftOut* leftOut, const char* unmark) {
    int modeRefused = 0;
    const int e = applyMetadata(fs, source, sourceFd, targetFd, nullptr, leftOut ? &leftOut->attributes : nullptr,
                                unmark, &modeRefused);
    // Refused as not implemented, or by a volume whose kind keeps no modes: every folder there
    // has the mode the volume gives it, and no copy could have had another.
    const bool holdsModes = modeRefused != ENOSYS && modeRefused != ENOTSUP;
    if (e == 0 && leftOut && modeRefused != 0 && holdsModes) {
        const auto family = fs.volumeKind(targetFd).family;
        if (family != VolumeKind::Family::fat && family != VolumeKind::Family::exfat) leftOut->modeRefused = modeRefused;
    }
    return e;
}

int copyLinkMetadata(FileSystem& fs, const struct stat& source, int targetFolderFd, const char* name) {
    // A link's own mode means nothing on Linux; its owner and times are set without following it.
    if (fs.changeOwnerAt(targetFolderFd, name, source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW) != 0 &&
        !cannotHold(errno))
        return errno;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (fs.setTimesAt(targetFolderFd, name, times, AT_SYMLINK_NOFOLLOW) != 0 && !cannotHold(errno)) return errno;
    return 0;
}

int copyMetadata(const Path& from, const Path& to, FileSystem& fs) {
    struct stat st;
    if (fs.statAt(AT_FDCWD, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return copyLinkMetadata(fs, st, AT_FDCWD, to.c_str());
    UniqueFd src(fs.openAt(AT_FDCWD, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    UniqueFd dst(fs.openAt(AT_FDCWD, to.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (dst.get() < 0) return errno;
    // A folder we may not open for reading still has metadata; its attributes are left out then.
    return applyMetadata(fs, st, src.get(), dst.get());
}

}  // namespace varomel::FileCopier
