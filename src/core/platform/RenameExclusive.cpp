#include "core/platform/RenameExclusive.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel {

int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    return renameExclusiveAt(*FileSystem::system(), AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int renameExclusiveAt(FileSystem& fs, int fromFolderFd, const char* from, int toFolderFd, const char* to) {
    if (fs.renameAt(fromFolderFd, from, toFolderFd, to, RENAME_NOREPLACE) == 0) return 0;
    int code = errno;
    if (code != EINVAL && code != ENOSYS) return code;
    // Some file systems (network and FUSE ones among them) do not know the flag. A hard link is
    // exclusive too; folders cannot be linked, and a plain rename could replace something.
    struct stat st;
    if (fs.statAt(fromFolderFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return code;
    if (fs.linkAt(fromFolderFd, from, toFolderFd, to) != 0) {
        int linkCode = errno;
        return linkCode == EEXIST ? EEXIST : code;
    }
    if (fs.unlinkAt(fromFolderFd, from) != 0) {
        int unlinkCode = errno;
        fs.unlinkAt(toFolderFd, to);
        return unlinkCode;
    }
    return 0;
}

}  // namespace varomel
