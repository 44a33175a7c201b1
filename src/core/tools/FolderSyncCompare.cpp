#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include "core/listing/FileSorter.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/model/FileIdentity.h"
#include "core/platform/UniqueFd.h"
#include "core/tools/NameUnicode.h"
#include "core/tools/WildcardPattern.h"
#include "core/walk/TreeScan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace varomel::FolderSync {
namespace {

using detail::Look;
constexpr std::size_t noItem = TreeScan::noParent;

bool vanished(int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP; }

// Names as a case-insensitive volume compares them.
std::string caseKey(const std::string& name) {
    icu::UnicodeString text = NameUnicode::toUnicode(name);
    text.foldCase();
    return NameUnicode::toName(text);
}

// One side of the comparison: its root, opened once (a link to a folder followed once), and the
// tree below it, read once by the tree scan into a flat list. A folder the scan did not read (one
// only found by looking its name up, or one the scan was told to pass by) is scanned when the
// comparison reaches it, as a root of its own in the same list, from its open parent.
struct Tree {
    Path root;
    UniqueFd rootFd;  // open for reading, or O_PATH when the root may be searched but not read
    bool rootReadable = false;
    TreeScan scan;
    std::size_t top = noItem;   // the root's item, when the root was read
    std::vector<char> entered;  // per item: a folder the scan was let into
    // While the other side is scanned first and this one is pruned: per folder, the other
    // side's folder it matches, or noItem when everything below it is to be read.
    std::vector<std::size_t> counterpart;
    std::unique_ptr<FolderChain> chain;  // to look names up in folders not listed whole

    void markEntered(std::size_t index) {
        if (entered.size() <= index) entered.resize(index + 1, 0);
        entered[index] = 1;
    }
    bool wasEntered(std::size_t index) const { return index < entered.size() && entered[index]; }

    // The entries of a folder the scan listed, sorted by name bytes.
    std::vector<std::size_t> children(std::size_t folder) const {
        std::vector<std::size_t> out;
        if (folder == noItem) return out;
        const ScannedItem& self = scan[folder];
        for (std::size_t j = self.firstBelow; j < self.endBelow && scan[j].parent == folder; ++j) out.push_back(j);
        std::sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) { return scan[a].name < scan[b].name; });
        return out;
    }
};

// One side's folder at one level of the comparison.
struct Place {
    // `none`: no folder on this side (the subtree exists on the other side only, or the item is
    // not a real folder), so nothing is there. `here`: the folder `item` of the side's scan (noItem
    // for a root that could not be read). `lost`: it could not be reached, so what it holds is
    // unknown.
    enum class State { none, here, lost };
    State state = State::none;
    std::size_t item = noItem;
    bool complete = false;  // read whole: a name missing from `children` is absent
    std::vector<std::size_t> children;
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

    Place& side(Side s) { return sides[s == Side::left ? 0 : 1]; }
    const std::string& nameOn(int s, const std::string& name) const {
        auto it = alias[s].find(name);
        return it == alias[s].end() ? name : it->second;
    }
};

std::optional<Snapshot>& slotOf(Entry& e, Side s) { return s == Side::left ? e.left : e.right; }
int index(Side s) { return s == Side::left ? 0 : 1; }

class Walker {
public:
    Walker(const Options& options, const OperationContext& context, std::array<bool, 2> caseless,
           CompareResult& result, std::array<Tree, 2>& trees)
        : options_(options),
          exclude_(options.exclude, false),
          token_(*context.cancellation),
          fileSystem_(context.fileSystem),
          fs_(*context.fileSystem),
          caseless_(caseless),
          result_(result),
          trees_(trees) {}

    // Reads both sides, the source of the copies first. Where orphans are left alone, the target
    // side is read only where the source has a folder to match, so a large folder found only
    // there costs nothing.
    void scan() {
        const int source = options_.direction == Direction::rightToLeft ? 1 : 0;
        const bool pruneTarget = options_.direction != Direction::bothWays && !options_.trashOrphans;
        scanSide(source, false);
        if (!token_.isCancelled()) scanSide(1 - source, pruneTarget);
    }

    void run() {
        Level root;
        for (int s = 0; s < 2; ++s) {
            Place& place = root.sides[s];
            place.state = Place::State::here;
            place.item = trees_[s].top;
            place.complete = place.item != noItem && trees_[s].scan[place.item].error == 0;
            place.children = trees_[s].children(place.item);
        }
        start(std::move(root));
        while (!stack_.empty()) step();
        removeHoles();
    }

private:
    TreeScan::Options scanOptions(int s, bool prune) {
        TreeScan::Options o;
        o.take = [this](const char* name) {
            // Linux's hidden attribute is the leading dot, so the name test covers hidden items.
            return (options_.includeHidden || name[0] != '.') && !exclude_.matches(name);
        };
        o.enter = [this, s, prune](std::size_t index) {
            if (!options_.includeSubfolders) return false;
            if (prune && !matchesFolderOnOtherSide(s, index)) return false;
            trees_[s].markEntered(index);
            return true;
        };
        return o;
    }

    void scanSide(int s, bool prune) {
        Tree& tree = trees_[s];
        if (!tree.rootReadable) return;
        if (prune) {
            const Tree& other = trees_[1 - s];
            tree.counterpart.assign(tree.scan.size() + 1, noItem);
            tree.counterpart[tree.scan.size()] = other.top;
        }
        tree.top = tree.scan.add(tree.rootFd.get(), ".", tree.root, fileSystem_, token_, scanOptions(s, prune));
        tree.counterpart = {};
        matchFolder_ = noItem;
    }

    // While side `s` is scanned after the other: whether its folder `index` has a folder to match
    // there (by name, or by letter case where a side is case-insensitive). A folder whose match is
    // unknown (the other side's folder could not be read whole) is read with everything below it.
    bool matchesFolderOnOtherSide(int s, std::size_t index) {
        Tree& tree = trees_[s];
        const Tree& other = trees_[1 - s];
        const ScannedItem& item = tree.scan[index];
        if (tree.counterpart.size() <= index) tree.counterpart.resize(index + 1, noItem);
        const std::size_t folder = tree.counterpart[item.parent];
        if (folder == noItem) return true;
        if (folder != matchFolder_) {
            // A scan hands out the entries of one folder together: one lookup table per folder.
            matchFolder_ = folder;
            byName_.clear();
            byCase_.clear();
            for (std::size_t j : other.children(folder)) {
                byName_.emplace(other.scan[j].name, j);
                if ((caseless_[0] || caseless_[1]) && other.scan[j].isFolder())
                    byCase_.emplace(caseKey(other.scan[j].name), j);
            }
        }
        auto exact = byName_.find(item.name);
        std::optional<std::size_t> match;
        if (exact != byName_.end() && other.scan[exact->second].isFolder()) {
            match = exact->second;
        } else if (!byCase_.empty()) {
            if (auto found = byCase_.find(caseKey(item.name)); found != byCase_.end()) match = found->second;
        }
        if (match) {
            tree.counterpart[index] = *match;
            return true;
        }
        if (exact != byName_.end() || other.scan[folder].error == 0) return false;
        tree.counterpart[index] = noItem;
        return true;
    }

    // The open folder of a place, for names its listing does not hold; -1 when it cannot be
    // reached as the folder that was scanned.
    int folderOf(int s, const Place& place) {
        Tree& tree = trees_[s];
        if (place.item == noItem) return tree.rootFd.get();
        if (!tree.chain) {
            tree.chain = std::make_unique<FolderChain>(tree.scan, fs_, [this, &tree](int parentFd, std::size_t i) {
                const ScannedItem& item = tree.scan[i];
                int fd = fs_.openAt(parentFd, item.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
                struct stat st;
                if (fd < 0) return -1;
                if (fs_.statAt(fd, "", &st, AT_EMPTY_PATH) != 0 || st.st_ino != item.status.stx_ino ||
                    st.st_dev != makedev(item.status.stx_dev_major, item.status.stx_dev_minor)) {
                    fs_.close(fd);
                    errno = ENOENT;  // moved away or replaced since it was scanned
                    return -1;
                }
                return fd;
            });
        }
        return tree.chain->folder(place.item);
    }

    std::optional<std::size_t> listed(int s, const Place& place, const std::string& name) const {
        const TreeScan& scan = trees_[s].scan;
        auto it = std::lower_bound(place.children.begin(), place.children.end(), name,
                                   [&](std::size_t i, const std::string& n) { return scan[i].name < n; });
        if (it == place.children.end() || scan[*it].name != name) return std::nullopt;
        return *it;
    }

    Look look(Level& level, int s, const std::string& name) {
        Place& place = level.sides[s];
        if (place.state != Place::State::here) return {std::nullopt, place.state == Place::State::none};
        if (auto i = listed(s, place, name)) {
            const ScannedItem& item = trees_[s].scan[*i];
            if (!item.examined()) return {std::nullopt, false};
            return {detail::snapshotOf(item.status), false};
        }
        if (place.complete) return {std::nullopt, true};
        // A folder that could not be read whole is still searched by name, so that an item
        // there is never taken for an orphan on the other side.
        const int fd = folderOf(s, place);
        if (fd < 0) {
            place.state = Place::State::lost;
            return {std::nullopt, false};
        }
        return detail::look(fs_, fd, name);
    }

    // The folder `name` inside a level's folder on side `s`, known to be a folder there.
    Place child(Level& level, int s, const std::string& name) {
        Place& parent = level.sides[s];
        Place place;
        if (parent.state != Place::State::here) {
            place.state = parent.state;
            return place;
        }
        Tree& tree = trees_[s];
        if (auto i = listed(s, parent, name); i && tree.wasEntered(*i)) {
            if (!tree.scan[*i].isFolder()) return place;
            place.state = Place::State::here;
            place.item = *i;
            place.complete = tree.scan[*i].error == 0;
            place.children = tree.children(*i);
            return place;
        }
        const int parentFd = folderOf(s, parent);
        if (parentFd < 0) {
            place.state = Place::State::lost;
            return place;
        }
        const std::string relative = level.path.empty() ? name : level.path + "/" + name;
        const std::size_t root = tree.scan.add(parentFd, name, tree.root / relative, fileSystem_, token_, scanOptions(s, false));
        tree.markEntered(root);
        const ScannedItem& item = tree.scan[root];
        if (!item.examined()) {
            if (!vanished(item.error)) place.state = Place::State::lost;
            return place;
        }
        if (!item.isFolder()) return place;
        place.state = Place::State::here;
        place.item = root;
        place.complete = item.error == 0;
        place.children = tree.children(root);
        return place;
    }

    // Takes in a new level: records a side that could not be read whole, joins both sides'
    // names, in display order.
    void start(Level level) {
        std::vector<std::string> sideNames[2];
        for (int s = 0; s < 2; ++s) {
            const Place& place = level.sides[s];
            if (place.state != Place::State::here) continue;
            if (!place.complete) result_.unreadable.push_back(!level.path.empty() ? level.path : trees_[s].root.native());
            for (std::size_t i : place.children) sideNames[s].push_back(trees_[s].scan[i].name);
        }
        if (caseless_[0] || caseless_[1]) pairByCase(level, sideNames);
        std::vector<std::string> all = std::move(sideNames[0]);
        all.insert(all.end(), std::make_move_iterator(sideNames[1].begin()), std::make_move_iterator(sideNames[1].end()));
        // Names are bytes: two spellings of one text (NFC and NFD) are two items here.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        level.names = FileSorter::sortedNames(std::move(all));
        stack_.push_back(std::move(level));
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
        Level& level = stack_.back();
        if (level.next == level.names.size()) {
            finish();
            return;
        }
        const std::string& name = level.names[level.next++];
        std::string path = level.path.empty() ? name : level.path + "/" + name;
        Look l = look(level, 0, level.nameOn(0, name));
        Look r = look(level, 1, level.nameOn(1, name));
        if (compareEntry(level, name, std::move(path), l, r)) stack_.back().planned = true;
    }

    // The decision for one path. Returns true when an entry was given at once; a folder whose
    // contents must be compared first starts a level instead and reports when that level ends.
    bool compareEntry(Level& level, const std::string& name, std::string path, const Look& l, const Look& r) {
        if (!l.snapshot && !r.snapshot) return false;
        if (!r.snapshot) {
            if (options_.direction == Direction::rightToLeft)
                return trashTree(level, name, std::move(path), *l.snapshot, Side::left, r.absent);
            return addTree(level, name, std::move(path), *l.snapshot, Side::left);
        }
        if (!l.snapshot) {
            if (options_.direction == Direction::leftToRight)
                return trashTree(level, name, std::move(path), *r.snapshot, Side::right, l.absent);
            return addTree(level, name, std::move(path), *r.snapshot, Side::right);
        }
        const Snapshot& ls = *l.snapshot;
        const Snapshot& rs = *r.snapshot;
        using K = Snapshot::Kind;
        if (ls.kind == K::folder && rs.kind == K::folder) {
            if (!options_.includeSubfolders) return false;
            Level pair;
            pair.kind = LevelKind::pair;
            pair.path = std::move(path);
            pair.sides[0] = child(level, 0, level.nameOn(0, name));
            pair.sides[1] = child(level, 1, level.nameOn(1, name));
            start(std::move(pair));
            return false;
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

    bool addTree(Level& level, const std::string& name, std::string path, const Snapshot& snapshot, Side source) {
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
        Level add;
        add.kind = LevelKind::add;
        add.path = std::move(path);
        add.slot = result_.entries.size();
        result_.entries.push_back(std::move(entry));
        add.side(source) = child(level, index(source), level.nameOn(index(source), name));
        start(std::move(add));
        return false;
    }

    // `otherSideAbsent`: the other side is known to hold nothing at this path. When its folder
    // could not be read, the item may well be there, and trashing this one would lose data.
    bool trashTree(Level& level, const std::string& name, std::string path, const Snapshot& snapshot, Side on,
                   bool otherSideAbsent) {
        if (!options_.trashOrphans || options_.direction == Direction::bothWays || !otherSideAbsent) return false;
        if (level.counterparts[index(on)].count(name)) return false;
        Entry entry{path, ActionCase::Trash{on}, std::nullopt, std::nullopt};
        slotOf(entry, on) = snapshot;
        if (snapshot.kind != Snapshot::Kind::folder) {
            result_.entries.push_back(std::move(entry));
            return true;
        }
        if (!options_.includeSubfolders) return false;
        Level trash;
        trash.kind = LevelKind::trash;
        trash.path = std::move(path);
        trash.entry = std::move(entry);
        trash.side(on) = child(level, index(on), name);
        start(std::move(trash));
        return false;
    }

    void finish() {
        Level done = std::move(stack_.back());
        stack_.pop_back();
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
        if (!stack_.empty() && planned) stack_.back().planned = true;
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
    std::shared_ptr<FileSystem> fileSystem_;
    FileSystem& fs_;
    std::array<bool, 2> caseless_;
    CompareResult& result_;
    std::array<Tree, 2>& trees_;
    std::vector<Level> stack_;
    std::vector<std::size_t> holes_;
    // The other side's folder whose entries the lookup tables below hold, while a side is pruned.
    std::size_t matchFolder_ = noItem;
    std::unordered_map<std::string_view, std::size_t> byName_;
    std::unordered_map<std::string, std::size_t> byCase_;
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

}  // namespace

CompareResult compare(const Path& left, const Path& right, const Options& options, const OperationContext& context) {
    CompareResult result;
    FileSystem& fs = *context.fileSystem;
    std::array<Tree, 2> trees;
    trees[0].root = left;
    trees[1].root = right;
    openRoot(fs, trees[0], result.refusal);
    openRoot(fs, trees[1], result.refusal);
    if (result.refusal) return result;
    const std::array<bool, 2> caseless{!fs.isCaseSensitiveVolume(left), !fs.isCaseSensitiveVolume(right)};
    if (!context.isCancelled()) {
        Walker walker(options, context, caseless, result, trees);
        walker.scan();
        if (!context.isCancelled()) walker.run();
    }
    if (context.isCancelled()) {
        result.entries.clear();
        result.cancelled = true;
    }
    return result;
}

}  // namespace varomel::FolderSync
