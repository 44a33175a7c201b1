#include "core/listing/DirectoryReader.h"

#include "core/model/Error.h"
#include "core/platform/Cores.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::DirectoryReader {

namespace {

Date toDate(const struct timespec& ts) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(ts.tv_sec) +
                                                             std::chrono::nanoseconds(ts.tv_nsec)));
}

// Fills in the record from the item's own status (`own`, absent when unreadable) and, for a
// link, whether its target is a folder. The name and the path are the caller's.
void fill(FileItem& item, const struct stat* own, bool targetIsDirectory) {
    item.isSymbolicLink = own && S_ISLNK(own->st_mode);
    bool folder = item.isSymbolicLink ? targetIsDirectory : (own && S_ISDIR(own->st_mode));
    // Linux has no packages: every folder is entered as a folder.
    item.isDirectory = folder;
    item.isPackage = false;
    item.size.reset();
    if (!folder && own) item.size = static_cast<std::int64_t>(own->st_size);
    item.isHidden = !item.name.empty() && item.name[0] == '.';
    item.modificationDate.reset();
    if (own) item.modificationDate = toDate(own->st_mtim);
    item.isParentLink = false;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Completes the record of the item at `at` (relative to `folderFd`) from its own status and, for
// a link, its target's.
void statAndFill(int folderFd, const char* at, FileItem& item) {
    struct stat st;
    bool haveStat = ::fstatat(folderFd, at, &st, AT_SYMLINK_NOFOLLOW) == 0;
    bool targetIsDirectory = false;
    if (haveStat && S_ISLNK(st.st_mode)) {
        struct stat target;
        targetIsDirectory = ::fstatat(folderFd, at, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    fill(item, haveStat ? &st : nullptr, targetIsDirectory);
}

// Reads the status of items [begin, end) relative to the open folder and completes their records.
void completeRange(int fd, std::vector<FileItem>& items, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) statAndFill(fd, items[i].name.c_str(), items[i]);
}

}  // namespace

std::vector<FileItem> read(const Path& folder, bool includeHidden) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw SystemError(errno, folder);
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        int e = errno;
        ::close(fd);
        throw SystemError(e, folder);
    }
    std::vector<FileItem> items;
    // Every item of the listing shares this one copy of the folder's path.
    const auto shared = std::make_shared<const std::string>(folder.native());
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0) throw SystemError(errno, folder);
            break;
        }
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        if (!includeHidden && n[0] == '.') continue;
        FileItem& item = items.emplace_back();
        item.name = n;
        item.setFolder(shared);
    }

    // Huge folders: the status reads dominate and the file system serves them in parallel.
    constexpr size_t kPerThread = 8192;
    size_t cores = std::max(2u, usableCores());
    size_t threads = std::min<size_t>({items.size() / kPerThread, 8, cores});
    if (threads < 2) {
        completeRange(fd, items, 0, items.size());
        return items;
    }
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    // However this function is left, no thread goes on running on `items`.
    struct Joiner {
        std::vector<std::thread>& threads;
        void join() {
            for (auto& t : threads)
                if (t.joinable()) t.join();
        }
        ~Joiner() { join(); }
    } joiner{workers};
    size_t chunk = (items.size() + threads - 1) / threads;
    size_t started = 1;  // ranges handed out; range 0 is this thread's
    // A thread that cannot be started (the process or user is at its limit) only costs speed:
    // its range and every later one are read here.
    try {
        for (; started < threads; ++started)
            workers.emplace_back(completeRange, fd, std::ref(items), started * chunk,
                                 std::min(items.size(), (started + 1) * chunk));
    } catch (const std::system_error&) {
    }
    completeRange(fd, items, 0, std::min(items.size(), chunk));
    if (started < threads) completeRange(fd, items, started * chunk, items.size());
    joiner.join();
    return items;
}

std::optional<FileItem> readEntry(const Path& folder, const std::string& name) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<FileItem> item;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
        item.emplace();
        item->name = name;
        item->setUrl(folder / name);
        statAndFill(fd, name.c_str(), *item);
    }
    ::close(fd);
    return item;
}

FileItem makeItem(const Path& url) {
    FileItem item;
    item.name = url.filename().native();
    if (item.name.empty()) item.name = url.parent_path().filename().native();  // a URL with a trailing "/"
    item.setUrl(url);
    statAndFill(AT_FDCWD, url.c_str(), item);
    return item;
}

FileItem makeItem(int folderFd, const char* name, Path url) {
    FileItem item;
    item.name = name;
    item.setUrl(std::move(url));
    statAndFill(folderFd, name, item);
    return item;
}

FileItem makeItem(int folderFd, const char* name, std::shared_ptr<const std::string> folder) {
    FileItem item;
    item.name = name;
    item.setFolder(std::move(folder));
    statAndFill(folderFd, name, item);
    return item;
}

}  // namespace varomel::DirectoryReader
