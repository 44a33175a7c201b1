/*
 * Reaches folders through open descriptors rather than whole paths. openFolderByParts opens each
 * component relative to the one before, and openPlaceOf runs the same walk on an item's parent,
 * keeping the item's name apart. openToWriteInto opens a single step and sweeps it before handing
 * it out, while isAnotherFolder compares an open folder with an identity noted earlier.
 */
#include "core/platform/OpenFolders.h"

#include "core/platform/Leftovers.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace varomel {

UniqueFd openFolderByParts(FileSystem& fs, const Path& folder, bool make, int& code) {
    UniqueFd current(fs.openAt(AT_FDCWD, folder.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY));
    for (const auto& part : folder.relative_path()) {
        if (!current) break;
        const std::string name = part.native();
        if (name.empty() || name == ".") continue;
        UniqueFd next(fs.openAt(current.get(), name.c_str(), O_PATH | O_DIRECTORY));
        if (!next && errno == ENOENT && make) {
            // EEXIST means the name appeared after the failed open, so the walk goes on and opens
            // what is there now.
            if (fs.makeFolderAt(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                code = errno;
                return UniqueFd();
            }
            next = UniqueFd(fs.openAt(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
        }
        current = std::move(next);
    }
    if (!current) code = errno ? errno : ENOENT;
    return current;
}

UniqueFd openToWriteInto(FileSystem& fs, int folderFd, const char* name, int flags) {
    UniqueFd folder(fs.openAt(folderFd, name, flags));
    if (folder) {
        // The sweep makes calls of its own that may change errno, so the caller gets back the
        // value from before it.
        const int code = errno;
        Leftovers::sweep(fs, folder.get());
        errno = code;
    }
    return folder;
}

OpenPlace openPlaceOf(FileSystem& fs, const Path& item, bool makeFolders, int& code) {
    const Path parent = item.parent_path();
    return {openFolderByParts(fs, parent.empty() ? Path(".") : parent, makeFolders, code), item.filename().native()};
}

bool isAnotherFolder(FileSystem& fs, int folderFd, const FileIdentity& seen) {
    struct stat st;
    // A folder that cannot be examined gives false, so true means a difference was really seen.
    if (folderFd < 0 || fs.statAt(folderFd, "", &st, AT_EMPTY_PATH) != 0) return false;
    const auto family = fs.volumeKind(folderFd).family;
    return family != VolumeKind::Family::fat && family != VolumeKind::Family::exfat &&
           FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} != seen;
}

}  // namespace varomel
