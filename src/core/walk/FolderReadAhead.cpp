#include "core/walk/FolderReadAhead.h"

#include "core/platform/FolderRecords.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <system_error>

namespace varomel {

namespace {

// Bounds on what is read ahead and not yet taken by the walk. A folder read ahead holds its
// descriptor, so the folders are few; its entries cost a status each, so they are bounded too.
constexpr std::size_t kHeldEntries = 65536;
constexpr std::size_t kHeldFolders = 48;
constexpr std::size_t kSharedFolders = 48;
// A folder longer than this is read ahead in part; the walk reads the rest as it visits.
constexpr std::size_t kFolderEntries = 16384;
constexpr unsigned kStatusMask = STATX_BASIC_STATS;

}  // namespace

struct FolderReadAhead::Request {
    enum class State { waiting, reading, read, gone };
    std::vector<std::uint32_t> order;
    std::shared_ptr<UniqueFd> parent;
    std::string name;
    State state = State::waiting;
    std::unique_ptr<Folder> folder;
};

FolderReadAhead::FolderReadAhead(const TreeWalk::ReadAhead& options, FileSystem& fileSystem)
    : options_(options), fs_(fileSystem) {}

FolderReadAhead::~FolderReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : readers_) t.join();
}

bool FolderReadAhead::onSharedVolume(int fd) {
    struct statfs volume;
    if (::fstatfs(fd, &volume) != 0) return true;  // unknown: the one walker is the safe answer
    switch (static_cast<unsigned long>(volume.f_type) & 0xFFFFFFFFul) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs, cloud drives, archives mounted as folders, …)
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x01021997:  // 9P
    case 0x564C:      // NCP
    case 0x0BD00BD0:  // Lustre
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
        return true;
    default:
        return false;
    }
}

std::shared_ptr<UniqueFd> FolderReadAhead::share(int fd) {
    // Counted without the lock: the last holder may let go of it while holding the lock. The
    // count outlives this object, as the descriptor may: a walk's folders that asked for reads
    // ahead can go after its readers have.
    if (shared_->fetch_add(1) >= kSharedFolders) {
        --*shared_;
        return nullptr;
    }
    auto* copy = new UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    auto held = std::shared_ptr<UniqueFd>(copy, [count = shared_](UniqueFd* p) {
        delete p;
        --*count;
    });
    return *held ? held : nullptr;
}

void FolderReadAhead::startReaders() {
    started_ = true;
    try {
        while (readers_.size() < options_.readers) readers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // The process is at its limit of threads: fewer readers, or none, and the walk reads alone.
    }
}

std::shared_ptr<FolderReadAhead::Request> FolderReadAhead::request(std::shared_ptr<UniqueFd> parent, std::string name,
                                                                   std::vector<std::uint32_t> order) {
    auto r = std::make_shared<Request>();
    r->order = std::move(order);
    r->parent = std::move(parent);
    r->name = std::move(name);
    {
        std::lock_guard lock(mutex_);
        if (!started_) startReaders();
        if (readers_.empty()) return nullptr;
        queue_.emplace(r->order, r);
        if (sleeping_ == 0 || !roomAhead()) return r;
    }
    wake_.notify_one();
    return r;
}

std::unique_ptr<FolderReadAhead::Folder> FolderReadAhead::take(const std::shared_ptr<Request>& r) {
    std::unique_lock lock(mutex_);
    if (r->state == Request::State::waiting) {
        // The walk is here first: it reads the folder itself rather than wait for a reader.
        forget(*r);
        r->state = Request::State::gone;
        r->parent.reset();
        return nullptr;
    }
    if (r->state == Request::State::reading) {
        waiting_ = r.get();
        ready_.wait(lock, [&] { return r->state != Request::State::reading; });
        waiting_ = nullptr;
    }
    if (r->state != Request::State::read) return nullptr;
    r->state = Request::State::gone;
    std::unique_ptr<Folder> folder = std::move(r->folder);
    release(*folder, lock);
    return folder;
}

void FolderReadAhead::drop(const std::shared_ptr<Request>& r) {
    std::unique_lock lock(mutex_);
    switch (r->state) {
    case Request::State::waiting:
        forget(*r);
        r->parent.reset();
        r->state = Request::State::gone;
        break;
    case Request::State::read: {
        r->state = Request::State::gone;
        std::unique_ptr<Folder> folder = std::move(r->folder);
        release(*folder, lock);
        break;
    }
    case Request::State::reading:  // its reader finishes it, and it goes with the walk
    case Request::State::gone: break;
    }
}

void FolderReadAhead::forget(const Request& r) {
    auto queued = queue_.find(r.order);
    if (queued != queue_.end() && queued->second.get() == &r) queue_.erase(queued);
}

void FolderReadAhead::release(const Folder& folder, std::unique_lock<std::mutex>& lock) {
    const bool wasFull = !roomAhead();
    heldEntries_ -= folder.entries.size();
    --heldFolders_;
    // Readers wait only while what is read ahead is at its bound, or while there is no work.
    const bool wake = wasFull && roomAhead() && sleeping_ > 0 && !queue_.empty();
    lock.unlock();
    if (wake) wake_.notify_one();
}

bool FolderReadAhead::roomAhead() const { return heldEntries_ < kHeldEntries && heldFolders_ < kHeldFolders; }

void FolderReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++sleeping_;
        wake_.wait(lock, [this] { return stopping_ || (!queue_.empty() && roomAhead()); });
        --sleeping_;
        if (stopping_) return;
        std::shared_ptr<Request> r = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        r->state = Request::State::reading;
        ++heldFolders_;
        lock.unlock();
        read(*r);
        lock.lock();
        r->parent.reset();
        r->state = Request::State::read;
        heldEntries_ += r->folder->entries.size();
        if (waiting_ == r.get()) ready_.notify_one();
    }
}

void FolderReadAhead::read(Request& r) {
    auto folder = std::make_unique<Folder>();
    Folder& f = *folder;
    r.folder = std::move(folder);
    f.fd = UniqueFd(fs_.openAt(r.parent->get(), r.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!f.fd) {
        f.openError = errno;
        return;
    }
    struct stat st;
    if (fs_.statAt(f.fd.get(), "", &st, AT_EMPTY_PATH) != 0) {
        f.openError = errno;
        return;
    }
    f.device = static_cast<std::uint64_t>(st.st_dev);
    f.inode = static_cast<std::uint64_t>(st.st_ino);
    f.changed[0] = st.st_mtim.tv_sec;
    f.changed[1] = st.st_mtim.tv_nsec;
    f.changed[2] = st.st_ctim.tv_sec;
    f.changed[3] = st.st_ctim.tv_nsec;
    thread_local std::unique_ptr<char[]> buffer(new char[FolderRecords::bufferSize]);
    // Once the walk is cancelled or gone, the entries of the buffer in hand are kept bare and the
    // rest is left for the walk, which is stopping.
    bool stopped = false;
    for (;;) {
        ssize_t length = FolderRecords::read(fs_, f.fd.get(), buffer.get());
        if (length == 0) break;
        if (length < 0) {
            f.readError = errno;
            break;
        }
        // Every record of a buffer is kept, so that the walk can go on reading where this stops.
        FolderRecords::forEach(buffer.get(), length, [&](const char* n, unsigned char type) {
            Listed& e = f.entries.emplace_back();
            e.name = static_cast<std::uint32_t>(f.names.size());
            e.type = type;
            f.names.append(n).push_back('\0');
            if (!stopped && f.entries.size() % 256 == 0) stopped = stopping_ || options_.cancelled();
            if (options_.mark && !stopped) e.mark = options_.mark(n) ? 1 : 0;
            if (options_.statuses) {
                ScannedStatus& status = f.statuses.emplace_back();
                struct statx x;
                if (stopped) e.statusError = -1;
                else if (fs_.statxAt(f.fd.get(), n, AT_SYMLINK_NOFOLLOW, kStatusMask, &x) == 0) status = ScannedStatus(x);
                else e.statusError = errno;
            }
            return true;
        });
        if (stopped || f.entries.size() >= kFolderEntries) {
            f.partial = true;
            break;
        }
    }
    if (!f.partial) f.fd = UniqueFd();
}

}  // namespace varomel
