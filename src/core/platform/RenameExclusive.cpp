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

int renameExclusiveAt(FileSystem& fs, int fromFolder, const char* from, int toFolder, const char* to) {
    if (fs.renameAt(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    int code = errno;
    if (code != EINVAL && code != ENOSYS) return code;
    // Some file systems (network and FUSE ones among them) do not know the flag. A hard link is
    // exclusive too; folders cannot be linked, and a plain rename could replace something.
    struct stat st;
    if (fs.statAt(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return code;
    if (fs.linkAt(fromFolder, from, toFolder, to) != 0) {
        int linkCode = errno;
        return linkCode == EEXIST ? EEXIST : code;
    }
    if (fs.unlinkAt(fromFolder, from) != 0) {
        int unlinkCode = errno;
        fs.unlinkAt(toFolder, to);
        return unlinkCode;
    }
    return 0;
}

}  // namespace varomel
