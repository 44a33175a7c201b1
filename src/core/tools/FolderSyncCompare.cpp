#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include "core/listing/FileSorter.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/model/FileIdentity.h"
#include "core/paths/PathTools.h"
#include "core/platform/FileCopier.h"
#include "core/platform/FolderRecords.h"
#include "core/platform/Leftovers.h"
#include "core/platform/UniqueFd.h"
#include "core/tools/NameUnicode.h"
#include "core/tools/WildcardPattern.h"
#include "core/walk/FolderReadAhead.h"
#include "core/walk/TreeScan.h"
#include "core/walk/TreeWalk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace varomel::FolderSync {
namespace {

using detail::Look;
using Request = std::shared_ptr<FolderReadAhead::Request>;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
constexpr int kSearchFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
constexpr unsigned kStatusMask = STATX_BASIC_STATS;
// Levels whose folders stay open on each side; those farther up are closed and found again.
constexpr std::size_t kOpenLevels = 64;
// Levels deeper than this are not read ahead: far down a chain readers gain nothing.
constexpr std::size_t kReadAheadDepth = 256;
constexpr std::size_t kCheckInterval = 256;

bool vanished(int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP; }

// Names as a case-insensitive volume compares them.
std::string caseKey(const std::string& name) {
    icu::UnicodeString text = NameUnicode::toUnicode(name);
    text.foldCase();
    return NameUnicode::toName(text);
}

std::optional<FileIdentity> identityOf(FileSystem& fs, int fd, struct stat* status = nullptr) {
    struct stat st;
    if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0) return std::nullopt;
    if (status) *status = st;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether a folder a reader read ahead is, unchanged, the one opened since.
bool sameFolder(const FolderReadAhead::Folder& ahead, const FileIdentity& id, const struct stat& st) {
    return ahead.openError == 0 && ahead.device == id.device && ahead.inode == id.inode &&
           ahead.changed[0] == st.st_mtim.tv_sec && ahead.changed[1] == st.st_mtim.tv_nsec &&
           ahead.changed[2] == st.st_ctim.tv_sec && ahead.changed[3] == st.st_ctim.tv_nsec;
}

// One entry of a folder as the comparison read it.
struct Listed {
    std::string name;
    std::optional<Snapshot> snapshot;  // none: it could not be examined
};

// One side's folder at one level of the comparison. Only the folders on the way from the roots
// to the level being compared are held, each with its own entries: the comparison's memory
// grows with the depth and the widest folder, never with the whole tree.
struct Place {
    // `none`: no folder on this side (the subtree exists on the other side only, or the item is
    // not a real folder), so nothing is there. `here`: a folder, listed in `children` (for a root
    // that could not be read, nothing is listed). `lost`: it could not be reached, so what it
    // holds is unknown.
    enum class State { none, here, lost };
    State state = State::none;
    bool complete = false;  // read whole: a name missing from `children` is absent
    bool loop = false;      // it holds itself, or a folder above it, through a mount
    std::vector<Listed> children;  // sorted by name bytes
    // The folder, while it is near the level being compared (else closed, and found again from
    // above by its name and identity); its name in the folder above, on this side.
    UniqueFd fd;
    std::string name;
    std::optional<FileIdentity> id;  // none: it cannot be reached again
    bool unfinished = false;  // left by a copy or sync that stopped before it gave it its metadata

    const Listed* listed(const std::string& wanted) const {
        auto it = std::lower_bound(children.begin(), children.end(), wanted,
                                   [](const Listed& item, const std::string& n) { return item.name < n; });
        return it == children.end() || it->name != wanted ? nullptr : &*it;
    }
};

enum class LevelKind { pair, add, trash };

struct Level {
    LevelKind kind = LevelKind::pair;
    std::string path;  // relative to the roots; empty for the roots themselves
    Place sides[2];
    std::vector<std::string> names;
    std::size_t next = 0;
    bool planned = false;  // something at or below this level's names was given an entry
    std::size_t slot = 0;  // add: where the folder's own entry waits for its contents
    std::optional<Entry> entry;  // trash: the folder's own entry, appended after its contents
    // On a case-insensitive side: the name there of an item listed under the other side's name,
    // and names there that have a counterpart spelled otherwise (never orphans).
    std::map<std::string, std::string> alias[2];
    std::set<std::string> counterparts[2];
    // The level's place in the walk, for readers ahead: its folders are read at key + {0 or 1}, and
    // the level of its nth name has the key key + {n + 2}, so that the lexicographic order of the
    // keys is the order the walk reaches the folders in.
    std::vector<std::uint32_t> key;
    std::vector<Request> ahead[2];  // per name: its folder on that side, asked of the readers

    Place& side(Side s) { return sides[s == Side::left ? 0 : 1]; }
    const std::string& nameOn(int s, const std::string& name) const {
        auto it = alias[s].find(name);
        return it == alias[s].end() ? name : it->second;
    }
};

std::optional<Snapshot>& slotOf(Entry& e, Side s) { return s == Side::left ? e.left : e.right; }
int index(Side s) { return s == Side::left ? 0 : 1; }

// One side of the comparison: its root, opened once (a link to a folder followed once) and used
// by descriptor from then on.
struct Tree {
    Path root;
    UniqueFd rootFd;  // open for reading, or O_PATH when the root may be searched but not read
    bool rootReadable = false;
    bool readsAhead = false;
};

// Walks both sides folder by folder, in the order the entries are planned: each level's names are
// joined and sorted, and a folder is read when the walk comes to it. Readers may list the folders
// the walk will come to next; the walk still reads every folder itself when no reader did, and
// checks that one read ahead is, unchanged, the one it opened.
class Walker {
public:
    Walker(const Options& options, const OperationContext& context, std::array<bool, 2> caseless,
           CompareResult& result, std::array<Tree, 2>& trees)
        : options_(options),
          exclude_(options.exclude, false),
          token_(*context.cancellation),
          fs_(*context.fileSystem),
          caseless_(caseless),
          result_(result),
          trees_(trees) {
        // Readers only through a file system that shares its calls (a stand-in may count on their
        // order), and never on a volume served over a network or through FUSE.
        const unsigned readers = TreeWalk::readers();
        if (readers > 0 && context.fileSystem->sharesCallsWithHelpers()) {
            for (auto& tree : trees_)
                tree.readsAhead = tree.rootReadable && !FolderReadAhead::onSharedVolume(tree.rootFd.get());
            if (trees_[0].readsAhead || trees_[1].readsAhead)
                readAhead_ = std::make_unique<FolderReadAhead>(
                    TreeWalk::ReadAhead{readers, true, {}, [this] { return token_.isCancelled(); }}, fs_);
        }
    }
    ~Walker() {
        readAhead_.reset();  // its readers stop before the folders they read from are closed
    }

    void run() {
        Level root;
        for (int s = 0; s < 2; ++s) {
            Tree& tree = trees_[s];
            if (tree.rootReadable) {
                root.sides[s] = read(s, tree.rootFd.get(), ".", nullptr);
            } else {
                root.sides[s].state = Place::State::here;  // searched by name only
                root.sides[s].id = identityOf(fs_, tree.rootFd.get());
            }
        }
        start(std::move(root));
        while (!stack_.empty()) step();
        removeHoles();
    }

private:
    bool taken(const char* name) const {
        // Linux's hidden attribute is the leading dot, so the name test covers hidden items.
        if (name[0] == '.' && !options_.includeHidden) return false;
        return !exclude_.matches(name);
    }

    // Adds one entry of a folder being read: hidden and excluded names are passed over, and one
    // gone meanwhile is simply not there.
    void addEntry(Place& place, const char* name, int statusError, const ScannedStatus* status, int folderFd) {
        if (!taken(name)) return;
        Listed item{name, std::nullopt};
        if (status && statusError == 0) {
            item.snapshot = detail::snapshotOf(*status);
        } else {
            struct statx x;
            int error = statusError;
            if (error <= 0) error = fs_.statxAt(folderFd, name, AT_SYMLINK_NOFOLLOW, kStatusMask, &x) == 0 ? 0 : errno;
            if (error == ENOENT) return;
            if (error == 0) item.snapshot = detail::snapshotOf(ScannedStatus(x));
        }
        place.children.push_back(std::move(item));
    }

    // Reads the folder `name` of the open folder `parentFd` on side `s`: its entries, each with
    // its status. A folder that may be searched but not read is kept open for looking names up.
    Place read(int s, int parentFd, const std::string& name, const Request& request) {
        Place place;
        place.state = Place::State::here;
        place.name = name;
        std::unique_ptr<FolderReadAhead::Folder> ahead = request ? readAhead_->take(request) : nullptr;
        UniqueFd fd(fs_.openAt(parentFd, name.c_str(), kFolderFlags));
        if (!fd) {
            // Gone, or something else now, since the folder above was read: nothing is there.
            if (vanished(errno)) {
                place.complete = true;
                return place;
            }
            place.fd = UniqueFd(fs_.openAt(parentFd, name.c_str(), kSearchFlags));
            if (place.fd) place.id = identityOf(fs_, place.fd.get());
            return place;
        }
        struct stat st {};
        place.id = identityOf(fs_, fd.get(), &st);
        if (!place.id) {
            place.fd = std::move(fd);
            return place;
        }
        place.unfinished = fs_.getAttribute(fd.get(), FileCopier::kUnfinishedFolder, nullptr, 0) >= 0;
        // A folder that holds itself through a mount is not read again below itself.
        if (chain_[s].count(*place.id)) {
            place.loop = true;
            place.id.reset();
            return place;
        }
        if (ahead && !sameFolder(*ahead, *place.id, st)) ahead.reset();
        int from = fd.get();
        bool whole = true;
        if (ahead) {
            const FolderReadAhead::Folder& f = *ahead;
            for (std::size_t i = 0; i < f.entries.size(); ++i) {
                const auto& e = f.entries[i];
                const bool hasStatus = !f.statuses.empty() && e.statusError >= 0;
                addEntry(place, f.names.data() + e.name, hasStatus ? e.statusError : -1,
                    hasStatus && e.statusError == 0 ? &f.statuses[i] : nullptr, fd.get());
            }
            if (f.readError != 0) whole = false;
            if (!f.partial) from = -1;
            else from = f.fd.get();
        }
        if (from >= 0) whole = readRest(place, from, fd.get());
        place.complete = whole && !token_.isCancelled();
        std::sort(place.children.begin(), place.children.end(),
                  [](const Listed& a, const Listed& b) { return a.name < b.name; });
        place.fd = std::move(fd);
        return place;
    }

    // Lists what is left of the open folder `from` into `place`, looking statuses up in `folderFd`.
    // False when the listing failed or was cancelled.
    bool readRest(Place& place, int from, int folderFd) {
        if (!buffer_) buffer_ = std::make_unique<char[]>(FolderRecords::bufferSize);
        std::size_t seen = 0;
        for (;;) {
            const ssize_t length = FolderRecords::read(fs_, from, buffer_.get());
            if (length <= 0) return length == 0;
            const bool goOn = FolderRecords::forEach(buffer_.get(), length, [&](const char* n, unsigned char) {
                if (++seen % kCheckInterval == 0 && token_.isCancelled()) return false;
                addEntry(place, n, -1, nullptr, folderFd);
                return true;
            });
            if (!goOn) return false;
        }
    }

    // The open folder of level `k` on side `s`; -1 when it cannot be reached as the folder that
    // was read.
    int folderOf(int s, std::size_t k, int below = -1) {
        Place& place = stack_[k].sides[s];
        if (place.fd) return place.fd.get();
        if (k == 0) return trees_[s].rootFd.get();
        if (!place.id) {
            errno = ENOENT;
            return -1;
        }
        // Up through ".." of the folder just left, when that still leads here.
        if (below >= 0) {
            UniqueFd up(fs_.openAt(below, "..", kSearchFlags));
            if (up && identityOf(fs_, up.get()) == place.id) {
                place.fd = std::move(up);
                return place.fd.get();
            }
        }
        // Else down from the nearest open folder above, each one checked on the way.
        std::size_t from = k - 1;
        while (from > 0 && !stack_[from].sides[s].fd) --from;
        int fd = stack_[from].sides[s].fd ? stack_[from].sides[s].fd.get() : trees_[s].rootFd.get();
        UniqueFd held;
        for (std::size_t i = from + 1; i <= k; ++i) {
            const Place& step = stack_[i].sides[s];
            UniqueFd next(step.id ? fs_.openAt(fd, step.name.c_str(), kSearchFlags) : -1);
            if (!next || identityOf(fs_, next.get()) != step.id) {
                errno = ENOENT;  // moved away or replaced since it was read
                return -1;
            }
            held = std::move(next);
            fd = held.get();
        }
        place.fd = std::move(held);
        return place.fd.get();
    }

    Look look(std::size_t k, int s, const std::string& name) {
        Place& place = stack_[k].sides[s];
        if (place.state != Place::State::here) return {std::nullopt, place.state == Place::State::none};
        if (const Listed* item = place.listed(name)) return {item->snapshot, false};
        if (place.complete) return {std::nullopt, true};
        // A folder that could not be read whole is still searched by name, so that an item
        // there is never taken for an orphan on the other side.
        const int fd = folderOf(s, k);
        if (fd < 0) {
            place.state = Place::State::lost;
            return {std::nullopt, false};
        }
        return detail::look(fs_, fd, name);
    }

    // The folder `name` inside level `k`'s folder on side `s`, known to be a folder there.
    Place child(std::size_t k, int s, const std::string& name) {
        Level& level = stack_[k];
        Request request;
        if (!level.ahead[s].empty()) request = std::exchange(level.ahead[s][level.next - 1], nullptr);
        Place& parent = level.sides[s];
        Place place;
        if (parent.state != Place::State::here) {
            if (request) readAhead_->drop(request);
            place.state = parent.state;
            return place;
        }
        const int parentFd = folderOf(s, k);
        if (parentFd < 0) {
            if (request) readAhead_->drop(request);
            place.state = Place::State::lost;
            return place;
        }
        return read(s, parentFd, name, request);
    }

    // Takes in a new level: records a side that could not be read whole, joins both sides'
    // names, in display order, and asks readers for the folders the walk will enter.
    void start(Level level) {
        // Nothing is planned in or for a folder that holds itself through a mount: its contents
        // are those of a folder above it, and the mount point can be neither filled nor trashed.
        if (level.sides[0].loop || level.sides[1].loop) {
            result_.loops.push_back(level.path);
            if (level.kind == LevelKind::add) holes_.push_back(level.slot);
            return;
        }
        std::vector<std::string> sideNames[2];
        for (int s = 0; s < 2; ++s) {
            const Place& place = level.sides[s];
            if (place.state != Place::State::here) continue;
            if (!place.complete) result_.unreadable.push_back(!level.path.empty() ? level.path : trees_[s].root.native());
            for (const Listed& item : place.children) sideNames[s].push_back(item.name);
        }
        if (caseless_[0] || caseless_[1]) pairByCase(level, sideNames);
        std::vector<std::string> all = std::move(sideNames[0]);
        all.insert(all.end(), std::make_move_iterator(sideNames[1].begin()), std::make_move_iterator(sideNames[1].end()));
        // Names are bytes: two spellings of one text (NFC and NFD) are two items here.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        level.names = FileSorter::sortedNames(std::move(all));
        for (int s = 0; s < 2; ++s)
            if (level.sides[s].id) chain_[s].insert(*level.sides[s].id);
        stack_.push_back(std::move(level));
        // Only the folders near the level being compared stay open.
        if (stack_.size() > kOpenLevels + 1)
            for (auto& place : stack_[stack_.size() - 1 - kOpenLevels].sides) place.fd = UniqueFd();
        askAhead(stack_.back());
    }

    // Asks readers for the folders below a level that the walk will enter, as far as the names
    // tell: a folder on both sides, or on one side where its contents are added or trashed.
    void askAhead(Level& level) {
        if (!readAhead_ || !options_.includeSubfolders || stack_.size() > kReadAheadDepth) return;
        std::shared_ptr<UniqueFd> shared[2];
        for (int s = 0; s < 2; ++s) {
            const Place& place = level.sides[s];
            if (!trees_[s].readsAhead || place.state != Place::State::here || !place.complete || !place.fd) continue;
            shared[s] = readAhead_->share(place.fd.get());
            if (shared[s]) level.ahead[s].resize(level.names.size());
        }
        if (!shared[0] && !shared[1]) return;
        for (std::size_t p = 0; p < level.names.size(); ++p) {
            const Listed* items[2];
            for (int s = 0; s < 2; ++s)
                items[s] = level.sides[s].state == Place::State::here ? level.sides[s].listed(level.nameOn(s, level.names[p]))
                                                                      : nullptr;
            for (int s = 0; s < 2; ++s) {
                if (!shared[s] || !items[s] || !items[s]->snapshot || items[s]->snapshot->kind != Snapshot::Kind::folder)
                    continue;
                const Listed* other = items[1 - s];
                const bool otherFolder = other && other->snapshot && other->snapshot->kind == Snapshot::Kind::folder;
                const bool adds = options_.direction == Direction::bothWays ||
                                  (s == 0) == (options_.direction == Direction::leftToRight);
                if (!otherFolder && (other || !(adds || options_.trashOrphans))) continue;
                std::vector<std::uint32_t> key = level.key;
                key.push_back(static_cast<std::uint32_t>(p + 2));
                key.push_back(static_cast<std::uint32_t>(s));
                level.ahead[s][p] = readAhead_->request(shared[s], items[s]->name, std::move(key));
            }
        }
    }

    // A new level below the top one, for its name being compared.
    Level below(LevelKind kind, std::string path) {
        Level level;
        level.kind = kind;
        level.path = std::move(path);
        if (readAhead_ && stack_.size() <= kReadAheadDepth) {
            const Level& top = stack_.back();
            level.key = top.key;
            level.key.push_back(static_cast<std::uint32_t>(top.next - 1 + 2));
        }
        return level;
    }

    // On a case-insensitive side, "Readme" there and "README" on the other side are one item: it
    // is listed once, under the other side's name. Where the spellings do not pair one to one
    // (the other side holds both "README" and "Readme"), nothing is paired, but no name there
    // with a counterpart is ever taken for an orphan.
    void pairByCase(Level& level, std::vector<std::string> (&sideNames)[2]) {
        std::map<std::string, std::array<std::vector<std::size_t>, 2>> groups;
        for (int s = 0; s < 2; ++s)
            for (std::size_t i = 0; i < sideNames[s].size(); ++i) groups[caseKey(sideNames[s][i])][s].push_back(i);
        std::vector<std::size_t> dropped[2];
        for (const auto& [key, members] : groups) {
            if (members[0].empty() || members[1].empty()) continue;
            for (int s = 0; s < 2; ++s) {
                if (!caseless_[s]) continue;
                const int other = 1 - s;
                if (members[0].size() == 1 && members[1].size() == 1) {
                    const std::string& here = sideNames[s][members[s][0]];
                    const std::string& there = sideNames[other][members[other][0]];
                    // Both sides caseless: the left spelling names the entry.
                    if (here == there || (caseless_[other] && s == 0)) continue;
                    level.alias[s][there] = here;
                    dropped[s].push_back(members[s][0]);
                } else {
                    for (std::size_t i : members[s]) level.counterparts[s].insert(sideNames[s][i]);
                }
            }
        }
        for (int s = 0; s < 2; ++s) {
            std::sort(dropped[s].begin(), dropped[s].end());
            for (auto it = dropped[s].rbegin(); it != dropped[s].rend(); ++it)
                sideNames[s].erase(sideNames[s].begin() + std::ptrdiff_t(*it));
        }
    }

    void step() {
        if (token_.isCancelled()) {
            stack_.clear();  // the caller drops every entry
            return;
        }
        const std::size_t k = stack_.size() - 1;
        Level& level = stack_[k];
        if (level.next == level.names.size()) {
            finish();
            return;
        }
        const std::string& name = level.names[level.next++];
        std::string path = level.path.empty() ? name : level.path + "/" + name;
        Look l = look(k, 0, level.nameOn(0, name));
        Look r = look(k, 1, level.nameOn(1, name));
        if (compareEntry(k, name, std::move(path), l, r)) stack_.back().planned = true;
    }

    // The decision for one path of level `k`. Returns true when an entry was given at once; a
    // folder whose contents must be compared first starts a level instead and reports when that
    // level ends.
    bool compareEntry(std::size_t k, const std::string& name, std::string path, const Look& l, const Look& r) {
        if (!l.snapshot && !r.snapshot) return false;
        if (Leftovers::isOurs(name)) {
            // An item under a name kept for the hidden items of ours (one being made, one a killed
            // run left, or the user's own from elsewhere) is neither copied nor trashed, and says so.
            result_.entries.push_back({std::move(path),
                                       ActionCase::Conflict{L("Its name is of a form kept for the hidden items this program makes while it works, so it is not synced.")},
                                       l.snapshot, r.snapshot});
            return true;
        }
        if (!r.snapshot) {
            if (options_.direction == Direction::rightToLeft)
                return trashTree(k, name, std::move(path), *l.snapshot, Side::left, r.absent);
            return addTree(k, name, std::move(path), *l.snapshot, Side::left);
        }
        if (!l.snapshot) {
            if (options_.direction == Direction::leftToRight)
                return trashTree(k, name, std::move(path), *r.snapshot, Side::right, l.absent);
            return addTree(k, name, std::move(path), *r.snapshot, Side::right);
        }
        const Snapshot& ls = *l.snapshot;
        const Snapshot& rs = *r.snapshot;
        using K = Snapshot::Kind;
        if (ls.kind == K::folder && rs.kind == K::folder) {
            if (!options_.includeSubfolders) return false;
            Level pair = below(LevelKind::pair, std::move(path));
            pair.sides[0] = child(k, 0, stack_[k].nameOn(0, name));
            pair.sides[1] = child(k, 1, stack_[k].nameOn(1, name));
            // A folder an earlier run made and was stopped from finishing takes the other side's
            // metadata now, as a merge into it would give it, once this run fills that side.
            const Side marked = pair.sides[0].unfinished ? Side::left : Side::right;
            const bool finishes = pair.sides[0].unfinished != pair.sides[1].unfinished &&
                                  (options_.direction == Direction::bothWays ||
                                   (marked == Side::right) == (options_.direction == Direction::leftToRight));
            if (finishes) result_.entries.push_back({pair.path, ActionCase::Update{marked}, ls, rs});
            start(std::move(pair));
            return finishes;
        }
        if ((ls.kind == K::folder) != (rs.kind == K::folder) || (ls.kind == K::link) != (rs.kind == K::link)) {
            result_.entries.push_back({std::move(path), ActionCase::Conflict{L("A folder on one side, a file on the other.")}, ls, rs});
            return true;
        }
        if (!differ(ls, rs, options_)) return false;
        Action action = ActionCase::Update{Side::right};
        if (options_.direction == Direction::rightToLeft) {
            action = ActionCase::Update{Side::left};
        } else if (options_.direction == Direction::bothWays) {
            const __int128 d = timeDifference(ls, rs, options_);
            if (d > timeTolerance) action = ActionCase::Update{Side::right};
            else if (d < -timeTolerance) action = ActionCase::Update{Side::left};
            else action = ActionCase::Conflict{L("Same date, different size.")};
        }
        result_.entries.push_back({std::move(path), std::move(action), ls, rs});
        return true;
    }

    bool addTree(std::size_t k, const std::string& name, std::string path, const Snapshot& snapshot, Side source) {
        const Side target = opposite(source);
        Entry entry{path, ActionCase::Add{target}, std::nullopt, std::nullopt};
        slotOf(entry, source) = snapshot;
        if (snapshot.kind != Snapshot::Kind::folder) {
            result_.entries.push_back(std::move(entry));
            return true;
        }
        if (!options_.includeSubfolders) return false;
        // The folder's entry takes its place now and is dropped later if nothing inside is planned
        // (and empty folders are skipped): inserting it afterwards would move every entry behind it.
        Level add = below(LevelKind::add, std::move(path));
        add.slot = result_.entries.size();
        result_.entries.push_back(std::move(entry));
        add.side(source) = child(k, index(source), stack_[k].nameOn(index(source), name));
        start(std::move(add));
        return false;
    }

    // `otherSideAbsent`: the other side is known to hold nothing at this path. When its folder
    // could not be read, the item may well be there, and trashing this one would lose data.
    bool trashTree(std::size_t k, const std::string& name, std::string path, const Snapshot& snapshot, Side on,
                   bool otherSideAbsent) {
        if (!options_.trashOrphans || options_.direction == Direction::bothWays || !otherSideAbsent) return false;
        if (stack_[k].counterparts[index(on)].count(name)) return false;
        Entry entry{path, ActionCase::Trash{on}, std::nullopt, std::nullopt};
        slotOf(entry, on) = snapshot;
        if (snapshot.kind != Snapshot::Kind::folder) {
            result_.entries.push_back(std::move(entry));
            return true;
        }
        if (!options_.includeSubfolders) return false;
        Level trash = below(LevelKind::trash, std::move(path));
        trash.entry = std::move(entry);
        trash.side(on) = child(k, index(on), name);
        start(std::move(trash));
        return false;
    }

    void finish() {
        Level done = std::move(stack_.back());
        stack_.pop_back();
        for (int s = 0; s < 2; ++s) {
            if (done.sides[s].id) chain_[s].erase(*done.sides[s].id);
            if (readAhead_)
                for (auto& request : done.ahead[s])
                    if (request) readAhead_->drop(request);
        }
        bool planned = done.planned;
        switch (done.kind) {
        case LevelKind::pair: break;
        case LevelKind::add:
            planned = done.planned || !options_.skipEmptyFolders;
            if (!planned) holes_.push_back(done.slot);
            break;
        case LevelKind::trash:
            result_.entries.push_back(std::move(*done.entry));
            planned = true;
            break;
        }
        if (stack_.empty()) return;
        if (planned) stack_.back().planned = true;
        // A folder closed while the walk was below it is found again now; one that is no longer
        // where it was holds nothing more that can be known.
        const std::size_t k = stack_.size() - 1;
        for (int s = 0; s < 2; ++s) {
            Place& place = stack_[k].sides[s];
            if (k == 0 || place.state != Place::State::here || place.fd) continue;
            if (folderOf(s, k, done.sides[s].fd ? done.sides[s].fd.get() : -1) >= 0) continue;
            if (place.complete) result_.unreadable.push_back(stack_[k].path);
            place.complete = false;
            place.id.reset();
        }
    }

    void removeHoles() {
        if (holes_.empty()) return;
        std::sort(holes_.begin(), holes_.end());
        auto& entries = result_.entries;
        std::size_t out = 0, h = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (h < holes_.size() && holes_[h] == k) {
                ++h;
                continue;
            }
            if (out != k) entries[out] = std::move(entries[k]);
            ++out;
        }
        entries.resize(out);
    }

    const Options& options_;
    WildcardPattern exclude_;
    const CancellationToken& token_;
    FileSystem& fs_;
    std::array<bool, 2> caseless_;
    CompareResult& result_;
    std::array<Tree, 2>& trees_;
    std::vector<Level> stack_;
    std::vector<std::size_t> holes_;
    std::unordered_set<FileIdentity> chain_[2];  // the folders on the way down, per side
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<FolderReadAhead> readAhead_;
};

// A root is opened once, a link to a folder followed, and used by descriptor from then on; one
// that may be searched but not read is still opened, so its items can be looked up by name.
// Anything but a folder refuses the comparison: taking it as empty would plan the whole other
// side for the Trash.
void openRoot(FileSystem& fs, Tree& tree, std::optional<std::string>& refusal) {
    tree.rootFd = UniqueFd(fs.openAt(AT_FDCWD, tree.root.c_str(), O_RDONLY | O_DIRECTORY));
    tree.rootReadable = bool(tree.rootFd);
    int error = tree.rootReadable ? 0 : errno;
    if (!tree.rootReadable && !vanished(error)) {
        tree.rootFd = UniqueFd(fs.openAt(AT_FDCWD, tree.root.c_str(), O_PATH | O_DIRECTORY));
        if (!tree.rootFd) error = errno;
    }
    struct stat st;
    if (tree.rootFd && (fs.statAt(tree.rootFd.get(), "", &st, AT_EMPTY_PATH) != 0 || !S_ISDIR(st.st_mode))) {
        error = ENOTDIR;
        tree.rootFd = UniqueFd();
    }
    if (!tree.rootFd && !refusal) {
        refusal = vanished(error) || error == 0 ? L("The folder “%@” doesn’t exist or isn’t a folder.", tree.root)
                                                : SystemError(error, tree.root).message();
    }
}

// Whether `outer` is `inner` or one of the folders that hold it, told by identity (a link on the
// way is followed, as the comparison follows a root that is a link; a name spelt in another letter
// case on a volume that ignores case is the same folder).
bool holds(const Path& outer, const Path& inner) {
    auto identity = [](const Path& at) -> std::optional<FileIdentity> {
        struct stat st;
        if (::stat(at.c_str(), &st) != 0) return std::nullopt;
        return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    };
    const auto id = identity(outer);
    if (!id) return false;
    for (Path at = PathTools::canonicalPath(inner);; at = at.parent_path()) {
        if (identity(at) == id) return true;
        if (!at.has_relative_path()) return false;
    }
}

}  // namespace

std::optional<std::string> rootsRefusal(const Path& left, const Path& right) {
    const bool leftHoldsRight = holds(left, right), rightHoldsLeft = holds(right, left);
    if (leftHoldsRight && rightHoldsLeft)
        return L("Both sides are the same folder, “%@”: there is nothing to sync. Choose two different folders.",
                 DisplayText::displayPath(left.native()));
    if (leftHoldsRight || rightHoldsLeft) {
        const Path& inner = leftHoldsRight ? right : left;
        const Path& outer = leftHoldsRight ? left : right;
        return L("“%@” is inside “%@”. A folder can’t be synced with a folder inside it: it would be copied into "
                 "itself, or put in the Trash. Choose two folders apart from each other.",
                 DisplayText::displayPath(inner.native()), DisplayText::displayPath(outer.native()));
    }
    return std::nullopt;
}

CompareResult compare(const Path& left, const Path& right, const Options& options, const OperationContext& context) {
    CompareResult result;
    FileSystem& fs = *context.fileSystem;
    std::array<Tree, 2> trees;
    trees[0].root = left;
    trees[1].root = right;
    openRoot(fs, trees[0], result.refusal);
    openRoot(fs, trees[1], result.refusal);
    if (!result.refusal) result.refusal = rootsRefusal(left, right);
    if (result.refusal) return result;
    for (std::size_t s = 0; s < 2; ++s) result.roots[s] = identityOf(fs, trees[s].rootFd.get());
    const std::array<bool, 2> caseless{!fs.isCaseSensitiveVolume(left), !fs.isCaseSensitiveVolume(right)};
    if (!context.isCancelled()) {
        Walker walker(options, context, caseless, result, trees);
        walker.run();
    }
    if (context.isCancelled()) {
        result.entries.clear();
        result.unreadable.clear();
        result.loops.clear();
        result.cancelled = true;
    }
    return result;
}

}  // namespace varomel::FolderSync
