#include "core/operations/TransferEngine.h"

#include "core/localization/L10n.h"
#include "core/model/FileIdentity.h"
#include "core/model/FileOperationError.h"
#include "core/model/TimeTolerance.h"
#include "core/operations/ItemActions.h"
#include "core/paths/NameGenerator.h"
#include "core/platform/FileCopier.h"
#include "core/platform/Leftovers.h"
#include "core/platform/Cores.h"
#include "core/platform/UniqueFd.h"
#include "core/walk/FolderReadAhead.h"

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace varomel {
namespace {

constexpr size_t kEntriesSyncedOneByOne = 64;
// Files up to this size are handed to helper threads, at most this many at a time.
constexpr std::uint64_t kSmallFile = 256 << 10;
constexpr std::size_t kFilesAhead = 1024;
// Folders whose small files are being copied at once.
constexpr std::size_t kFoldersAhead = 16;
// Helpers beside the engine's own thread: the usable cores but one, at most three.
unsigned fileHelpers() { return std::min(usableCores(), 4u) - 1; }
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct timespec timeOf(const struct statx_timestamp& t) { return {static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)}; }

// The scanned status in the form the copier takes.
struct stat statusOf(const ScannedStatus& x) {
    struct stat st {};
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_ino = x.stx_ino;
    st.st_mode = x.stx_mode;
    st.st_nlink = x.stx_nlink;
    st.st_uid = x.stx_uid;
    st.st_gid = x.stx_gid;
    st.st_size = static_cast<off_t>(x.stx_size);
    st.st_atim = timeOf(x.stx_atime);
    st.st_mtim = timeOf(x.stx_mtime);
    st.st_ctim = timeOf(x.stx_ctime);
    return st;
}

bool vanished(int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP; }

// A volume without symbolic links (FAT, exFAT) refuses each one; its own sentence names the link
// and the volume, and the copy goes on with the other items.
std::optional<FileOperationError> linkRefusal(FileSystem& fs, int folderFd, const char* name, int code) {
    if (code != EPERM && code != ENOSYS && code != EOPNOTSUPP) return std::nullopt;
    if (auto refusal = fs.refusalOf(folderFd, name, code)) return refusal;
    const VolumeKind kind = fs.volumeKind(folderFd);
    if (kind.name.empty()) return std::nullopt;
    return FileOperationError::volumeCannotHold({.name = name, .volume = kind.name, .limit = VolumeLimit::link});
}

}  // namespace

// Regular files copied on a few helper threads while the engine goes on with the next items: for
// small files the calls around the data (opening, naming, metadata) cost more than the data, and
// they can overlap. Files that go into one folder wait on each other in the kernel (the folder is
// locked while a name goes into it), so the helpers spread over the folders handed over, each
// staying with its folder until no file of it is left; and the engine, rather than wait for the
// oldest file, copies files no helper has started. The engine hands the files over in its order
// and takes the results back in that order; it alone records them.
class TransferEngine::FileCopies {
public:
    // The open folders of both sides for the files of one folder, kept open for as long as any of
    // them is handed over: the engine's walk has gone on meanwhile.
    struct Folders {
        UniqueFd source;
        UniqueFd target;
        std::size_t pending = 0;  // the engine's own count of its files not taken back
    };
    struct Job {
        std::size_t index = 0;
        // None: a folder the engine made ahead of the files before it, nothing for a helper to do.
        std::shared_ptr<Folders> folders;
        int fromFolder = -1;
        const char* from = nullptr;
        int toFolder = -1;
        const char* to = nullptr;
        std::optional<FileCopier::Result> result;  // none: dropped before it was started
        struct stat seen {};
        struct stat made {};
        bool done = false;
    };

    FileCopies(FileSystem& fs, unsigned threads, std::function<bool()> cancelled)
        : fs_(fs), cancelled_(std::move(cancelled)) {
        try {
            while (threads_.size() < threads) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The process is at its limit of threads: fewer helpers, or none.
        }
    }
    ~FileCopies() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    bool helps() const { return !threads_.empty(); }
    std::size_t pending() const { return jobs_.size(); }
    // How many folders have files handed over and not taken back.
    std::size_t pendingFolders() const { return pendingFolders_; }

    void add(std::unique_ptr<Job> job) {
        Job* added = job.get();
        jobs_.push_back(std::move(job));
        if (!added->folders) {
            added->done = true;
            return;
        }
        if (added->folders->pending++ == 0) ++pendingFolders_;
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            if (groups_.empty() || groups_.back().folders != added->folders.get()) groups_.push_back(Group{added->folders.get(), {}, 0});
            groups_.back().queued.push_back(added);
            ++queued_;
            wake = idle_ > 0;
        }
        if (wake) wake_.notify_one();
    }
    // The oldest job handed over, once it is done. Meanwhile this thread copies files no helper
    // has started, the oldest first, rather than wait.
    std::unique_ptr<Job> takeOldest() {
        Job* oldest = jobs_.front().get();
        std::unique_lock lock(mutex_);
        while (!oldest->done) {
            auto group = groupStarting(oldest);
            if (group == groups_.end())
                group = std::find_if(groups_.begin(), groups_.end(),
                                     [](const Group& g) { return g.workers == 0 && !g.queued.empty(); });
            if (group == groups_.end()) {
                waiting_ = true;
                done_.wait(lock, [&] { return oldest->done; });
                waiting_ = false;
                break;
            }
            Job* job = group->queued.front();
            group->queued.pop_front();
            --queued_;
            if (group->queued.empty() && group->workers == 0) groups_.erase(group);
            lock.unlock();
            copy(*job);
            lock.lock();
            job->done = true;
        }
        lock.unlock();
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        if (job->folders && --job->folders->pending == 0) --pendingFolders_;
        return job;
    }
    // The jobs no helper has started are not started.
    void dropQueued() {
        std::lock_guard lock(mutex_);
        for (auto group = groups_.begin(); group != groups_.end();) {
            for (Job* job : group->queued) job->done = true;
            queued_ -= group->queued.size();
            group->queued.clear();
            group = group->workers == 0 ? groups_.erase(group) : std::next(group);
        }
    }

private:
    // The files of one folder not started yet, in their order, and how many helpers work on it.
    struct Group {
        const Folders* folders;
        std::deque<Job*> queued;
        unsigned workers = 0;
    };
    using Groups = std::list<Group>;

    Groups::iterator groupStarting(const Job* job) {
        for (auto group = groups_.begin(); group != groups_.end(); ++group)
            if (group->folders == job->folders.get()) {
                if (!group->queued.empty() && group->queued.front() == job) return group;
            }
        return groups_.end();
    }

    void copy(Job& job) {
        // Progress is counted when the engine takes the result back.
        job.result = FileCopier::copyFileAt(fs_, job.fromFolder, job.from, job.toFolder, job.to, cancelled_,
                                            [](std::int64_t) {}, &job.seen, &job.made);
    }

    void work() {
        std::unique_lock lock(mutex_);
        auto mine = groups_.end();
        auto leave = [&] {
            if (--mine->workers == 0 && mine->queued.empty()) groups_.erase(mine);
            mine = groups_.end();
        };
        for (;;) {
            if (mine != groups_.end() && mine->queued.empty()) leave();
            if (mine == groups_.end()) {
                ++idle_;
                wake_.wait(lock, [this] { return stopping_ || queued_ > 0; });
                --idle_;
                if (stopping_) return;
                // A folder no other helper works on, else the oldest with files left.
                auto first = groups_.end();
                for (auto group = groups_.begin(); group != groups_.end(); ++group) {
                    if (group->queued.empty()) continue;
                    if (first == groups_.end()) first = group;
                    if (group->workers == 0) {
                        first = group;
                        break;
                    }
                }
                mine = first;
                ++mine->workers;
            }
            if (stopping_) return;
            Job* job = mine->queued.front();
            mine->queued.pop_front();
            --queued_;
            lock.unlock();
            copy(*job);
            lock.lock();
            job->done = true;
            if (waiting_) done_.notify_all();
        }
    }

    FileSystem& fs_;
    std::function<bool()> cancelled_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Groups groups_;            // the files not started yet, by folder
    std::size_t queued_ = 0;   // how many files that is
    unsigned idle_ = 0;        // helpers waiting for files
    bool waiting_ = false;     // the engine waits for a file
    std::deque<std::unique_ptr<Job>> jobs_;  // handed over and not taken back, oldest first
    std::size_t pendingFolders_ = 0;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// The copy of one item: the part of a scan below `top`, walked in the scan's order into `name` in
// `folder`. It keeps the open folders of both sides and what it made, so that a move can flush
// and remove, and a failure can take it away, after the walk. Each step of the walk is a member;
// what the steps share is the walk's state: how it has gone so far, the items passed over, and
// the small files out with the helper threads (see FileCopies), which are taken back in order
// before anything later is recorded.
class TransferEngine::TreeCopy {
public:
    // One entry copied, with the source's status it was copied from.
    struct Record {
        std::size_t index;
        bool isDirectory;
        struct stat status;
    };

    TreeCopy(TransferEngine& engine, const Plan& plan, const Folder& folder, std::string name)
        : fs(engine.fs_),
          scan(plan.scan),
          top(plan.top),
          folder(folder),
          name(std::move(name)),
          sources(*scan, fs, [this](int parentFd, std::size_t index) { return openSource(parentFd, index); }),
          targets(*scan, fs, [this](int parentFd, std::size_t index) { return openTarget(parentFd, index); }, top),
          engine_(engine),
          moving_(engine.moving()),
          passedOver_(scan->size(), 0),
          notWhole_(scan->size(), 0) {}

    // Copies the item and everything below it, reporting each failure to the engine as it comes.
    Outcome run();
    // Whether the top item was made, if only under the hidden name of a replacement.
    bool rootCreated() const { return rootCreated_; }

    // The folder holding a source item and the name to reach it by from there: a root is reached
    // by its path. -1 with errno when the folder is no longer the scanned one.
    int sourceFolderOf(std::size_t index, const char*& entry) {
        const ScannedItem& item = (*scan)[index];
        entry = item.name.c_str();
        return item.isRoot() ? scan->rootFolder(index) : sources.folder(item.parent);
    }
    // The same on the target side.
    int targetFolderOf(std::size_t index, const char*& entry) {
        if (index == top) {
            entry = name.c_str();
            return folder.fd;
        }
        entry = nameOf(index).c_str();
        return targets.folder((*scan)[index].parent);
    }

    // The name an item below the top takes: its own, unless an answer about a name met twice
    // gave it another.
    const std::string& nameOf(std::size_t index) const {
        if (renamed.empty()) return (*scan)[index].name;
        auto other = renamed.find(index);
        return other == renamed.end() ? (*scan)[index].name : other->second;
    }

    Path targetPath(std::size_t index) const {
        if (index == top) return folder.path / name;
        std::string relative;
        for (std::size_t i = index; i != top; i = (*scan)[i].parent)
            relative = nameOf(i) + (relative.empty() ? "" : "/" + relative);
        return folder.path / name / relative;
    }

    FileSystem& fs;
    std::shared_ptr<const TreeScan> scan;
    std::size_t top;
    Folder folder;
    std::string name;
    // Names given to items below the top by answers about names met twice, by scan index.
    std::unordered_map<std::size_t, std::string> renamed;
    std::vector<std::size_t> created;                      // in the order made
    std::unordered_map<std::size_t, FileIdentity> madeFolders;  // folders made, by scan index
    std::unordered_set<std::size_t> unfinished_;  // folders made that carry the unfinished mark
    std::vector<Record> records;                           // entries copied, for a move
    std::size_t unreadLinks = 0;  // links whose target could not be read, each one failure
    FolderChain sources;
    FolderChain targets;

private:
    // An item of the walk, with the open folders it is read from and written into.
    struct Entry {
        std::size_t index;
        const Path& source;  // as the report names it
        std::uint64_t mount;  // the mount it was scanned on, for when no folder of it can be asked
        int sourceFolder;
        const char* from;
        int targetFolder;
        const char* to;
    };

    // A source folder is taken only when it is still the scanned one, and never through a link.
    int openSource(int parentFd, std::size_t index) {
        const ScannedItem& item = (*scan)[index];
        int fd = fs.openAt(parentFd, item.name.c_str(), kFolderFlags);
        if (fd < 0) return -1;
        struct stat st;
        if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0 || st.st_ino != item.status.stx_ino ||
            st.st_dev != makedev(item.status.stx_dev_major, item.status.stx_dev_minor)) {
            fs.close(fd);
            errno = ENOENT;
            return -1;
        }
        return fd;
    }
    // A target folder is taken only when it is the one this copy made.
    int openTarget(int parentFd, std::size_t index) {
        auto made = madeFolders.find(index);
        if (made == madeFolders.end()) {
            errno = ENOENT;
            return -1;
        }
        int fd = index == top ? fs.openAt(folder.fd, name.c_str(), kFolderFlags)
                              : fs.openAt(parentFd, nameOf(index).c_str(), kFolderFlags);
        if (fd < 0) return -1;
        struct stat st;
        if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0 ||
            FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} != made->second) {
            fs.close(fd);
            errno = ENOTDIR;
            return -1;
        }
        return fd;
    }

    // The steps of the walk. Those that return a bool return false when the walk ends there.
    void settleCaseCollisions();
    bool copyItem(std::size_t j);
    bool failHolder(std::size_t j, const Path& holder, FileOperationError error, int code, Side side,
                    std::uint64_t mount);
    void copyLink(const Entry& at);
    bool makeFolder(const Entry& at);
    bool holdsAccessList(std::size_t j);
    bool copyFile(const Entry& at, bool small);
    bool handOverFolder(std::size_t parent, int sourceFolder, int targetFolder);
    void settleFile(std::size_t j, int sourceFolder, int targetFolder, const char* to, const FileCopier::Result& copied,
                    const struct stat& seen, std::int64_t shown);
    void recordFolder(std::size_t j);
    void failItem(std::size_t j, FileOperationError error);
    void attributesLeftOut(std::size_t j, int targetFolder, const FileCopier::AttributesLeftOut& leftOut);
    bool keepsItsName() const;
    void finishFolders();

    // The files out with the helpers, and where the walk stands with them.
    bool stopping() const { return result_ == Outcome::stopped || engine_.stopRequested_; }
    bool endsHere();
    void takeBack();
    void takeBackAll();
    bool catchUp();

    TransferEngine& engine_;
    const bool moving_;
    Outcome result_ = Outcome::copied;
    // Items below a folder that failed are passed over: the folder's failure says it all.
    std::vector<char> passedOver_;
    // Folders whose listing could not be read, or an item directly inside which failed.
    std::vector<char> notWhole_;
    bool rootCreated_ = false;
    // Whether small files go to helper threads here, asked at the first one.
    std::optional<bool> helped_;
    // The folder whose small files are being handed over, and its folders of both sides as the
    // helpers hold them.
    std::size_t handedFolder_ = TreeScan::noParent;
    std::shared_ptr<FileCopies::Folders> handed_;
    std::vector<std::size_t> madeAhead_;  // folders made after the point where the copy stopped
    std::size_t lastFailed_ = TreeScan::noParent;  // the item that failed last
    // The item where a full volume (or one that left) stopped the copy; noParent while it goes on.
    std::size_t stoppedAt_ = TreeScan::noParent;
};

TransferEngine::~TransferEngine() = default;

void TransferEngine::endFileCopies() { fileCopies_.reset(); }

bool TransferEngine::mayHandOver(int sourceFolder, int targetFolder) {
    // Only through a file system that shares its calls (a test's stand-in counts them in order), and
    // never where a volume is served over a network or through FUSE: more calls at once there
    // only add to a slow server's load.
    if (!fs_.sharesCallsWithHelpers() || FolderReadAhead::onSharedVolume(sourceFolder) ||
        FolderReadAhead::onSharedVolume(targetFolder))
        return false;
    if (!fileCopies_)
        fileCopies_ = std::make_shared<FileCopies>(fs_, fileHelpers(), [this] { return context_.isCancelled(); });
    return fileCopies_->helps();
}

std::int64_t TransferEngine::createdItems() const {
    if (!copy_) return 0;
    return std::count_if(copy_->created.begin(), copy_->created.end(),
                         [&](std::size_t j) { return counted((*copy_->scan)[j]); });
}

std::int64_t TransferEngine::countedItems(const TreeScan& scan, std::size_t top) {
    std::int64_t count = counted(scan[top]);
    for (std::size_t j = scan[top].firstBelow; j < scan[top].endBelow; ++j) count += counted(scan[j]);
    return count;
}

bool TransferEngine::destinationIgnoresCase() {
    if (!destinationIgnoresCase_) destinationIgnoresCase_ = !fs_.isCaseSensitiveVolume(order_.destination);
    return *destinationIgnoresCase_;
}

TransferEngine::Outcome TransferEngine::copyTree(const Plan& plan, const Folder& folder, const std::string& name,
                                                 bool& rootCreated) {
    copy_ = std::make_shared<TreeCopy>(*this, plan, folder, name);
    const Outcome outcome = copy_->run();
    rootCreated = copy_->rootCreated();
    return outcome;
}

TransferEngine::Outcome TransferEngine::TreeCopy::run() {
    const ScannedItem& topItem = (*scan)[top];
    if (topItem.isFolder() && topItem.endBelow - topItem.firstBelow > 1 && engine_.destinationIgnoresCase())
        settleCaseCollisions();
    // Where the copy stopped, if it did: the item whose failure stopped it, or the first it did
    // not come to. The folders that hold it or anything after it are not finished.
    const auto watched = [&](std::size_t j, auto step) {
        const std::size_t failedBefore = lastFailed_;
        step();
        if (engine_.stopRequested_ && stoppedAt_ == TreeScan::noParent)
            stoppedAt_ = lastFailed_ != failedBefore ? lastFailed_ : j;
    };
    bool goesOn = true;
    watched(top, [&] { goesOn = copyItem(top); });
    for (std::size_t j = topItem.firstBelow; goesOn && j < topItem.endBelow; ++j) watched(j, [&] { goesOn = copyItem(j); });
    watched(topItem.endBelow, [&] { takeBackAll(); });
    // The helpers' own descriptors of the last folder handed over are of no more use.
    handed_.reset();

    // A destination that left answers nothing more about the copy: its sentence says it all.
    if (result_ == Outcome::stopped || engine_.destinationLeft_) return result_;
    if (!keepsItsName()) {
        engine_.fail(targetPath(top), FileOperationError::destinationNotFolder(targetPath(top)));
        return Outcome::failed;
    }
    finishFolders();
    return result_;
}

// Two items of one source folder whose names differ only in letter case meet at one name on a
// volume that ignores case. Neither is in the destination's way, and neither may take the other's
// place: the later one arrives under a free name (in `renamed`), said at the end.
void TransferEngine::TreeCopy::settleCaseCollisions() {
    const TreeScan& scan = *this->scan;
    // Per folder of the source, the names its items take there, as the volume compares names.
    std::unordered_map<std::size_t, std::unordered_map<std::string, std::size_t>> kept;
    for (std::size_t j = scan[top].firstBelow; j < scan[top].endBelow; ++j) {
        auto& names = kept[scan[j].parent];
        const std::string key = ItemActions::caseKey(scan[j].name);
        const auto met = names.find(key);
        if (met == names.end()) {
            names.emplace(key, j);
            continue;
        }
        const std::size_t earlier = met->second;
        std::string other = NameGenerator::keepBothName(nameOf(j), scan[j].isFolder(), [&](const std::string& candidate) {
            return names.count(ItemActions::caseKey(candidate)) != 0;
        });
        names.emplace(ItemActions::caseKey(other), j);
        engine_.noteCaseTwin(nameOf(j), other, nameOf(earlier));
        renamed[j] = std::move(other);
    }
}

// One item of the walk: what stands in its way is settled first (files still out, a folder passed
// over, a folder of either side that is not the one the copy knows, a name the volume cannot
// hold), then it is copied as what it is.
bool TransferEngine::TreeCopy::copyItem(std::size_t j) {
    const ScannedItem& item = (*scan)[j];
    const bool small = j != top && item.isFile() && item.examined() && item.status.stx_size <= kSmallFile;
    // Folders are made while the files before them are still being copied, so that the helpers
    // have files of several folders at hand.
    const bool folderAhead = j != top && item.isFolder() && item.examined() && item.error == 0;
    if (engine_.fileCopies_ && engine_.fileCopies_->pending() > 0) {
        // Anything else waits until the files handed over are back, as the order of what is
        // recorded is the order of the items.
        if (!small && !folderAhead) takeBackAll();
        else if (engine_.fileCopies_->pending() >= kFilesAhead) takeBack();
    }
    if (endsHere()) return false;
    if (j != top && (passedOver_[item.parent] || passedOver_[j])) {
        passedOver_[j] = 1;
        engine_.addCompletedItems(counted(item));
        return true;
    }
    const Path source = scan->pathOf(j);
    const std::uint64_t mount = scan->rootMount(scan->rootOf(j));
    if (!item.examined()) {
        if (item.error == ENOENT) failItem(j, FileOperationError::itemMissing(source));
        else failItem(j, FileOperationError::system(item.error, SystemAction::read, source));
        engine_.stopIfVolumeLeft(item.error, Side::source, -1, mount, -1);
        return true;
    }
    const char* from = nullptr;
    int sourceFolder = sourceFolderOf(j, from);
    if (sourceFolder < 0 && sourceFolder != AT_FDCWD) {
        // The folder holding it changed since the scan (a link in its place, say): its items are
        // not read through it.
        const int e = errno;
        const Path changed = scan->pathOf(item.parent);
        return failHolder(j, changed,
                          vanished(e) ? FileOperationError::itemMissing(changed)
                                      : FileOperationError::system(e, SystemAction::read, changed),
                          e, Side::source, mount);
    }
    const char* to = nullptr;
    int targetFolder = targetFolderOf(j, to);
    if (targetFolder < 0) {
        // A folder this copy made was replaced (nothing more is written through it), or the system
        // would not open it.
        const int e = errno;
        const Path changed = targetPath(item.parent);
        return failHolder(j, changed, unopenedFolder(e, changed, true), e, Side::target, 0);
    }
    if (auto refusal = j == top ? std::nullopt : engine_.destinationKind_.refusalOfName(to)) {
        // Refused before anything is written, as for the top item.
        if (catchUp()) return false;
        failItem(j, FileOperationError::volumeCannotHold(*refusal));
        return true;
    }
    if (j != top && Leftovers::isOurs(to)) {
        // Such names are kept for the hidden items of ours: a copy never makes one, whatever the
        // source holds.
        if (catchUp()) return false;
        failItem(j, FileOperationError::invalidName(to, Leftovers::reservedNameReason()));
        return true;
    }
    engine_.context_.progress->update([&](OperationProgress& p) { p.currentPath = source.native(); });

    const Entry at{j, source, mount, sourceFolder, from, targetFolder, to};
    if (item.isLink()) {
        copyLink(at);
        return true;
    }
    if (item.isFolder()) return makeFolder(at);
    if (!item.isFile()) {
        failItem(j, FileOperationError::unsupportedFileType(source));
        return true;
    }
    return copyFile(at, small);
}

// The folder `holder` on one side of item `j` is not the one the copy knows: one failure names
// the folder, and nothing more of it is read or written through it. `mount`, on the source side:
// the mount it was scanned on, to tell whether its volume left.
bool TransferEngine::TreeCopy::failHolder(std::size_t j, const Path& holder, FileOperationError error, int code,
                                          Side side, std::uint64_t mount) {
    if (catchUp()) return false;
    const ScannedItem& item = (*scan)[j];
    lastFailed_ = j;
    engine_.fail(holder, std::move(error));
    passedOver_[item.parent] = 1;
    if (j != top) notWhole_[item.parent] = 1;
    passedOver_[j] = 1;
    result_ = Outcome::failed;
    engine_.addCompletedItems(counted(item));
    engine_.stopIfVolumeLeft(code, side, -1, mount, -1);
    return true;
}

// A link is made with the text it holds, never followed; its metadata follows it. A link whose
// text could not be read is counted apart: a move may leave such links behind and move the rest.
void TransferEngine::TreeCopy::copyLink(const Entry& at) {
    const ScannedItem& item = (*scan)[at.index];
    std::string text(static_cast<size_t>(item.status.stx_size > 0 ? item.status.stx_size : 255) + 1, '\0');
    ssize_t n = fs.readLinkAt(at.sourceFolder, at.from, text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) >= text.size()) {
        const int e = n < 0 ? errno : ENAMETOOLONG;
        failItem(at.index, FileOperationError::system(e, SystemAction::read, at.source));
        ++unreadLinks;
        engine_.stopIfVolumeLeft(e, Side::source, at.sourceFolder, at.mount, -1);
        return;
    }
    text.resize(static_cast<size_t>(n));
    if (fs.symlinkAt(text.c_str(), at.targetFolder, at.to) != 0) {
        int e = errno;
        if (auto refusal = linkRefusal(fs, at.targetFolder, at.to, e)) failItem(at.index, std::move(*refusal));
        else failItem(at.index, FileOperationError::system(e, SystemAction::copyLink, at.source));
        if (e == ENOSPC || e == EDQUOT) engine_.abort(e);
        else engine_.stopIfVolumeLeft(e, Side::target, -1, 0, at.targetFolder);
        return;
    }
    if (at.index == top) rootCreated_ = true;
    created.push_back(at.index);
    FileCopier::copyLinkMetadata(fs, statusOf(item.status), at.targetFolder, at.to);
    if (moving_) records.push_back({at.index, false, statusOf(item.status)});
    engine_.addCompletedItems(counted(item));
}

// A folder is made with its own mode where that is safe, so that a copy stopped half-way leaves
// it as it would end; its final mode, attributes and times are given once everything is in
// (finishFolders). Made while files before it are still out with the helpers, it is recorded
// only when they are back, in its place in the order.
bool TransferEngine::TreeCopy::makeFolder(const Entry& at) {
    const ScannedItem& item = (*scan)[at.index];
    // An access list may give the group less than the mode says, or name users who get less than
    // others: the folder of a source that holds one (or may) stays private until the end.
    std::optional<bool> accessList;
    const auto private_ = [&] {
        if (!accessList) accessList = holdsAccessList(at.index);
        return *accessList;
    };
    const auto filling = [&](gid_t group) {
        const mode_t mode = FileCopier::fillingMode(item.status.stx_mode, group == item.status.stx_gid);
        return mode == S_IRWXU || private_() ? S_IRWXU : mode;
    };
    // Made private, in the mode that marks it unfinished until the mark is on: a copy killed in
    // between leaves a folder a later merge still knows to finish, by that mode and the record
    // that this copy made folders then.
    if (!engine_.makingFolders_) engine_.makingFolders_ = Leftovers::recordMakingFolders(at.targetFolder);
    Leftovers::stillMakingFolders(engine_.makingFolders_, at.targetFolder, at.to);
    if (fs.makeFolderAt(at.targetFolder, at.to, FileCopier::kFolderAtBirth) != 0) {
        int e = errno;
        if (catchUp()) return false;
        auto refusal = e == EEXIST ? std::nullopt : fs.refusalOf(at.targetFolder, at.to, e);
        if (!refusal && engine_.refusedForRoom(e, at.targetFolder, 0)) e = ENOSPC;
        if (e == EEXIST) failItem(at.index, FileOperationError::itemExists(at.to));
        else if (refusal) failItem(at.index, std::move(*refusal));
        else failItem(at.index, FileOperationError::system(e, SystemAction::createFolderFor, at.source));
        if (e == ENOSPC || e == EDQUOT) engine_.abort(e);
        else engine_.stopIfVolumeLeft(e, Side::target, -1, 0, at.targetFolder);
        return true;
    }
    if (at.index == top) engine_.hiddenInUse_ = Leftovers::holdInUse(at.targetFolder, at.to);
    struct stat made;
    if (fs.statAt(at.targetFolder, at.to, &made, AT_SYMLINK_NOFOLLOW) == 0) {
        madeFolders[at.index] = {static_cast<std::uint64_t>(made.st_dev), static_cast<std::uint64_t>(made.st_ino)};
        const mode_t mode = filling(made.st_gid);
        // Marked until it has its attributes and times, so that a copy stopped before the end
        // leaves it for a later one to finish.
        if (int fd = targets.folder(at.index); fd >= 0 && fs.setAttribute(fd, FileCopier::kUnfinishedFolder, "", 0) == 0)
            unfinished_.insert(at.index);
        // Now that its group is known the folder may take its mode while it is filled (or what
        // the umask took from it); a volume without modes keeps its own, and the final mode is
        // given at the end in any case.
        if ((made.st_mode & 07777) != mode)
            if (int fd = targets.folder(at.index); fd >= 0) fs.changeMode(fd, mode);
    }
    if (engine_.fileCopies_ && engine_.fileCopies_->pending() > 0) {
        auto entry = std::make_unique<FileCopies::Job>();
        entry->index = at.index;
        engine_.fileCopies_->add(std::move(entry));
        return true;
    }
    recordFolder(at.index);
    if (item.error != 0) {
        // Made, but what it holds could not be read, or is what holds it. One its owner may not
        // read ends as its source is; one that failed otherwise waits for a merge to fill it.
        if (item.error != EACCES && item.error != EPERM) notWhole_[at.index] = 1;
        engine_.fail(at.source, item.error == ELOOP ? FileOperationError::fileSystemLoop(at.source)
                                                    : FileOperationError::system(item.error, SystemAction::read, at.source));
        result_ = Outcome::failed;
        engine_.stopIfVolumeLeft(item.error, Side::source, -1, at.mount, -1);
    }
    return true;
}

// Whether source folder `j` holds an access list; unknown counts as held. Its folder is the one
// its items are read from next, so it is opened once for both.
bool TransferEngine::TreeCopy::holdsAccessList(std::size_t j) {
    const int source = sources.folder(j);
    if (source < 0) return true;
    if (fs.getAttribute(source, "system.posix_acl_access", nullptr, 0) >= 0) return true;
    return errno != ENODATA && errno != ENOTSUP;
}

// A small file goes to the helpers where they may help; any other file is copied here, once the
// files out are back, so that its bytes show in the progress as they are written.
bool TransferEngine::TreeCopy::copyFile(const Entry& at, bool small) {
    if (small && !helped_) helped_ = engine_.mayHandOver(at.sourceFolder, at.targetFolder);
    if (small && *helped_) {
        if (!handOverFolder((*scan)[at.index].parent, at.sourceFolder, at.targetFolder)) return false;
        if (handed_) {
            auto job = std::make_unique<FileCopies::Job>();
            job->index = at.index;
            job->folders = handed_;
            job->fromFolder = handed_->source.get();
            job->from = at.from;
            job->toFolder = handed_->target.get();
            job->to = at.to;
            engine_.fileCopies_->add(std::move(job));
            return true;
        }
    }
    if (catchUp()) return false;

    std::int64_t reported = 0;
    struct stat seen {};
    auto copied = FileCopier::copyFileAt(
        fs, at.sourceFolder, at.from, at.targetFolder, at.to, [&] { return engine_.context_.isCancelled(); },
        [&](std::int64_t n) {
            engine_.addCompletedBytes(n - reported);
            reported = n;
        },
        &seen);
    settleFile(at.index, at.sourceFolder, at.targetFolder, at.to, copied, seen, reported);
    return result_ != Outcome::stopped;
}

// The helpers hold the folders of both sides of the files handed over, as descriptors of their
// own, since the walk goes on meanwhile. Each folder takes two descriptors while its files are
// out: only so many folders at once. With no descriptors left, `handed_` is none and the file is
// copied here.
bool TransferEngine::TreeCopy::handOverFolder(std::size_t parent, int sourceFolder, int targetFolder) {
    if (handedFolder_ == parent && handed_) return true;
    while (engine_.fileCopies_->pendingFolders() >= kFoldersAhead) takeBack();
    if (endsHere()) return false;
    auto folders = std::make_shared<FileCopies::Folders>();
    folders->source = UniqueFd(::fcntl(sourceFolder, F_DUPFD_CLOEXEC, 0));
    folders->target = UniqueFd(::fcntl(targetFolder, F_DUPFD_CLOEXEC, 0));
    if (folders->source && folders->target) {
        handed_ = std::move(folders);
        handedFolder_ = parent;
    } else {
        handed_.reset();
    }
    return true;
}

// What the copy of file `j` came to, recorded as for any item, whether it was copied here or by a
// helper; `shown`: its bytes counted in the progress so far.
void TransferEngine::TreeCopy::settleFile(std::size_t j, int sourceFolder, int targetFolder, const char* to,
                                          const FileCopier::Result& copied, const struct stat& seen,
                                          std::int64_t shown) {
    const ScannedItem& item = (*scan)[j];
    if (std::holds_alternative<FileCopier::Cancelled>(copied)) {
        engine_.addCompletedBytes(-shown);
        result_ = Outcome::stopped;
        return;
    }
    if (std::holds_alternative<FileCopier::Changed>(copied)) {
        engine_.addCompletedBytes(-shown);
        failItem(j, FileOperationError::changedWhileCopying(scan->pathOf(j)));
        return;
    }
    if (auto* failed = std::get_if<FileCopier::Failed>(&copied)) {
        // The copier removed whatever part of the file it had written.
        engine_.addCompletedBytes(-shown);
        int code = failed->code;
        const bool byDestination = failed->on != FileCopier::Failed::On::source;
        std::optional<FileOperationError> refusal;
        if (failed->making) refusal = fs.refusalOf(targetFolder, to, code);
        // A file past the largest the volume or its driver holds (FAT through FUSE answers EPERM).
        if ((code == EFBIG || code == EPERM) && byDestination && !refusal)
            if (auto tooLarge = fs.volumeKind(targetFolder).refusalOfSize(to, seen.st_size))
                refusal = FileOperationError::volumeCannotHold(*tooLarge);
        if (!refusal && byDestination && engine_.refusedForRoom(code, targetFolder, seen.st_size)) code = ENOSPC;
        if (code == EEXIST) failItem(j, FileOperationError::itemExists(to));
        else if (refusal) failItem(j, std::move(*refusal));
        // Only the source's own answer says the source is gone: a destination's driver answers
        // ENOENT for a name it will not make.
        else if (code == ENOENT && !byDestination) failItem(j, FileOperationError::itemMissing(scan->pathOf(j)));
        else failItem(j, FileOperationError::system(code, SystemAction::copy, scan->pathOf(j)));
        if (code == ENOSPC || code == EDQUOT) engine_.abort(code);
        else engine_.stopIfVolumeLeft(code,
                                      failed->on == FileCopier::Failed::On::source        ? Side::source
                                      : failed->on == FileCopier::Failed::On::destination ? Side::target
                                                                                          : Side::either,
                                      sourceFolder, scan->rootMount(scan->rootOf(j)), targetFolder);
        return;
    }
    if (j == top) rootCreated_ = true;
    created.push_back(j);
    // A copy the destination refused attributes of is not the item: a move keeps the source.
    const auto& leftOut = std::get<FileCopier::Copied>(copied).leftOut;
    if (moving_ && leftOut.refused.empty()) records.push_back({j, false, seen});
    if (!leftOut.empty()) attributesLeftOut(j, targetFolder, leftOut);
    if (std::get<FileCopier::Copied>(copied).timeNotKept) engine_.timeNotKept(to);
    // The file's bytes count as they were when it was scanned, whatever it held.
    engine_.addCompletedBytes(static_cast<std::int64_t>(item.status.stx_size) - shown);
    engine_.addCompletedItems(counted(item));
}

// A folder made is recorded as for any item.
void TransferEngine::TreeCopy::recordFolder(std::size_t j) {
    if (j == top) rootCreated_ = true;
    created.push_back(j);
    if (moving_) records.push_back({j, true, statusOf((*scan)[j].status)});
    engine_.addCompletedItems(counted((*scan)[j]));
}

// Item `j` failed: it is counted as done, and nothing below it is copied.
void TransferEngine::TreeCopy::failItem(std::size_t j, FileOperationError error) {
    lastFailed_ = j;
    engine_.fail(scan->pathOf(j), std::move(error));
    passedOver_[j] = 1;
    if (j != top) notWhole_[(*scan)[j].parent] = 1;
    result_ = Outcome::failed;
    engine_.addCompletedItems(counted((*scan)[j]));
}

// Says which extended attributes the copy of item `j` was made without: refused ones fail the item
// (a move then keeps it all), those the volume cannot hold at all are only named.
void TransferEngine::TreeCopy::attributesLeftOut(std::size_t j, int targetFolder,
                                                 const FileCopier::AttributesLeftOut& leftOut) {
    const bool refused = !leftOut.refused.empty();
    engine_.fail(scan->pathOf(j), FileOperationError::attributesNotKept({.path = scan->pathOf(j),
                                                                        .names = refused ? leftOut.refused : leftOut.notHeld,
                                                                        .refused = refused,
                                                                        .moving = moving_,
                                                                        .volume = fs.volumeKind(targetFolder).name}));
    if (refused) result_ = Outcome::failed;
}

// What was written went through open folders, so it is where this copy made it; but a top folder
// that no longer has its name is no copy at that name.
bool TransferEngine::TreeCopy::keepsItsName() const {
    auto made = madeFolders.find(top);
    if (made == madeFolders.end()) return true;
    struct stat now;
    return fs.statAt(folder.fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileIdentity{static_cast<std::uint64_t>(now.st_dev), static_cast<std::uint64_t>(now.st_ino)} == made->second;
}

// Folder modes and times last, the deepest first: a read-only folder is filled before it becomes
// read-only, and its time is not moved by what goes in. A folder the copy did not come to the end
// of keeps its mark and the mode it is filled with, so that a later copy merging into it can fill
// it and then finish it; so does a read-only folder that lacks an item which failed (or all of
// them, its listing unread), which its owner could not add once the folder took its mode.
void TransferEngine::TreeCopy::finishFolders() {
    const TreeScan& scan = *this->scan;
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        const std::size_t j = *it;
        if (!scan[j].isFolder()) continue;
        if (stoppedAt_ != TreeScan::noParent && scan[j].endBelow > stoppedAt_) continue;
        if (notWhole_[j] && !(scan[j].status.stx_mode & S_IWUSR)) continue;
        int target = targets.folder(j);
        if (target < 0) continue;
        UniqueFd ownSource;
        int sourceFd = -1;
        struct stat status = statusOf(scan[j].status);
        if (scan[j].isRoot()) {
            ownSource = UniqueFd(fs.openAt(scan.rootFolder(j), scan[j].name.c_str(), kFolderFlags));
            sourceFd = ownSource.get();
        } else {
            sourceFd = sources.folder(j);
        }
        if (sourceFd >= 0) fs.statAt(sourceFd, "", &status, AT_EMPTY_PATH);
        // The mark comes off between the attributes and the mode: once the folder is read-only
        // its owner may not take it off.
        const char* unmark = unfinished_.erase(j) ? FileCopier::kUnfinishedFolder : nullptr;
        FileCopier::FolderMetadataLeftOut leftOut;
        int e = FileCopier::copyFolderMetadata(fs, status, sourceFd, target, &leftOut, unmark);
        if (e != 0 && result_ == Outcome::copied) {
            engine_.fail(scan.pathOf(j), FileOperationError::system(e, SystemAction::copyAttributesOf, scan.pathOf(j)));
            result_ = Outcome::failed;
        } else if (e == 0) {
            if (!leftOut.attributes.empty()) attributesLeftOut(j, target, leftOut.attributes);
            if (leftOut.modeRefused != 0) {
                // The copy is not the folder its source is: a move keeps the source.
                engine_.fail(scan.pathOf(j), engine_.modeNotKept(scan.pathOf(j), status, target, leftOut.modeRefused));
                result_ = Outcome::failed;
            }
        }
    }
}

// Whether the copy ends before the next item: cancelled, or stopped by a volume full or gone.
bool TransferEngine::TreeCopy::endsHere() {
    if (engine_.context_.isCancelled() || result_ == Outcome::stopped) {
        result_ = Outcome::stopped;
        return true;
    }
    if (engine_.stopRequested_) {
        result_ = Outcome::failed;
        return true;
    }
    return false;
}

// Takes back the oldest file or folder handed over and records it as for any item. Once the copy
// stopped, what the helpers made of files after that point is taken away again, and the folders
// made meanwhile wait for takeBackAll to go too: they were never to be copied.
void TransferEngine::TreeCopy::takeBack() {
    FileCopies& helpers = *engine_.fileCopies_;
    auto job = helpers.takeOldest();
    if (!job->folders) {
        if (!stopping()) recordFolder(job->index);
        else madeAhead_.push_back(job->index);
        return;
    }
    if (!stopping() && job->result) {
        settleFile(job->index, job->fromFolder, job->toFolder, job->to, *job->result, job->seen, 0);
        if (stopping()) helpers.dropQueued();
        return;
    }
    struct stat now;
    if (job->result && std::holds_alternative<FileCopier::Copied>(*job->result) &&
        fs.statAt(job->toFolder, job->to, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == job->made.st_dev &&
        now.st_ino == job->made.st_ino)
        fs.unlinkAt(job->toFolder, job->to);
}

// Takes back everything handed over; once the copy stopped, what no helper started is not started,
// and the folders made after the point where it stopped go, the deepest first, each once the files
// that went into it are gone.
void TransferEngine::TreeCopy::takeBackAll() {
    if (!engine_.fileCopies_) return;
    if (stopping()) engine_.fileCopies_->dropQueued();
    while (engine_.fileCopies_->pending() > 0) takeBack();
    for (auto it = madeAhead_.rbegin(); it != madeAhead_.rend(); ++it) {
        const char* entry = nullptr;
        if (int holder = targetFolderOf(*it, entry); holder >= 0) fs.unlinkAt(holder, entry, AT_REMOVEDIR);
        madeFolders.erase(*it);
    }
    madeAhead_.clear();
}

// Before anything about an item is recorded while files handed over are still out: they are
// taken back first, as they came before it, and the copy may have ended with them. True when it
// did.
bool TransferEngine::TreeCopy::catchUp() {
    if (!engine_.fileCopies_ || engine_.fileCopies_->pending() == 0) return false;
    takeBackAll();
    return endsHere();
}

bool TransferEngine::failedOnlyAtUnreadLinks(std::size_t failuresBefore) const {
    return copy_ && copy_->unreadLinks > 0 && copy_->unreadLinks == report_.failures.size() - failuresBefore;
}

int TransferEngine::flushCopies() {
    if (!copy_ || copy_->records.empty()) return 0;
    TreeCopy& copy = *copy_;
    // An item of many entries is flushed with its whole volume at once: one call instead of one
    // journal commit per file, with the same promise, since the kernel reports any write-back
    // error of the volume to it.
    if (copy.records.size() > kEntriesSyncedOneByOne) return fs_.syncVolume(copy.folder.fd) == 0 ? 0 : errno;
    // The files, the folders that hold them, and the folder that holds the item's copy: after a
    // crash, every copied entry must still be there before any source may be gone.
    for (const auto& record : copy.records) {
        const char* name = nullptr;
        int folder = copy.targetFolderOf(record.index, name);
        if (folder < 0) return errno;
        UniqueFd fd(fs_.openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
        if (fd.get() < 0) {
            // Links are passed over: they cannot be opened without following them, and hold no data.
            if (errno == ELOOP) continue;
            // A copy its owner may not read (kept from a source of mode 0044, say) is flushed with
            // its whole volume instead; a copy that is gone is an error, so its source stays.
            if (errno != EACCES && errno != EPERM) return errno;
            if (fs_.syncVolume(folder) != 0) return errno;
            continue;
        }
        if (fs_.sync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
    }
    // Some file systems cannot sync a folder; their data is not at stake.
    if (fs_.sync(copy.folder.fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

void TransferEngine::removeSources(Removal removal) {
    removal.copy = copy_;
    // Where the driver spoils a folder as more goes into it, a copy whole now may not be so once
    // the folder is full: its sources wait for the end of that folder, which its copy is read
    // back against.
    if (destinationKind_.renamingFilesSpoilsFolders && copy_) {
        copy_->sources.reset();
        copy_->targets.reset();
        awaitingRemoval_.push_back(std::move(removal));
        return;
    }
    removeSourcesNow(removal);
}

void TransferEngine::removeAwaitedSources(std::size_t from) {
    if (awaitingRemoval_.size() <= from) return;
    const auto inHand = std::move(copy_);
    for (std::size_t i = from; i < awaitingRemoval_.size(); ++i) {
        copy_ = awaitingRemoval_[i].copy;
        removeSourcesNow(awaitingRemoval_[i]);
        copy_->sources.reset();
        copy_->targets.reset();
    }
    awaitingRemoval_.resize(from);
    copy_ = inHand;
}

void TransferEngine::removeSourcesNow(const Removal& removal) {
    const auto notReadBack = destinationKind_.renamingFilesSpoilsFolders ? copiesNotReadBack()
                                                                        : std::unordered_set<std::size_t>{};
    auto left = removeCopiedSources(notReadBack);
    // What stays for a failure said already (or holds such an item) is not said again.
    std::vector<std::string> said = removal.failed;
    for (const std::size_t j : notReadBack) said.push_back(copy_->scan->pathOf(j).native());
    std::erase_if(left, [&](const std::string& stayed) {
        return std::any_of(said.begin(), said.end(), [&](const std::string& f) {
            return f == stayed ||
                   (f.size() > stayed.size() && f.compare(0, stayed.size(), stayed) == 0 && f[stayed.size()] == '/');
        });
    });
    itemsDone_ += std::max<std::int64_t>(
        0, createdItems() - static_cast<std::int64_t>(left.size()) - static_cast<std::int64_t>(notReadBack.size()));
    if (!left.empty()) failSourcesLeft(removal.plan, left);
    if (left.empty() && said.empty()) {
        if (removal.said) report_.completed.push_back(TransferredItem{removal.plan.source, removal.final});
        report_.undoChanges.push_back(UndoChange::moved(removal.plan.source, removal.final));
        return;
    }
    // The existing item was already taken away for this copy; undo must be able to take the copy
    // away too before it puts the old item back.
    if (removal.replaced) {
        report_.undoChanges.push_back(UndoChange::created(removal.final));
        return;
    }
    left.insert(left.end(), said.begin(), said.end());
    recordKeptCopy(removal.final, left);
}

std::unordered_set<std::size_t> TransferEngine::copiesNotReadBack() {
    std::unordered_set<std::size_t> notReadBack;
    if (!copy_) return notReadBack;
    TreeCopy& copy = *copy_;
    for (const auto& record : copy.records) {
        if (record.isDirectory || !(*copy.scan)[record.index].isFile()) continue;
        const char* from = nullptr;
        const char* to = nullptr;
        const int sourceFolder = copy.sourceFolderOf(record.index, from);
        struct stat now;
        // A source that changed or went is kept or not by the removal's own rule.
        if ((sourceFolder < 0 && sourceFolder != AT_FDCWD) ||
            fs_.statAt(sourceFolder, from, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != record.status.st_dev ||
            now.st_ino != record.status.st_ino || now.st_size != record.status.st_size ||
            !sameTime(now.st_mtim, record.status.st_mtim))
            continue;
        const int targetFolder = copy.targetFolderOf(record.index, to);
        bool same = false;
        const int e = targetFolder < 0 ? errno : FileCopier::readsBackAs(fs_, sourceFolder, from, targetFolder, to, same);
        if (e == 0 && same) continue;
        const Path source = copy.scan->pathOf(record.index);
        fail(source, FileOperationError::copyNotConfirmed(source, e));
        notReadBack.insert(record.index);
    }
    return notReadBack;
}

std::vector<std::string> TransferEngine::removeCopiedSources(const std::unordered_set<std::size_t>& kept) {
    std::vector<std::string> left;
    notRemoved_.clear();
    if (!copy_) return left;
    TreeCopy& copy = *copy_;
    const TreeScan& scan = *copy.scan;
    // Files of which one name was already removed here: that removal changed their change time.
    std::set<std::pair<std::uint64_t, std::uint64_t>> unlinked;
    for (auto it = copy.records.rbegin(); it != copy.records.rend(); ++it) {
        const char* name = nullptr;
        int folder = copy.sourceFolderOf(it->index, name);
        struct stat st;
        if ((folder < 0 && folder != AT_FDCWD) || kept.count(it->index)) {
            left.push_back(scan.pathOf(it->index).native());
            continue;
        }
        if (fs_.statAt(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone already is as good as removed; a source that cannot be asked (its volume left)
            // is still there.
            if (errno != ENOENT) left.push_back(scan.pathOf(it->index).native());
            continue;
        }
        if (st.st_dev != it->status.st_dev || st.st_ino != it->status.st_ino) {
            left.push_back(scan.pathOf(it->index).native());
            continue;
        }
        if (it->isDirectory) {
            if (fs_.unlinkAt(folder, name, AT_REMOVEDIR) != 0) {
                left.push_back(scan.pathOf(it->index).native());
                notRemoved_.emplace(left.back(), errno);
            }
            continue;
        }
        const std::pair<std::uint64_t, std::uint64_t> identity{st.st_dev, st.st_ino};
        // The change time catches an edit whose writer put the modification time back.
        const bool changeTimeKept = sameTime(st.st_ctim, it->status.st_ctim) || unlinked.count(identity);
        if (st.st_size == it->status.st_size && sameTime(st.st_mtim, it->status.st_mtim) && changeTimeKept) {
            if (fs_.unlinkAt(folder, name) != 0) {
                left.push_back(scan.pathOf(it->index).native());
                notRemoved_.emplace(left.back(), errno);
            } else if (st.st_nlink > 1) {
                unlinked.insert(identity);
            }
        } else {
            left.push_back(scan.pathOf(it->index).native());
        }
    }
    // A folder that stayed only because something inside it stayed is not named.
    std::vector<std::string> innermost;
    for (const auto& p : left) {
        bool holdsAnother = std::any_of(left.begin(), left.end(), [&](const std::string& q) {
            return q.size() > p.size() && q.compare(0, p.size(), p) == 0 && q[p.size()] == '/';
        });
        if (!holdsAnother) innermost.push_back(p);
    }
    return innermost;
}

void TransferEngine::recordKeptCopy(const Path& final, const std::vector<std::string>& stayed) {
    // Taken away last, once everything that had left its source has gone back from it.
    report_.undoChanges.push_back(UndoChange::created(final));
    if (!copy_) return;
    TreeCopy& copy = *copy_;
    const TreeScan& scan = *copy.scan;
    std::set<std::string> there;
    for (const auto& path : stayed)
        for (Path p(path); !p.empty() && p != p.parent_path(); p = p.parent_path())
            if (!there.insert(p.native()).second) break;
    // Each item gone from a folder that stayed goes back whole, with whatever it held.
    for (const auto& record : copy.records) {
        const Path source = scan.pathOf(record.index);
        if (there.count(source.native()) || !there.count(source.parent_path().native())) continue;
        report_.undoChanges.push_back(UndoChange::moved(source, copy.targetPath(record.index)));
    }
}

void TransferEngine::removeCreatedItem(const Folder& folder, const std::string& name) {
    const Path target = folder.path / name;
    if (!copy_) return;
    TreeCopy& copy = *copy_;
    const TreeScan& scan = *copy.scan;
    // Only what this copy made goes, and its folders are made writable first: a copied folder
    // may already have the read-only mode of its source.
    for (std::size_t j : copy.created)
        if (scan[j].isFolder())
            if (int fd = copy.targets.folder(j); fd >= 0) fs_.changeMode(fd, 0700);
    int failure = 0;
    for (auto it = copy.created.rbegin(); it != copy.created.rend(); ++it) {
        const char* entry = nullptr;
        int holder = copy.targetFolderOf(*it, entry);
        if (holder < 0) {
            failure = failure ? failure : errno;
            continue;
        }
        if (fs_.unlinkAt(holder, entry, scan[*it].isFolder() ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            failure = failure ? failure : errno;
    }
    copy.targets.reset();
    if (failure == 0) return;
    // On a destination that left, the copy could not be taken away and its sentence says so.
    if (!destinationLeft_) fail(target, FileOperationError::cleanupFailed(target, systemErrorText(failure)));
    // What could not be taken away is the user's to see, and undo's to take away.
    report_.undoChanges.push_back(UndoChange::created(target));
}

bool TransferEngine::refusedForRoom(int code, int targetFolder, std::int64_t size) {
    // Room for the item and its folder entry: a cluster of FAT or exFAT is at most 64 KiB here.
    constexpr std::int64_t kRoomBeyondData = 64 << 10;
    if (code != EPERM || fs_.volumeKind(targetFolder).family == VolumeKind::Family::other) return false;
    const auto available = fs_.availableCapacity(order_.destination);
    return available && *available < size + kRoomBeyondData;
}

void TransferEngine::abort(int code) {
    stopRequested_ = true;
    report_.abortReason = L("The destination volume is full (%@). Remaining items were not processed.", systemErrorText(code));
}

bool TransferEngine::stopIfVolumeLeft(int code, Side side, int sourceFd, std::uint64_t sourceMount, int targetFd) {
    if (stopRequested_ || code == 0) return false;
    bool sourceLeft = false, targetLeft = false;
    switch (side) {
    case Side::source: sourceLeft = fs_.volumeLeft(sourceFd, sourceMount, code); break;
    case Side::target: targetLeft = fs_.volumeLeft(targetFd >= 0 ? targetFd : destinationFd_, 0, code); break;
    case Side::either: {
        // The call touched both volumes: each is asked itself, as the number cannot say which.
        const bool certain = code == ENOTCONN || code == ECONNABORTED;
        const int asked = certain ? EIO : code;
        sourceLeft = fs_.volumeLeft(sourceFd, sourceMount, asked);
        targetLeft = !sourceLeft && fs_.volumeLeft(targetFd >= 0 ? targetFd : destinationFd_, 0, asked);
        // A volume whose process ended may still answer for its folders from what the system
        // keeps of them; the data came from the source.
        if (!sourceLeft && !targetLeft && certain) sourceLeft = true;
        break;
    }
    }
    if (!sourceLeft && !targetLeft) return false;
    stopRequested_ = true;
    destinationLeft_ = !sourceLeft;
    // The item the volume left under was taken for missing or unreadable: it is neither.
    if (!report_.failures.empty()) {
        ItemFailure& last = report_.failures.back();
        if (const auto* error = last.errorAs<FileOperationError>()) {
            const auto* system = error->as<FileOperationError::System>();
            if (error->as<FileOperationError::ItemMissing>() || (system && system->code == code))
                last = ItemFailure(last.url, FileOperationError::system(ENOTCONN, SystemAction::copy, last.url));
        }
    }
    report_.abortReason =
        sourceLeft ? L("The source volume is no longer connected (it may have been unplugged or unmounted). Remaining items were not processed.")
                   : L("The destination volume is no longer connected (it may have been unplugged or unmounted). Remaining items were not processed.");
    return true;
}

}  // namespace varomel
