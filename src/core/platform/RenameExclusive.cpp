#include "core/platform/RenameExclusive.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel {
namespace {

// Volumes that refused a hard link, so that each file renamed there does not ask again.
class LinklessVolumes {
public:
    bool contains(dev_t device) {
        std::lock_guard lock(mutex_);
        return devices_.count(device) != 0;
    }
    void add(dev_t device) {
        std::lock_guard lock(mutex_);
        devices_.insert(device);
    }

private:
    std::mutex mutex_;
    std::set<dev_t> devices_;
};

LinklessVolumes& linklessVolumes() {
    static LinklessVolumes volumes;
    return volumes;
}

// A link refused by the volume as such (FAT and many FUSE file systems), or for this file only
// (the kernel's protection of other users' files): either way, no link is to be had.
bool linkRefused(int code) { return code == EPERM || code == EOPNOTSUPP || code == ENOSYS || code == EMLINK; }

// The device of the folder that is to hold `to`.
bool deviceOfTarget(FileSystem& fs, int toFolderFd, const char* to, dev_t& device) {
    struct stat st;
    const std::string name(to);
    const auto slash = name.rfind('/');
    int result;
    if (slash == std::string::npos)
        result = toFolderFd == AT_FDCWD ? fs.statAt(AT_FDCWD, ".", &st, 0) : fs.statAt(toFolderFd, "", &st, AT_EMPTY_PATH);
    else
        result = fs.statAt(toFolderFd, slash == 0 ? "/" : name.substr(0, slash).c_str(), &st, 0);
    if (result != 0) return false;
    device = st.st_dev;
    return true;
}

// Whether the volume that is to hold `to` loses a folder's contents when the folder is renamed.
bool renamingFoldersLosesContents(FileSystem& fs, int toFolderFd, const char* to) {
    const std::string name(to);
    const auto slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const int fd = fs.openAt(toFolderFd, folder.c_str(), O_PATH | O_DIRECTORY);
    if (fd < 0) return false;
    const bool loses = fs.volumeKind(fd).renamingFoldersLosesContents;
    fs.close(fd);
    return loses;
}

}  // namespace

int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    return renameExclusiveAt(*FileSystem::system(), AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int renameExclusiveAt(FileSystem& fs, int fromFolderFd, const char* from, int toFolderFd, const char* to) {
    if (fs.renameAt(fromFolderFd, from, toFolderFd, to, RENAME_NOREPLACE) == 0) return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS) return code;
    // Some file systems (network and FUSE ones among them) do not know the flag. A hard link is
    // exclusive too, for what is not a folder.
    struct stat st;
    if (fs.statAt(fromFolderFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode) && renamingFoldersLosesContents(fs, toFolderFd, to)) return EXDEV;
    dev_t device = 0;
    const bool knowsDevice = deviceOfTarget(fs, toFolderFd, to, device);
    if (!S_ISDIR(st.st_mode) && !(knowsDevice && linklessVolumes().contains(device))) {
        if (fs.linkAt(fromFolderFd, from, toFolderFd, to) == 0) {
            if (fs.unlinkAt(fromFolderFd, from) != 0) {
                const int unlinkCode = errno;
                fs.unlinkAt(toFolderFd, to);
                return unlinkCode;
            }
            return 0;
        }
        const int linkCode = errno;
        if (linkCode == EEXIST) return EEXIST;
        if (!linkRefused(linkCode)) return linkCode;
        if (knowsDevice && linkCode != EMLINK) linklessVolumes().add(device);
    }
    // Neither the flag nor a link: the name is checked just before a plain rename, as the
    // system's own tools do on such volumes. Only another process taking the name in between
    // could be replaced.
    struct stat taken;
    if (fs.statAt(toFolderFd, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (fs.renameAt(fromFolderFd, from, toFolderFd, to, 0) != 0) return errno;
    return 0;
}

}  // namespace varomel
