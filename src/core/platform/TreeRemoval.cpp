#include "core/platform/TreeRemoval.h"

#include "core/platform/FolderRecords.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varomel {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders on the way down kept open at once; one farther up is opened again from below.
constexpr std::size_t openLevels = 32;

// One folder on the way from the top to the one being emptied.
struct Level {
    int fd = -1;  // -1 while closed to spare descriptors
    bool owned = true;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;                  // its name in the folder above
    std::vector<std::string> folders;  // the folders inside it, not yet removed
};

// Removes every item of the folder that is not a folder and notes the folders; the first error.
int clearItems(FileSystem& fs, Level& level) {
    std::vector<std::string> names;
    {
        std::unique_ptr<char[]> buffer(new char[FolderRecords::bufferSize]);
        FileSystem& system = *FileSystem::system();
        if (::lseek(level.fd, 0, SEEK_SET) < 0) return errno;
        for (;;) {
            const ssize_t length = FolderRecords::read(system, level.fd, buffer.get());
            if (length < 0) return errno;
            if (length == 0) break;
            FolderRecords::forEach(buffer.get(), length, [&](const char* name, unsigned char type) {
                if (type == DT_DIR) level.folders.emplace_back(name);
                else names.emplace_back(name);
                return true;
            });
        }
    }
    int error = 0;
    for (const std::string& name : names) {
        if (fs.unlinkAt(level.fd, name.c_str()) == 0 || errno == ENOENT) continue;
        // A folder that the folder's records did not say was one.
        if (errno == EISDIR || errno == EPERM) level.folders.push_back(name);
        else if (!error) error = errno;
    }
    return error;
}

// Opens the folder `name` in `parentFd`, giving its owner the right to list, enter and change it
// where it lacks it; -1 with errno set when it cannot be.
int openFolder(FileSystem& fs, int parentFd, const char* name) {
    int fd = ::openat(parentFd, name, folderFlags);
    if (fd < 0 && errno == EACCES) {
        fs.changeModeAt(parentFd, name, S_IRWXU, AT_SYMLINK_NOFOLLOW);
        fd = ::openat(parentFd, name, folderFlags);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) fs.changeMode(fd, (st.st_mode & 07777) | S_IRWXU);
    return fd;
}

}  // namespace

int removeInside(FileSystem& fs, int folderFd) {
    std::vector<Level> levels;
    struct stat st;
    if (::fstat(folderFd, &st) != 0) return errno;
    levels.push_back({folderFd, false, st.st_dev, st.st_ino, {}, {}});
    int error = clearItems(fs, levels.back());
    auto closeLevel = [](Level& level) {
        if (level.owned && level.fd >= 0) ::close(level.fd);
        level.fd = -1;
    };
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.folders.empty()) {
            if (levels.size() == 1) break;
            Level& above = levels[levels.size() - 2];
            if (above.fd < 0) {
                // Found again from below, and only where it is still the folder it was.
                struct stat again;
                const int fd = ::openat(top.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                const bool same = fd >= 0 && ::fstat(fd, &again) == 0 && again.st_dev == above.device &&
                                  again.st_ino == above.inode;
                if (!same) {
                    const int code = fd < 0 ? errno : ESTALE;
                    if (fd >= 0) ::close(fd);
                    for (auto& level : levels) closeLevel(level);
                    return code;
                }
                above.fd = fd;
            }
            const std::string name = std::move(top.name);
            closeLevel(top);
            levels.pop_back();
            if (fs.unlinkAt(levels.back().fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && !error) error = errno;
            continue;
        }
        std::string name = std::move(top.folders.back());
        top.folders.pop_back();
        const int fd = openFolder(fs, top.fd, name.c_str());
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (!error) error = errno;
            if (fd >= 0) ::close(fd);
            continue;
        }
        if (levels.size() > openLevels) closeLevel(levels[levels.size() - openLevels]);
        levels.push_back({fd, true, st.st_dev, st.st_ino, std::move(name), {}});
        if (const int code = clearItems(fs, levels.back()); code && !error) error = code;
    }
    for (auto& level : levels) closeLevel(level);
    return error;
}

int removeFolderAt(FileSystem& fs, int parentFd, const char* name) {
    const int fd = openFolder(fs, parentFd, name);
    if (fd < 0) return errno;
    int error = removeInside(fs, fd);
    ::close(fd);
    if (fs.unlinkAt(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT && !error) error = errno;
    return error;
}

}  // namespace varomel
