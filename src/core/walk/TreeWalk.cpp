#include "core/walk/TreeWalk.h"

#include "core/model/FileIdentity.h"
#include "core/platform/Cores.h"
#include "core/platform/FolderRecords.h"
#include "core/walk/FolderReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace varomel {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;
// Folders kept open along the current chain; deeper walks close the ones farthest up.
constexpr size_t kOpenFolders = 64;
// Folders deeper than this below the root are not read ahead.
constexpr size_t kReadAheadDepth = 256;

bool identityOf(FileSystem& fs, int fd, FileIdentity& id, struct stat* status = nullptr) {
    struct stat st;
    if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (status) *status = st;
    return true;
}

// Whether a folder read ahead is, unchanged, the one the walk opened.
bool sameFolder(const FolderReadAhead::Folder& ahead, const FileIdentity& id, const struct stat& st) {
    return ahead.openError == 0 && ahead.device == id.device && ahead.inode == id.inode &&
           ahead.changed[0] == st.st_mtim.tv_sec && ahead.changed[1] == st.st_mtim.tv_nsec &&
           ahead.changed[2] == st.st_ctim.tv_sec && ahead.changed[3] == st.st_ctim.tv_nsec;
}

// The folder changed into something else, or went away, between listing and opening.
bool vanished(int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP; }

}  // namespace

struct TreeWalk::Frame {
    std::string name;  // relative to the folder above; unused for the root
    int fd = -1;       // -1 while closed to spare descriptors
    FileIdentity id;
    size_t pathLength = 0;
    std::size_t tag = 0;
    struct Pending {
        std::string name;
        std::size_t tag;
        std::uint32_t place;  // among the entries of its folder
        std::shared_ptr<FolderReadAhead::Request> ahead;  // null when not read ahead
    };
    std::vector<Pending> pending;  // folders to enter, in the order met
    size_t next = 0;
    // With readers: the folder's place in the walk, what a reader read of it, and the descriptor
    // readers open its folders from (while it is listed).
    std::vector<std::uint32_t> order;
    std::unique_ptr<FolderReadAhead::Folder> ahead;
    std::shared_ptr<UniqueFd> shared;
    bool sharing = true;     // false once no descriptor could be had for readers
    bool readsAhead = true;  // false far down a deep chain, where readers gain nothing
    std::uint32_t listed = 0;

    bool hasWork() const { return next < pending.size(); }
};

struct TreeWalk::State {
    TreeWalk& walk;
    const Visitor& visit;
    const ErrorHandler& onError;
    FileSystem& fs;
    std::vector<Frame> frames;
    std::unordered_set<FileIdentity> chain;  // folders on the current chain: a bind mount may loop
    size_t firstOpen = 0;                    // frames below this index are closed
    std::unique_ptr<char[]> buffer{new char[FolderRecords::bufferSize]};
    std::unique_ptr<FolderReadAhead> readAhead;

    State(TreeWalk& w, const Visitor& v, const ErrorHandler& e) : walk(w), visit(v), onError(e), fs(*w.fileSystem_) {}
    ~State() {
        readAhead.reset();  // its readers stop before the folders they read from are closed
        for (auto& f : frames)
            if (f.fd >= 0) fs.close(f.fd);
    }

    void fail(std::size_t tag, int code) {
        walk.failedTag_ = tag;
        onError(code);
    }

    // Hands one entry of the top folder to the visitor. False when the visitor stopped the walk.
    bool offer(Frame& frame, Entry& entry) {
        const std::uint32_t place = frame.listed++;
        switch (visit(entry)) {
        case Step::stop: return false;
        case Step::enter: {
            Frame::Pending& p = frame.pending.emplace_back(Frame::Pending{entry.name, entry.tag, place, nullptr});
            if (readAhead && frame.readsAhead && frame.sharing) {
                if (!frame.shared) frame.shared = readAhead->share(frame.fd);
                frame.sharing = frame.shared != nullptr;
                if (frame.shared) {
                    std::vector<std::uint32_t> order = frame.order;
                    order.push_back(place);
                    p.ahead = readAhead->request(frame.shared, p.name, std::move(order));
                }
            }
            break;
        }
        case Step::next: break;
        }
        return true;
    }

    // Hands every entry of the top folder to the visitor: those a reader listed, then the rest.
    // False when the visitor stopped the walk.
    bool readTop() {
        Frame& frame = frames.back();
        int from = frame.fd;
        if (frame.ahead) {
            FolderReadAhead::Folder& f = *frame.ahead;
            for (size_t i = 0; i < f.entries.size(); ++i) {
                const auto& listed = f.entries[i];
                Entry entry{frame.fd, f.names.data() + listed.name, listed.type, frame.tag};
                entry.mark = listed.mark;
                if (!f.statuses.empty() && listed.statusError >= 0) {
                    if (listed.statusError == 0) entry.status = &f.statuses[i];
                    entry.statusError = listed.statusError;
                }
                if (!offer(frame, entry)) return false;
            }
            if (!f.partial) {
                if (f.readError != 0) fail(frame.tag, f.readError);
                done(frame);
                return true;
            }
            from = f.fd.get();
        }
        for (;;) {
            ssize_t length = FolderRecords::read(fs, from, buffer.get());
            if (length == 0) break;
            if (length < 0) {
                fail(frame.tag, errno);
                break;
            }
            const bool goOn = FolderRecords::forEach(buffer.get(), length, [&](const char* name, unsigned char type) {
                Entry entry{frame.fd, name, type, frame.tag};
                return offer(frame, entry);
            });
            if (!goOn) return false;
        }
        done(frame);
        return true;
    }

    // The folder is listed: what was read ahead of it goes, and readers need no descriptor of it
    // beyond those its pending folders hold.
    static void done(Frame& frame) {
        frame.ahead.reset();
        frame.shared.reset();
    }

    // Opens the next pending folder of the top frame and reads it. False when the walk must stop.
    bool enterNext() {
        Frame& top = frames.back();
        Frame::Pending p = std::move(top.pending[top.next++]);
        std::unique_ptr<FolderReadAhead::Folder> ahead = p.ahead ? readAhead->take(p.ahead) : nullptr;
        p.ahead.reset();
        int fd = fs.openAt(top.fd, p.name.c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0) {
            if (!vanished(errno)) fail(p.tag, errno);
            return true;
        }
        FileIdentity id;
        struct stat st;
        if (!identityOf(fs, fd, id, &st)) {
            fail(p.tag, errno);
            fs.close(fd);
            return true;
        }
        if (!chain.insert(id).second) {  // a folder that holds itself through a mount
            fs.close(fd);
            if (walk.reportLoops_) fail(p.tag, ELOOP);
            return true;
        }
        // A folder changed since a reader listed it is listed again.
        if (ahead && !sameFolder(*ahead, id, st)) ahead.reset();
        Frame child;
        child.name = std::move(p.name);
        child.tag = p.tag;
        child.fd = fd;
        child.id = id;
        // A folder's place in the walk is as long as its depth: far down, readers stop, so that
        // a chain of a million folders costs no more than one folder at a time.
        child.readsAhead = top.readsAhead && top.order.size() < kReadAheadDepth;
        if (readAhead && child.readsAhead) {
            child.order = top.order;
            child.order.push_back(p.place);
            child.ahead = std::move(ahead);
        }
        walk.folderPath_.resize(top.pathLength);
        walk.folderPath_.push_back('/');
        walk.folderPath_.append(child.name);
        child.pathLength = walk.folderPath_.size();
        frames.push_back(std::move(child));
        if (frames.size() - firstOpen > kOpenFolders) {
            fs.close(frames[firstOpen].fd);
            frames[firstOpen].fd = -1;
            ++firstOpen;
        }
        return readTop();
    }

    void pop() {
        int below = frames.back().fd;
        chain.erase(frames.back().id);
        frames.pop_back();
        if (!frames.empty() && frames.back().fd < 0) reopenTop(below);
        if (below >= 0) fs.close(below);
    }

    // Reopens the closed top frame, through ".." of the folder just left when it is still open,
    // else from the root down. A frame that cannot be reached again gives up its pending folders,
    // each reported as a folder that could not be read.
    void reopenTop(int from) {
        Frame& top = frames.back();
        int fd = from >= 0 ? fs.openAt(from, "..", kFolderFlags) : -1;
        FileIdentity id;
        if (fd >= 0 && !(identityOf(fs, fd, id) && id == top.id)) {
            fs.close(fd);
            fd = -1;
        }
        if (fd < 0) fd = openFromRoot(frames.size() - 1);
        if (fd < 0) {
            const int code = errno ? errno : ENOENT;
            fail(top.tag, code);
            // Its folders not entered yet are out of reach too: they are unread, not empty.
            for (; top.next < top.pending.size(); ++top.next) {
                if (top.pending[top.next].ahead) readAhead->drop(top.pending[top.next].ahead);
                fail(top.pending[top.next].tag, code);
            }
            return;
        }
        top.fd = fd;
        firstOpen = frames.size() - 1;
    }

    int openFromRoot(size_t index) {
        int fd = fs.openAt(walk.rootFolderFd_, walk.rootName_.c_str(),
                           kFolderFlags | (walk.followRootLink_ ? 0 : O_NOFOLLOW));
        for (size_t k = 0; fd >= 0; ++k) {
            FileIdentity id;
            if (!identityOf(fs, fd, id) || id != frames[k].id) {
                fs.close(fd);
                errno = ENOENT;  // moved away meanwhile
                return -1;
            }
            if (k == index) return fd;
            int below = fs.openAt(fd, frames[k + 1].name.c_str(), kFolderFlags | O_NOFOLLOW);
            fs.close(fd);
            fd = below;
        }
        return -1;
    }
};

TreeWalk::TreeWalk(Path root, bool followRootLink, std::shared_ptr<FileSystem> fileSystem, std::size_t rootTag)
    : root_(std::move(root)),
      rootFolderFd_(AT_FDCWD),
      rootName_(root_.native()),
      followRootLink_(followRootLink),
      fileSystem_(std::move(fileSystem)),
      rootTag_(rootTag) {}

TreeWalk::TreeWalk(int folderFd, std::string name, Path shownAs, bool followRootLink,
                   std::shared_ptr<FileSystem> fileSystem, std::size_t rootTag)
    : root_(std::move(shownAs)),
      rootFolderFd_(folderFd),
      rootName_(std::move(name)),
      followRootLink_(followRootLink),
      fileSystem_(std::move(fileSystem)),
      rootTag_(rootTag) {}

TreeWalk::~TreeWalk() = default;

// Beyond a few readers the walking thread, which visits every entry, is the bottleneck, and on a
// busy machine every reader only adds switching: readers cost about a fifth more processor time
// than the walk alone.
unsigned TreeWalk::readers() { return std::min(usableCores(), 4u) - 1; }

bool TreeWalk::run(const Visitor& visit, const ErrorHandler& onError) {
    FileSystem& fs = *fileSystem_;
    int fd = fs.openAt(rootFolderFd_, rootName_.c_str(), kFolderFlags | (followRootLink_ ? 0 : O_NOFOLLOW));
    FileIdentity id;
    if (fd < 0 || !identityOf(fs, fd, id)) {
        int code = errno;
        if (fd >= 0) fs.close(fd);
        failedTag_ = rootTag_;
        if (!vanished(code)) onError(code);
        return false;
    }
    folderPath_ = root_.native();
    while (folderPath_.size() > 1 && folderPath_.back() == '/') folderPath_.pop_back();
    if (folderPath_ == "/") folderPath_.clear();  // entries below it then read "/name"

    State state(*this, visit, onError);
    if (readAhead_.readers > 0 && fileSystem_->sharesCallsWithHelpers() && !FolderReadAhead::onSharedVolume(fd))
        state.readAhead = std::make_unique<FolderReadAhead>(readAhead_, fs);
    Frame rootFrame;
    rootFrame.fd = fd;
    rootFrame.tag = rootTag_;
    rootFrame.id = id;
    rootFrame.pathLength = folderPath_.size();
    state.frames.push_back(std::move(rootFrame));
    state.chain.insert(above_.begin(), above_.end());
    if (!state.chain.insert(id).second) return true;
    if (!state.readTop()) return true;
    while (!state.frames.empty()) {
        if (!state.frames.back().hasWork()) {
            state.pop();
            continue;
        }
        if (!state.enterNext()) return true;
    }
    return true;
}

}  // namespace varomel
