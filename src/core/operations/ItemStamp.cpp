/*
 * Reduces an item's status to the few values that tell later whether the same item is still there
 * unchanged. Both ways of reading a path, directly or from the item's open folder, end in
 * ofStatus, so their stamps can be compared.
 */
#include "core/operations/ItemStamp.h"

#include "core/platform/OpenFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace varomel {

std::optional<ItemStamp> ItemStamp::of(const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        // An item deeper than a path can name is looked at from its open folder.
        if (errno != ENAMETOOLONG) return std::nullopt;
        FileSystem& fs = *FileSystem::system();
        int code = 0;
        OpenPlace place = openPlaceOf(fs, path, false, code);
        // A final link is stamped itself, as lstat does above, so both ways describe the same
        // item.
        if (!place.folder || fs.statAt(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
    }
    return ofStatus(st);
}

ItemStamp ItemStamp::ofStatus(const struct stat& st) {
    ItemStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.isDirectory = S_ISDIR(st.st_mode);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    // Unsigned arithmetic wraps instead of overflowing for times past 2262 or before 1677.
    std::uint64_t nanos = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000u +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    stamp.modified = static_cast<std::int64_t>(nanos);
    return stamp;
}

bool ItemStamp::matches(const std::optional<ItemStamp>& other) const {
    if (!other) return false;
    if (device != other->device || inode != other->inode) return false;
    // A file and a folder never match, even with equal inodes: a volume may give a deleted item's
    // inode to a new one.
    if (isDirectory || other->isDirectory) return isDirectory && other->isDirectory;
    return size == other->size && modified == other->modified;
}

}  // namespace varomel
