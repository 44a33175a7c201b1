#include "core/listing/DirectoryReader.h"

#include "core/model/Error.h"
#include "core/platform/Cores.h"
#include "core/platform/FileSystem.h"
#include "core/platform/FolderRecords.h"
#include "core/platform/UniqueFd.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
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

// Completes the record of the item at `at` (relative to `folderFd`) from its own status, already
// read (`own`, absent when unreadable), and, for a link, its target's.
void fillFrom(int folderFd, const char* at, const struct stat* own, FileItem& item) {
    bool targetIsDirectory = false;
    if (own && S_ISLNK(own->st_mode)) {
        struct stat target;
        targetIsDirectory = ::fstatat(folderFd, at, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    fill(item, own, targetIsDirectory);
}

// Completes the record of the item at `at` (relative to `folderFd`) from its own status and, for
// a link, its target's.
void statAndFill(int folderFd, const char* at, FileItem& item) {
    struct stat st;
    const bool haveStat = ::fstatat(folderFd, at, &st, AT_SYMLINK_NOFOLLOW) == 0;
    fillFrom(folderFd, at, haveStat ? &st : nullptr, item);
}

// Reads the status of items [begin, end) relative to the open folder and completes their records.
void completeRange(int fd, std::vector<FileItem>& items, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) statAndFill(fd, items[i].name.c_str(), items[i]);
}

// Huge folders: the status reads dominate and the file system serves them in parallel. Readers
// take batches of items as the listing goes on, so statuses are read while the folder is still
// being listed, and the listing's own thread takes its share of what is left at the end.
class StatusReaders {
public:
    StatusReaders(int fd, std::vector<FileItem>& items) : fd_(fd), items_(items) {}
    StatusReaders(const StatusReaders&) = delete;
    StatusReaders& operator=(const StatusReaders&) = delete;
    // However the listing is left, no thread goes on running on the items.
    ~StatusReaders() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // The listing holds `count` items: a batch that is complete goes to the readers.
    void listed(std::size_t count) {
        if (count - handed_ < kBatch || count < kStartAt) return;
        if (!started_) start();
        if (threads_.empty()) return;
        for (; handed_ < count; handed_ = std::min(count, handed_ + kBatch)) hand(handed_, std::min(count, handed_ + kBatch));
    }

    // Waits until the readers hold no item.
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
    }

    // Reads the statuses not yet handed out, here and on the readers, and waits for all of them.
    void finish(std::size_t count) {
        if (!threads_.empty()) {
            // The rest in batches small enough that every thread gets a share.
            const std::size_t share = std::max<std::size_t>(256, (count - handed_) / (threads_.size() + 1) + 1);
            for (std::size_t from = handed_; from < count; from += share) hand(from, std::min(count, from + share));
            handed_ = count;
            std::unique_lock lock(mutex_);
            while (!queue_.empty()) {
                auto [from, to] = queue_.front();
                queue_.pop_front();
                ++busy_;
                lock.unlock();
                completeRange(fd_, items_, from, to);
                lock.lock();
                --busy_;
            }
            idle_.wait(lock, [this] { return busy_ == 0; });
        }
        completeRange(fd_, items_, handed_, count);
    }

private:
    static constexpr std::size_t kBatch = 4096;
    static constexpr std::size_t kStartAt = 16384;  // smaller folders are read on one thread

    void start() {
        started_ = true;
        const std::size_t threads = std::min<std::size_t>(std::max(2u, usableCores()), 8) - 1;
        // A thread that cannot be started (the process or user is at its limit) only costs speed.
        try {
            while (threads_.size() < threads) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }

    void hand(std::size_t from, std::size_t to) {
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back(from, to);
        }
        wake_.notify_one();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            auto [from, to] = queue_.front();
            queue_.pop_front();
            ++busy_;
            // The list does not move while a batch is out: the listing waits for idle first.
            FileItem* items = items_.data();
            lock.unlock();
            for (std::size_t i = from; i < to; ++i) statAndFill(fd_, items[i].name.c_str(), items[i]);
            lock.lock();
            if (--busy_ == 0 && queue_.empty()) idle_.notify_all();
        }
    }

    int fd_;
    std::vector<FileItem>& items_;
    std::size_t handed_ = 0;  // items [0, handed_) are the readers' or done
    bool started_ = false;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::pair<std::size_t, std::size_t>> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
};

// Room reserved up front at most, in items.
constexpr std::size_t kMostReserved = std::size_t{1} << 22;
// Bytes of entries asked of the system at a time.
constexpr std::size_t kEntryBuffer = std::size_t{1} << 20;

class UniqueFolder {
public:
    explicit UniqueFolder(int fd) : fd_(fd) {}
    UniqueFolder(const UniqueFolder&) = delete;
    UniqueFolder& operator=(const UniqueFolder&) = delete;
    ~UniqueFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A listing's folder path and the names of its items, which stay where they are written until
// the last item of the listing is gone.
struct Listing {
    std::string path;

    // Copies a name, with its ending zero byte, and tells where it went.
    const char* keep(const char* name, std::size_t length) {
        if (length + 1 > room_) {
            // Blocks grow with the listing, so a small folder takes little and a large one few.
            const std::size_t size = std::max(length + 1, blockSize_);
            blocks_.emplace_back(new char[size]);
            next_ = blocks_.back().get();
            room_ = size;
            blockSize_ = std::min(blockSize_ * 2, kLargestBlock);
        }
        char* at = next_;
        std::memcpy(at, name, length + 1);
        next_ += length + 1;
        room_ -= length + 1;
        return at;
    }

private:
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_ = 1024;
    char* next_ = nullptr;
    std::size_t room_ = 0;
};

}  // namespace

std::vector<FileItem> read(const Path& folder, bool includeHidden) { return read(folder, includeHidden, *FileSystem::system()); }

std::vector<FileItem> read(const Path& folder, bool includeHidden, FileSystem& fs) {
    UniqueFolder fd(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw SystemError(errno, folder);
    std::vector<FileItem> items;
    // Room for the items the folder's size suggests, so that the list seldom moves while statuses
    // are read into it: on the usual file systems a folder takes more than 16 bytes an entry.
    // Room that is never used is never touched, and costs no memory.
    struct stat self;
    if (::fstat(fd.get(), &self) == 0 && self.st_size > 0)
        items.reserve(std::min<std::size_t>(static_cast<std::size_t>(self.st_size) / 16, kMostReserved));
    // Every item of the listing shares this one copy of the folder's path, which also keeps the
    // names: side by side in a few blocks, not one allocation each.
    auto listing = std::make_shared<Listing>();
    listing->path = folder.native();
    const std::shared_ptr<const std::string> shared(listing, &listing->path);
    StatusReaders readers(fd.get(), items);
    // Entries come many at a time, straight from the system: a large buffer needs few calls.
    std::unique_ptr<char[]> buffer(new char[kEntryBuffer]);
    for (;;) {
        const ssize_t got = FolderRecords::read(fs, fd.get(), buffer.get(), kEntryBuffer);
        if (got < 0) throw SystemError(errno, folder);
        if (got == 0) break;
        FolderRecords::forEach(buffer.get(), got, [&](const char* n, unsigned char) {
            if (!includeHidden && n[0] == '.') return true;
            const std::size_t length = std::strlen(n);
            const char* kept = listing->keep(n, length);
            // The list is about to move: no reader may be inside it then.
            if (items.size() == items.capacity()) readers.waitUntilIdle();
            items.emplace_back().setFolder(shared, kept, static_cast<std::uint32_t>(length));
            readers.listed(items.size());
            return true;
        });
    }
    readers.finish(items.size());
    return items;
}

std::optional<FileItem> readEntry(const Path& folder, const std::string& name) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<FileItem> item;
    const bool haveStat = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (haveStat || (errno != ENOENT && errno != ENOTDIR)) {
        item.emplace();
        item->name = name;
        item->setUrl(folder / name);
        fillFrom(fd, name.c_str(), haveStat ? &st : nullptr, *item);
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

FileItem makeUnreadItem(const char* name, bool isDirectory, std::shared_ptr<const std::string> folder) {
    FileItem item;
    item.name = name;
    item.setFolder(std::move(folder));
    fill(item, nullptr, false);
    item.isDirectory = isDirectory;
    return item;
}

FileItem makeUnreadItem(const char* kept, std::uint32_t size, bool isDirectory, std::shared_ptr<const std::string> folder) {
    FileItem item;
    item.setFolder(std::move(folder), kept, size);
    fill(item, nullptr, false);
    item.isDirectory = isDirectory;
    return item;
}

void readStatus(FileItem& item) {
    const FlatPath path = item.url();
    struct stat st;
    bool have = ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!have && errno == ENAMETOOLONG) {
        // Opened one folder at a time, none of them through a link, as the walk that found it did.
        const std::string& text = path.native();
        const bool absolute = text.front() == '/';
        UniqueFd folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        size_t from = absolute ? 1 : 0, slash;
        while (folder.get() >= 0 && (slash = text.find('/', from)) != std::string::npos) {
            if (slash > from)
                folder = UniqueFd(::openat(folder.get(), text.substr(from, slash - from).c_str(),
                                           O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            from = slash + 1;
        }
        have = folder.get() >= 0 && ::fstatat(folder.get(), text.c_str() + from, &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    item.size.reset();
    item.modificationDate.reset();
    if (!have) return;
    if (!S_ISDIR(st.st_mode) && !item.isDirectory) item.size = static_cast<std::int64_t>(st.st_size);
    item.modificationDate = toDate(st.st_mtim);
}

}  // namespace varomel::DirectoryReader
