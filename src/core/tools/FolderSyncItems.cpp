#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include "core/model/Error.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace varomel::FolderSync {
namespace detail {
namespace {

// Dates hold 64-bit nanoseconds; a time stamp beyond their range (before 1678 or after 2261)
// is pinned to the nearest representable second instead of wrapping around.
Date dateOf(const struct timespec& ts) {
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    const std::int64_t sec = std::clamp<std::int64_t>(ts.tv_sec, -limit, limit);
    return Date(std::chrono::seconds(sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

}  // namespace

Snapshot snapshotOf(const struct stat& st) {
    Snapshot s;
    s.modified = dateOf(st.st_mtim);
    if (S_ISLNK(st.st_mode)) {
        s.kind = Snapshot::Kind::link;
        s.size = st.st_size;
    } else if (S_ISDIR(st.st_mode)) {
        // Linux has no packages: every directory is a folder.
        s.kind = Snapshot::Kind::folder;
    } else {
        s.kind = Snapshot::Kind::file;
        s.size = st.st_size;
    }
    return s;
}

Look look(int dir, const std::string& name) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {snapshotOf(st), false};
    return {std::nullopt, errno == ENOENT || errno == ENOTDIR};
}

std::optional<std::vector<std::string>> names(int dir) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> out;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))) out.emplace_back(n);
        errno = 0;
    }
    const bool failed = errno != 0;
    ::closedir(d);
    if (failed) return std::nullopt;
    return out;
}

NameReader readNames = names;

}  // namespace detail

std::optional<Snapshot> snapshot(const Path& item) {
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0) return std::nullopt;
    return detail::snapshotOf(st);
}

std::optional<std::vector<std::string>> listing(const Path& folder, const std::string& relative,
                                                CompareResult& result) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    std::optional<std::vector<std::string>> out;
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        out = detail::readNames(fd);
        ::close(fd);
    }
    if (!out) result.unreadable.push_back(relative.empty() ? folder.native() : relative);
    return out;
}

bool isHidden(const Path& item) {
    struct stat st;
    return ::lstat(item.c_str(), &st) == 0 && lastPathComponent(item.native()).starts_with('.');
}

}  // namespace varomel::FolderSync
