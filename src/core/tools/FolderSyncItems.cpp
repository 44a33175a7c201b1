/*
 * Turns file status into the snapshots that sides are compared by, and lists what folders hold.
 * Both status forms end in one conversion, so kinds, sizes and times follow the same rules however
 * an item was read. The helpers in detail go through the file-system seam and start from a
 * descriptor, while snapshot and isHidden call lstat on a path directly. Failure comes back as a
 * missing value, and no state is kept between calls.
 */
#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include "core/model/Error.h"
#include "core/platform/UniqueFd.h"
#include "core/walk/TreeWalk.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace varomel::FolderSync {
namespace detail {
namespace {

// Dates hold 64-bit nanoseconds; a time stamp beyond their range (before 1678 or after 2261)
// is pinned to the nearest representable second instead of wrapping around.
Date dateOf(const struct timespec& ts) {
    // The whole quotient is 9223372036 seconds; one less leaves room for up to 999999999
    // nanoseconds to be added without overflow.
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
        // Devices, sockets and pipes land here too, not just regular files.
        s.kind = Snapshot::Kind::file;
        s.size = st.st_size;
    }
    return s;
}

Snapshot snapshotOf(const ScannedStatus& st) {
    // Only the fields the other overload reads are filled in; if it comes to read another, that
    // one must be set here as well.
    struct stat plain{};
    plain.st_mode = st.stx_mode;
    plain.st_size = static_cast<off_t>(st.stx_size);
    plain.st_mtim = {static_cast<time_t>(st.stx_mtime.tv_sec), static_cast<long>(st.stx_mtime.tv_nsec)};
    return snapshotOf(plain);
}

Look look(FileSystem& fs, int dir, const std::string& name) {
    struct stat st;
    if (fs.statAt(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {snapshotOf(st), false};
    // ENOTDIR also proves absence, since nothing can lie inside a non-folder; EACCES, for one,
    // leaves the question open.
    return {std::nullopt, errno == ENOENT || errno == ENOTDIR};
}

std::optional<FileIdentity> folderIdentity(FileSystem& fs, int fd) {
    struct stat st;
    if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

std::optional<std::vector<std::string>> names(FileSystem& fs, int folderFd, const std::string& name, bool firstOnly) {
    // The seam is not owned here: the walk borrows it for this call only.
    std::shared_ptr<FileSystem> borrowed(&fs, [](FileSystem*) {});
    TreeWalk walk(folderFd, name, Path(name), false, borrowed);
    std::vector<std::string> out;
    bool whole = true;
    const bool isFolder = walk.run(
        [&](const TreeWalk::Entry& entry) {
            out.emplace_back(entry.name);
            return firstOnly ? TreeWalk::Step::stop : TreeWalk::Step::next;
        },
        [&](int) { whole = false; });
    // One read error discards the names gathered so far, as a partial list would pass for a
    // complete one. An empty list therefore means an empty folder.
    if (!isFolder || !whole) return std::nullopt;
    return out;
}

}  // namespace detail

std::optional<Snapshot> snapshot(const Path& item) {
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0) return std::nullopt;
    return detail::snapshotOf(st);
}

std::optional<std::vector<std::string>> listing(const Path& folder, const std::string& relative,
                                                CompareResult& result, FileSystem& fs) {
    struct stat st;
    if (fs.statAt(AT_FDCWD, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    auto out = detail::names(fs, AT_FDCWD, folder.native());
    // Only a real folder that fails to list is recorded; a missing one or a link has already
    // returned above.
    if (!out) result.unreadable.push_back(relative.empty() ? folder.native() : relative);
    return out;
}

bool isHidden(const Path& item) {
    struct stat st;
    return ::lstat(item.c_str(), &st) == 0 && lastPathComponent(item.native()).starts_with('.');
}

}  // namespace varomel::FolderSync
