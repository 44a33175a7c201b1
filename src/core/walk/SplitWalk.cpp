#include "core/walk/SplitWalk.h"

#include "core/platform/Cores.h"
#include "core/platform/FolderRecords.h"
#include "core/platform/UniqueFd.h"
#include "core/walk/FolderReadAhead.h"
#include "core/walk/TreeWalk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace varomel {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;
// What the threads may hold ahead of the merge: visited entries and folders taken.
constexpr std::size_t kHeldEntries = 65536;
constexpr std::size_t kHeldUnits = 64;
// Folders kept open for the folders below them to be opened from. Beyond this, and far down a
// chain, a folder is walked whole by the thread that takes it, as a TreeWalk that keeps few open.
constexpr std::size_t kHeldFolders = 96;
constexpr std::size_t kSplitDepth = 64;
// A part is handed on once it holds this many entries, or once it took this long: the merge of a
// large folder, or of a slow visitor, goes on while the rest is read.
constexpr std::size_t kPartEntries = 2048;
constexpr auto kPartTime = std::chrono::milliseconds(100);
constexpr std::size_t kCheckInterval = 256;

bool vanished(int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP; }

}  // namespace

// One folder to list, or, walked whole, the tree below it.
struct SplitWalk::Unit {
    enum class State { waiting, working, done };
    struct Piece {
        std::unique_ptr<Part> part;
        std::size_t entries = 0;
        int error = 0;
        bool abandoned = false;  // the thread stopped here: nothing after it is visited
        std::size_t firstChild = 0;  // the part's entered folders among the unit's children
    };

    std::shared_ptr<UniqueFd> parent;  // null for a root: `name` is then its path
    std::size_t root = 0;              // the walk's root it is below
    std::string name;
    std::shared_ptr<const std::string> path;  // as TreeWalk::folderPath shows it
    std::vector<FileIdentity> chain;          // the folders above it
    std::vector<std::uint32_t> order;         // its place: units are taken in this order
    State state = State::waiting;
    bool callerOnly = false;  // a thread ran out of descriptors on it: the calling thread lists it
    bool refused = false;     // the merge turned it down: neither listed nor merged
    bool held = false;        // counted in heldUnits
    std::vector<Piece> pieces;  // few, and none at all in most units (a deque would cost each one a block)
    std::vector<std::shared_ptr<Unit>> children;  // the folders it entered, in the order met
};

struct SplitWalk::Shared {
    SplitWalk& walk;
    FileSystem& fs;
    const MakePart& makePart;
    std::mutex mutex;
    std::condition_variable work;   // threads: a unit or room came, or stopping
    std::condition_variable ready;  // the caller: the unit it drains has news
    // Units waiting to be listed, in the order they are taken: keyed by the unit's own `order`,
    // which the unit held beside it keeps, rather than by a copy made for each folder.
    struct ByOrder {
        bool operator()(const std::vector<std::uint32_t>* a, const std::vector<std::uint32_t>* b) const { return *a < *b; }
    };
    std::map<const std::vector<std::uint32_t>*, std::shared_ptr<Unit>, ByOrder> queue;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping = false;
    std::size_t heldEntries = 0;
    std::size_t heldUnits = 0;
    std::atomic<std::size_t> heldFolders = 0;
    unsigned idle = 0;  // threads waiting for a unit
    const Unit* draining = nullptr;
    // On the calling thread, while it lists the unit it drains: parts are merged as they come.
    std::function<bool(Unit::Piece&)> direct;

    Shared(SplitWalk& w, FileSystem& f, const MakePart& m) : walk(w), fs(f), makePart(m) {}
    ~Shared() {
        stopping = true;
        {
            std::lock_guard lock(mutex);
            queue.clear();
        }
        work.notify_all();
        for (auto& t : threads) t.join();
    }

    bool stopped() { return stopping || walk.cancelled_(); }
    bool room() const { return heldEntries < kHeldEntries && heldUnits < kHeldUnits; }

    // Hands a piece of `unit` on, with the folders met since the last one (queued for listing):
    // merged at once when `merging` (the calling thread listing the unit it merges), else kept
    // for the merge. One lock for both, and a thread is woken only for a folder no waking thread
    // takes already, and the merge only when it waits for this unit: a tree of small folders
    // would otherwise cost a wake-up or two a folder. False when the walk must not go on with
    // this unit.
    bool handOff(Unit& unit, Unit::Piece piece, std::vector<std::shared_ptr<Unit>>& found, bool merging) {
        const bool abandoned = piece.abandoned;
        unsigned wake = 0;
        bool wakeMerge = false;
        {
            std::lock_guard lock(mutex);
            piece.firstChild = unit.children.size();
            for (auto& c : found) {
                unit.children.push_back(c);
                queue.emplace(&c->order, c);
            }
            if (room()) wake = static_cast<unsigned>(std::min<std::size_t>(idle, found.size()));
            if (!merging) {
                heldEntries += piece.entries;
                unit.pieces.push_back(std::move(piece));
                wakeMerge = draining == &unit;
            }
        }
        found.clear();
        for (unsigned i = 0; i < wake; ++i) work.notify_one();
        if (merging) return direct(piece);
        if (wakeMerge) ready.notify_one();
        return !abandoned;
    }
    bool publish(Unit& unit, Unit::Piece piece, bool merging) {
        std::vector<std::shared_ptr<Unit>> none;
        return handOff(unit, std::move(piece), none, merging);
    }

    // An open folder counted in heldFolders until it is closed, in one allocation with its count.
    struct Counted {
        explicit Counted(std::atomic<std::size_t>& c) : count(c) { ++count; }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
        ~Counted() { --count; }
        std::atomic<std::size_t>& count;
    };
    struct Held : Counted, UniqueFd {  // closed before it is no longer counted
        Held(int fd, std::atomic<std::size_t>& count) : Counted(count), UniqueFd(fd) {}
    };
    std::shared_ptr<UniqueFd> hold(int fd) { return std::make_shared<Held>(fd, heldFolders); }

    // Opens and lists one folder, visiting its entries into parts; or walks the tree below it
    // whole. `merging`: on the calling thread, for the unit it merges next, so that its parts are
    // merged as they come. `opened`: the folder, already open (the root).
    void process(Unit& unit, unsigned thread, bool merging, int opened = -1) {
        if (opened < 0 && (unit.chain.size() >= kSplitDepth || heldFolders >= kHeldFolders)) {
            walkWhole(unit, thread, merging);
            return;
        }
        int fd = opened;
        if (fd < 0) {
            fd = fs.openAt(unit.parent ? unit.parent->get() : AT_FDCWD, unit.name.c_str(), kFolderFlags | O_NOFOLLOW);
            if (fd < 0) {
                const int code = errno;
                if (!merging && (code == EMFILE || code == ENFILE)) {
                    std::lock_guard lock(mutex);
                    unit.callerOnly = true;
                    unit.state = Unit::State::waiting;
                    return;
                }
                if (!vanished(code)) publish(unit, {nullptr, 0, code}, merging);
                return;
            }
        }
        std::shared_ptr<UniqueFd> own = hold(fd);
        struct stat st;
        if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0) {
            publish(unit, {nullptr, 0, errno}, merging);
            return;
        }
        const FileIdentity id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        if (std::find(unit.chain.begin(), unit.chain.end(), id) != unit.chain.end())
            return;  // a folder that holds itself through a mount
        unit.parent.reset();

        thread_local std::unique_ptr<char[]> buffer(new char[FolderRecords::bufferSize]);
        using Clock = std::chrono::steady_clock;
        std::unique_ptr<Part> part;
        std::size_t entries = 0, seen = 0;
        auto started = Clock::now();
        std::vector<std::shared_ptr<Unit>> found;
        std::uint32_t entered = 0;
        auto handOn = [&](int error, bool abandoned) {
            bool goOn = handOff(unit, {std::move(part), entries, error, abandoned}, found, merging);
            entries = 0;
            started = Clock::now();
            return goOn;
        };
        for (;;) {
            ssize_t length = FolderRecords::read(fs, fd, buffer.get());
            if (length == 0) break;
            if (length < 0) {
                // A folder removed after it was opened reads as ENOENT: it went, as if it had gone
                // before it was opened, which is no error either.
                handOn(vanished(errno) ? 0 : errno, false);
                return;
            }
            const bool goOn = FolderRecords::forEach(buffer.get(), length, [&](const char* n, unsigned char type) {
                if (++seen % kCheckInterval == 0 && !merging && stopped()) {
                    handOn(0, true);
                    return false;
                }
                if (!part) {
                    part = makePart(unit.path, thread);
                    part->root = unit.root;
                }
                ++entries;
                if (part->visit(Entry{fd, n, type})) {
                    auto child = std::make_shared<Unit>();
                    child->parent = own;
                    child->root = unit.root;
                    child->name = n;
                    std::string path = *unit.path;
                    path.push_back('/');
                    path.append(n);
                    child->path = std::make_shared<const std::string>(std::move(path));
                    // Each made at its length at once: a copy grown by one would be made twice.
                    child->chain.reserve(unit.chain.size() + 1);
                    child->chain.assign(unit.chain.begin(), unit.chain.end());
                    child->chain.push_back(id);
                    child->order.reserve(unit.order.size() + 1);
                    child->order.assign(unit.order.begin(), unit.order.end());
                    child->order.push_back(entered++);
                    found.push_back(std::move(child));
                }
                if (entries >= kPartEntries || (entries % 32 == 0 && Clock::now() - started > kPartTime))
                    return handOn(0, false);
                return true;
            });
            if (!goOn) return;
        }
        if (part || !found.empty()) handOn(0, false);
    }

    // The tree below the unit on this thread alone, each folder's entries in parts of their own.
    void walkWhole(Unit& unit, unsigned thread, bool merging) {
        std::optional<TreeWalk> whole;
        if (unit.parent) whole.emplace(unit.parent->get(), unit.name, Path(*unit.path), false, walk.fileSystem_);
        else whole.emplace(Path(unit.name), false, walk.fileSystem_);
        TreeWalk& tree = *whole;
        tree.above(unit.chain);
        std::unique_ptr<Part> part;
        std::shared_ptr<const std::string> path;
        std::size_t entries = 0, seen = 0, folder = 0, tags = 0;
        bool stop = false;
        auto handOn = [&](int error, bool abandoned) {
            if (!part && error == 0 && !abandoned) return true;
            bool goOn = publish(unit, {std::move(part), entries, error, abandoned}, merging);
            entries = 0;
            stop = stop || !goOn;
            return goOn;
        };
        tree.run(
            [&](const TreeWalk::Entry& entry) {
                if (++seen % kCheckInterval == 0 && !merging && stopped()) {
                    handOn(0, true);
                    return TreeWalk::Step::stop;
                }
                if (!part || entry.folderTag != folder || entries >= kPartEntries) {
                    if (!handOn(0, false)) return TreeWalk::Step::stop;
                    if (!path || entry.folderTag != folder) path = std::make_shared<const std::string>(tree.folderPath());
                    folder = entry.folderTag;
                    part = makePart(path, thread);
                    part->root = unit.root;
                }
                ++entries;
                if (!part->visit(Entry{entry.folderFd, entry.name, entry.type})) return TreeWalk::Step::next;
                entry.tag = ++tags;
                return TreeWalk::Step::enter;
            },
            [&](int code) {
                if (stop) return;
                handOn(0, false);
                handOn(code, false);
            });
        if (!stop) handOn(0, false);
    }

    void serve(unsigned thread) {
        std::unique_lock lock(mutex);
        for (;;) {
            while (!stopping && (queue.empty() || !room())) {
                ++idle;
                work.wait(lock);
                --idle;
            }
            if (stopping) return;
            serveNext(lock, thread);
        }
    }

    // Under the lock, with a unit queued: lists the first one, then gives back what it held.
    void serveNext(std::unique_lock<std::mutex>& lock, unsigned thread) {
        std::shared_ptr<Unit> unit = std::move(queue.begin()->second);
        queue.erase(queue.begin());
        unit->state = Unit::State::working;
        unit->held = true;
        ++heldUnits;
        lock.unlock();
        process(*unit, thread, false);
        lock.lock();
        if (unit->state == Unit::State::working) unit->state = Unit::State::done;
        if (unit->refused) {
            discard(*unit);
            work.notify_all();
        }
        else if (unit->held) {  // given back to the calling thread
            unit->held = false;
            --heldUnits;
        }
        if (draining == unit.get()) ready.notify_one();
    }

    // Under the lock: a unit the merge turned down, and what was found below it so far, is never
    // merged and gives back what it holds; one still being listed does so once its thread is done.
    void discard(Unit& unit) {
        std::vector<Unit*> todo{&unit};
        while (!todo.empty()) {
            Unit& u = *todo.back();
            todo.pop_back();
            u.refused = true;
            if (u.state == Unit::State::waiting && !u.callerOnly) queue.erase(&u.order);
            if (u.state == Unit::State::working) continue;
            if (u.held) {
                u.held = false;
                --heldUnits;
            }
            for (auto& piece : u.pieces) heldEntries -= piece.entries;
            u.pieces.clear();
            for (auto& c : u.children)
                if (c) todo.push_back(c.get());
        }
    }

    // Merges everything of one unit, listing it here when no thread has taken it. False when the
    // walk stops.
    bool drain(Unit& unit) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (unit.state == Unit::State::waiting) {
                if (!unit.callerOnly) queue.erase(&unit.order);
                unit.state = Unit::State::working;
                lock.unlock();
                bool goOn = true;
                direct = [&](Unit::Piece& piece) {
                    if (!goOn) return false;
                    goOn = mergePiece(unit, piece);
                    return goOn;
                };
                process(unit, 0, true);
                lock.lock();
                unit.state = Unit::State::done;
                if (!goOn) return false;
            }
            while (!unit.pieces.empty()) {
                Unit::Piece piece = std::move(unit.pieces.front());
                unit.pieces.erase(unit.pieces.begin());
                const bool wasFull = !room();
                heldEntries -= piece.entries;
                const bool wake = wasFull && room();
                lock.unlock();
                if (wake) work.notify_all();
                if (!mergePiece(unit, piece)) return false;
                lock.lock();
            }
            if (unit.state == Unit::State::done) break;
            // Another thread lists this unit: rather than sleep until it has news, this thread
            // lists the next folder waiting, which the merge mostly comes to soon after.
            if (!queue.empty() && room()) {
                serveNext(lock, 0);
                continue;
            }
            draining = &unit;
            ready.wait(lock, [&] { return !unit.pieces.empty() || unit.state != Unit::State::working; });
            draining = nullptr;
        }
        if (unit.held) {
            unit.held = false;
            const bool wasFull = !room();
            --heldUnits;
            if (wasFull && room()) work.notify_all();
        }
        return true;
    }

    bool mergePiece(Unit& unit, Unit::Piece& piece) {
        if (piece.part && !walk.merge_(*piece.part)) return false;
        if (piece.part && !piece.part->refused.empty()) {
            std::lock_guard lock(mutex);
            for (std::size_t r : piece.part->refused) {
                if (piece.firstChild + r >= unit.children.size()) continue;
                if (auto& child = unit.children[piece.firstChild + r]) discard(*child);
            }
        }
        if (piece.part && !piece.part->refused.empty()) work.notify_all();
        if (piece.error != 0) {
            walk.failedRoot_ = unit.root;
            walk.onError_(piece.error);
        }
        if (piece.abandoned) {
            walk.cancelledEnd_ = true;
            return false;
        }
        return true;
    }
};

SplitWalk::SplitWalk(Path root, bool followRootLink, std::shared_ptr<FileSystem> fileSystem)
    : roots_{std::move(root)}, followRootLink_(followRootLink), fileSystem_(std::move(fileSystem)) {}

SplitWalk::SplitWalk(std::vector<Path> roots, std::shared_ptr<FileSystem> fileSystem)
    : roots_(std::move(roots)), followRootLink_(false), fileSystem_(std::move(fileSystem)) {}

SplitWalk::~SplitWalk() = default;

// Three threads list and visit folders beside the merge. More still shorten the walk a little
// (five took 0.20 of du's time where three take 0.28), but each costs more processor time than it
// saves: waking threads and the kernel's own work grow with them, and on a busy machine that time
// is taken from other work (search 0.95 of find's processor time with five, 0.88 with three).
unsigned SplitWalk::threads() { return std::min(usableCores(), 4u) - 1; }

namespace {
// A root's path as TreeWalk::folderPath shows it: without a final "/", empty for "/".
std::string shownPath(const Path& root) {
    std::string path = root.native();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") path.clear();
    return path;
}
}  // namespace

bool SplitWalk::run(const MakePart& makePart, const Merge& merge, const ErrorHandler& onError) {
    merge_ = merge;
    onError_ = onError;
    cancelledEnd_ = false;
    failedRoot_ = 0;
    FileSystem& fs = *fileSystem_;
    const int rootFlags = kFolderFlags | (followRootLink_ ? 0 : O_NOFOLLOW);
    // One root is opened here, and listed here first; several are only looked at here.
    int fd = -1;
    bool alone = threads_ == 0 || !fs.sharesCallsWithHelpers();
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        int at = fs.openAt(AT_FDCWD, roots_[i].c_str(), rootFlags);
        if (at < 0 && roots_.size() == 1) {
            if (!vanished(errno)) onError(errno);
            return false;
        }
        if (at < 0) continue;
        alone = alone || FolderReadAhead::onSharedVolume(at);
        if (roots_.size() == 1) fd = at;
        else fs.close(at);
    }

    Shared shared(*this, fs, makePart);
    if (!alone) {
        try {
            for (unsigned i = 1; i <= threads_; ++i) shared.threads.emplace_back([&shared, i] { shared.serve(i); });
        } catch (const std::system_error&) {
            // The process is at its limit of threads: fewer, or none, and this thread walks alone.
        }
    }
    if (shared.threads.empty()) {
        if (fd >= 0) fs.close(fd);
        bool opened = true;
        for (std::size_t i = 0; i < roots_.size(); ++i)
            if (!walkAlone(i, makePart, opened)) break;
        return opened;
    }

    auto top = std::make_shared<Unit>();
    top->state = Unit::State::done;
    if (fd >= 0) {
        // The one root: listed here at once, while the threads start on what it holds.
        top->path = std::make_shared<const std::string>(shownPath(roots_[0]));
        top->state = Unit::State::working;
        bool goOn = true;
        shared.direct = [&](Unit::Piece& piece) {
            if (!goOn) return false;
            goOn = shared.mergePiece(*top, piece);
            return goOn;
        };
        shared.process(*top, 0, true, fd);
        if (!goOn) return true;
        top->state = Unit::State::done;
    } else {
        // Several roots: each a folder below one that is never listed, in the order given.
        std::lock_guard lock(shared.mutex);
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            auto unit = std::make_shared<Unit>();
            unit->name = roots_[i].native();
            unit->path = std::make_shared<const std::string>(shownPath(roots_[i]));
            unit->order = {static_cast<std::uint32_t>(i)};
            unit->root = i;
            top->children.push_back(unit);
            shared.queue.emplace(&unit->order, unit);
        }
    }
    shared.work.notify_all();
    // Depth first through the units, each merged whole before the folders it entered.
    struct Place {
        std::shared_ptr<Unit> unit;
        std::size_t next = 0;
    };
    std::vector<Place> stack;
    stack.push_back({top});
    while (!stack.empty()) {
        Place& place = stack.back();
        std::shared_ptr<Unit> child;
        {
            std::lock_guard lock(shared.mutex);
            // A unit is let go once merged: what the walk holds is its current chain, not the tree.
            while (!child && place.next < place.unit->children.size()) {
                child = std::move(place.unit->children[place.next++]);
                if (child->refused) child.reset();
            }
        }
        if (!child) {
            stack.pop_back();
            continue;
        }
        if (!shared.drain(*child)) return true;
        stack.push_back({std::move(child)});
    }
    return true;
}

// One walker over one root, in the order of a walk on one thread: each folder's entries merged
// as listed. False when the walk must stop; `opened` false when the root could not be opened.
bool SplitWalk::walkAlone(std::size_t index, const MakePart& makePart, bool& opened) {
    TreeWalk walk(roots_[index], followRootLink_, fileSystem_);
    std::unique_ptr<Part> part;
    std::size_t folder = 0, tags = 0;
    bool stop = false;
    auto newPart = [&] {
        part = makePart(std::make_shared<const std::string>(walk.folderPath()), 0);
        part->root = index;
    };
    auto mergePart = [&] {
        if (part && !merge_(*part)) stop = true;
        part.reset();
        return !stop;
    };
    // Merges the part so far and goes on with a new one for the same folder.
    auto mergeAndKeep = [&] {
        if (!merge_(*part)) stop = true;
        std::vector<std::size_t> refused = std::move(part->refused);
        newPart();
        part->refused = std::move(refused);
    };
    opened = walk.run(
        [&](const TreeWalk::Entry& entry) {
            if (!part || entry.folderTag != folder) {
                if (!mergePart()) return TreeWalk::Step::stop;
                folder = entry.folderTag;
                newPart();
            }
            if (!part->visit(Entry{entry.folderFd, entry.name, entry.type})) return TreeWalk::Step::next;
            // Merged at once, so that the merge may turn the folder down before it is entered.
            mergeAndKeep();
            if (stop) return TreeWalk::Step::stop;
            const bool refused = !part->refused.empty();
            part->refused.clear();
            if (refused) return TreeWalk::Step::next;
            entry.tag = ++tags;
            return TreeWalk::Step::enter;
        },
        [&](int code) {
            if (stop || !mergePart()) return;
            failedRoot_ = index;
            onError_(code);
        }) || roots_.size() > 1;
    if (!stop) mergePart();
    return !stop;
}

}  // namespace varomel
