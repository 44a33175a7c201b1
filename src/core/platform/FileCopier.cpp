#include "core/platform/FileCopier.h"

#include "core/platform/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
// Small enough to stay in the processor's cache between the read and the write.
constexpr std::size_t kBuffer = 128 << 10;

std::function<int(std::int64_t)>& chunkFault() {
    static std::function<int(std::int64_t)> fault;
    return fault;
}


// Failures that mean the destination cannot hold this piece of metadata (or we may not set it
// there), as opposed to a failing device. Such metadata is left out; the copy stands.
bool cannotHold(int e) {
    switch (e) {
    case EPERM: case EACCES: case ENOTSUP: case EINVAL: case E2BIG: case ERANGE:
    case ENOSPC: case EDQUOT: case ENODATA:
        return true;
    default:
        return false;
    }
}

// One end of a metadata copy: an open descriptor, or a path that is never followed (links).
struct Ref {
    int fd;
    const char* path;
};

ssize_t listXattrs(Ref r, char* buf, size_t size) {
    return r.fd >= 0 ? ::flistxattr(r.fd, buf, size) : ::llistxattr(r.path, buf, size);
}
ssize_t getXattr(Ref r, const char* name, void* buf, size_t size) {
    return r.fd >= 0 ? ::fgetxattr(r.fd, name, buf, size) : ::lgetxattr(r.path, name, buf, size);
}
int setXattr(Ref r, const char* name, const void* value, size_t size) {
    return r.fd >= 0 ? ::fsetxattr(r.fd, name, value, size, 0) : ::lsetxattr(r.path, name, value, size, 0);
}
int changeOwner(Ref r, uid_t uid, gid_t gid) {
    return r.fd >= 0 ? ::fchown(r.fd, uid, gid) : ::lchown(r.path, uid, gid);
}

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

int copyXattrs(Ref src, Ref dst) {
    std::vector<char> names;
    if (!readSized(names, [&](char* b, size_t n) { return listXattrs(src, b, n); }))
        return cannotHold(errno) ? 0 : errno;
    std::vector<char> value;
    for (size_t i = 0; i < names.size();) {
        const char* name = names.data() + i;
        i += std::char_traits<char>::length(name) + 1;
        if (!readSized(value, [&](char* b, size_t n) { return getXattr(src, name, b, n); })) {
            if (cannotHold(errno)) continue;
            return errno;
        }
        if (setXattr(dst, name, value.data(), value.size()) != 0 && !cannotHold(errno)) return errno;
    }
    return 0;
}

// Owner first (changing it clears set-id bits), then extended attributes, then the mode, and
// the times last, because every earlier step may touch them. `current` is what the destination
// already has, when known, so that an owner or mode that is already right is not set again.
int applyMetadata(const struct stat& st, Ref src, Ref dst, bool isLink, const struct stat* current = nullptr) {
    mode_t mode = st.st_mode & 07777;
    const bool ownerRight = current && current->st_uid == st.st_uid && current->st_gid == st.st_gid;
    if (!ownerRight && changeOwner(dst, st.st_uid, st.st_gid) != 0) {
        if (!cannotHold(errno)) return errno;
        // We may not give the file away; keep at least its group when we belong to it. A
        // set-id bit must not survive on a file that now belongs to someone else.
        mode &= ~S_ISUID;
        if (changeOwner(dst, static_cast<uid_t>(-1), st.st_gid) != 0) mode &= ~S_ISGID;
    }
    if (int e = copyXattrs(src, dst)) return e;
    const bool modeRight = current && (current->st_mode & 07777) == mode;
    if (!isLink && !modeRight && ::fchmod(dst.fd, mode) != 0 && !cannotHold(errno)) return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    int rc = dst.fd >= 0 ? ::futimens(dst.fd, times)
                         : ::utimensat(AT_FDCWD, dst.path, times, AT_SYMLINK_NOFOLLOW);
    if (rc != 0 && !cannotHold(errno)) return errno;
    return 0;
}

class DataCopy {
public:
    DataCopy(int src, int dst, const std::function<bool()>& cancelled,
             const std::function<void(std::int64_t)>& onBytes)
        : src_(src), dst_(dst), cancelled_(cancelled), onBytes_(onBytes) {}

    bool wasCancelled() const { return wasCancelled_; }

    // Returns 0 or the error number; wasCancelled() tells a stop by the token.
    int run(const struct stat& st) {
        if (cancelled_()) return cancel();
        if (!chunkFault() && st.st_size > 0 && ::ioctl(dst_, FICLONE, src_) == 0) {
            onBytes_(st.st_size);
            return 0;
        }
        // Fewer blocks than bytes: the file has holes, and only its data is copied.
        if (static_cast<std::int64_t>(st.st_blocks) * 512 < st.st_size) {
            int e = copySparse();
            if (e != EOPNOTSUPP) return e;
        }
        if (int e = copyRange(0, st.st_size)) return e;
        return copyToEnd();
    }

private:
    int cancel() {
        wasCancelled_ = true;
        return ECANCELED;
    }

    int beforeChunk(std::int64_t offset) {
        if (cancelled_()) return cancel();
        if (auto& fault = chunkFault()) return fault(offset);
        return 0;
    }

    // The data segments one by one; a hole is left a hole. EOPNOTSUPP when the file system
    // cannot tell data from holes and nothing was copied yet.
    int copySparse() {
        off_t pos = 0;
        for (;;) {
            off_t data = ::lseek(src_, pos, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) break;
                return pos == 0 ? EOPNOTSUPP : errno;
            }
            off_t hole = ::lseek(src_, data, SEEK_HOLE);
            if (hole < 0) return errno;
            if (int e = copyRange(data, hole)) return e;
            pos = hole;
        }
        struct stat now;
        if (::fstat(src_, &now) != 0) return errno;
        if (::ftruncate(dst_, now.st_size) != 0) return errno;
        onBytes_(now.st_size);
        return 0;
    }

    // Copies [begin, end) to the same offsets, by the kernel while it can.
    int copyRange(std::int64_t begin, std::int64_t end) {
        std::int64_t pos = begin;
        std::int64_t chunk = kChunk;
        while (pos < end && useKernel_) {
            if (int e = beforeChunk(pos)) return e;
            loff_t in = pos, out = pos;
            auto started = std::chrono::steady_clock::now();
            ssize_t n = ::copy_file_range(src_, &in, dst_, &out, static_cast<size_t>(std::min(chunk, end - pos)), 0);
            if (n == chunk && chunk < kMaxChunk && std::chrono::steady_clock::now() - started < kQuickChunk) chunk *= 2;
            if (n < 0) {
                if (errno == EINTR) continue;
                // Not between these two file systems, or not by this kernel: read and write.
                if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                    useKernel_ = false;
                    ::posix_fadvise(src_, pos, 0, POSIX_FADV_SEQUENTIAL);
                    break;
                }
                return errno;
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
        do n = ::pread(src_, buffer.get(), size, pos);
        while (n < 0 && errno == EINTR);
        if (n < 0) return errno;
        for (ssize_t written = 0; written < n;) {
            ssize_t w = ::pwrite(dst_, buffer.get() + written, static_cast<size_t>(n - written), pos + written);
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += w;
        }
        done = n;
        return 0;
    }

    int src_;
    int dst_;
    const std::function<bool()>& cancelled_;
    const std::function<void(std::int64_t)>& onBytes_;
    bool useKernel_ = true;
    bool wasCancelled_ = false;
    std::int64_t reached_ = 0;  // how far a copy from the start has come
};

// Removes the file this copy created, and only that file: if something else took the name in
// the meantime, it is not ours to delete.
void removeOwnFile(const Path& to, const struct stat& created) {
    struct stat now;
    if (::lstat(to.c_str(), &now) == 0 && now.st_dev == created.st_dev && now.st_ino == created.st_ino)
        ::unlink(to.c_str());
}

}  // namespace

Result copyFile(const Path& from, const Path& to, const std::function<bool()>& cancelled,
                const std::function<void(std::int64_t)>& onBytes) {
    // O_NONBLOCK: a pipe swapped in for the file must not hang the open.
    UniqueFd src(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (src.get() < 0) return Failed{errno};
    struct stat st;
    if (::fstat(src.get(), &st) != 0) return Failed{errno};
    // O_NONBLOCK stays: it means nothing to a regular file.
    if (!S_ISREG(st.st_mode)) return Failed{EINVAL};

    // No more open to others than the source is; set-id bits only come with the final mode.
    UniqueFd dst(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    if (dst.get() < 0) return Failed{errno};
    struct stat created;
    if (::fstat(dst.get(), &created) != 0) {
        int e = errno;
        ::unlink(to.c_str());
        return Failed{e};
    }

    DataCopy data(src.get(), dst.get(), cancelled, onBytes);
    int e = data.run(st);
    if (e == 0) e = applyMetadata(st, Ref{src.get(), from.c_str()}, Ref{dst.get(), to.c_str()}, false, &created);
    if (e == 0) e = dst.close();
    if (e == 0) return Copied{};
    dst.close();
    removeOwnFile(to, created);
    if (data.wasCancelled()) return Cancelled{};
    return Failed{e};
}

int copyMetadata(const Path& from, const Path& to) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return applyMetadata(st, Ref{-1, from.c_str()}, Ref{-1, to.c_str()}, true);
    UniqueFd src(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    UniqueFd dst(::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (dst.get() < 0) return errno;
    // A folder we may not open for reading still has metadata; read it by path then.
    return applyMetadata(st, Ref{src.get(), from.c_str()}, Ref{dst.get(), to.c_str()}, false);
}

void setChunkFaultForTesting(std::function<int(std::int64_t offset)> fault) { chunkFault() = std::move(fault); }

}  // namespace varomel::FileCopier
