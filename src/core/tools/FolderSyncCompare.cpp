#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include "core/listing/FileSorter.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/model/FileIdentity.h"
#include "core/platform/UniqueFd.h"
#include "core/tools/NameUnicode.h"
#include "core/tools/WildcardPattern.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varomel::FolderSync {
namespace {

using detail::Look;

// One side's folder at one level of the walk.
struct SideFolder {
    // `none`: no folder on this side (the subtree exists on the other side only, or the item is
    // not a real folder), so nothing is there. `open`: reached through `fd`. `lost`: it was there
    // but could not be reached again, so what it holds is unknown.
    enum class State { none, open, lost };
    State state = State::none;
    UniqueFd fd;              // open for reading, or O_PATH when it may be searched but not read;
                              // closed while a level below holds its own (see `parked`)
    bool readable = false;    // `fd` was opened for reading and not read yet
    bool parked = false;      // closed for now; reopened through ".." of the level below
    FileIdentity identity{};  // proves that the reopened folder is the one that was left

    Look look(FileSystem& fs, const std::string& name) const {
        if (state == State::open) return detail::look(fs, fd.get(), name);
        return {std::nullopt, state == State::none};
    }
};

// Opens a folder for reading without following a link below a root; one that may be searched but
// not read is still opened, so its items can be looked up by name.
SideFolder openFolder(FileSystem& fs, int parentFd, const char* name, int linkFlag, int& error) {
    SideFolder folder;
    UniqueFd fd(fs.openAt(parentFd, name, O_RDONLY | O_DIRECTORY | linkFlag));
    folder.readable = bool(fd);
    if (!fd) {
        error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) return folder;
        fd = UniqueFd(fs.openAt(parentFd, name, O_PATH | O_DIRECTORY | linkFlag));
    }
    auto identity = bool(fd) ? detail::folderIdentity(fs, fd.get()) : std::nullopt;
    if (!identity) {
        if (bool(fd)) error = ENOTDIR;
        else error = errno;
        return folder;
    }
    error = 0;
    folder.state = SideFolder::State::open;
    folder.fd = std::move(fd);
    folder.identity = *identity;
    return folder;
}

// Opens the folder `name` inside `parent` without following a link.
SideFolder openChild(FileSystem& fs, const SideFolder& parent, const std::string& name) {
    if (parent.state != SideFolder::State::open) {
        SideFolder child;
        child.state = parent.state;
        return child;
    }
    int error = 0;
    SideFolder child = openFolder(fs, parent.fd.get(), name.c_str(), O_NOFOLLOW, error);
    if (child.state != SideFolder::State::open) {
        // Vanished or no longer a folder: nothing is below it. Anything else leaves it unknown.
        const bool gone = error == ENOENT || error == ENOTDIR || error == ELOOP;
        child.state = gone ? SideFolder::State::none : SideFolder::State::lost;
    }
    return child;
}

// Names as a case-insensitive volume compares them.
std::string caseKey(const std::string& name) {
    icu::UnicodeString text = NameUnicode::toUnicode(name);
    text.foldCase();
    return NameUnicode::toName(text);
}

enum class LevelKind { pair, add, trash };

struct Level {
    LevelKind kind = LevelKind::pair;
    std::string path;  // relative to the roots; empty for the roots themselves
    SideFolder sides[2];
    std::vector<std::string> names;
    std::size_t next = 0;
    bool useToken = true;  // the contents of a folder planned for the Trash are always planned whole
    bool planned = false;  // something at or below this level's names was given an entry
    std::size_t slot = 0;  // add: where the folder's own entry waits for its contents
    std::optional<Entry> entry;  // trash: the folder's own entry, appended after its contents
    // On a case-insensitive side: the name there of an item listed under the other side's name,
    // and names there that have a counterpart spelled otherwise (never orphans).
    std::map<std::string, std::string> alias[2];
    std::set<std::string> counterparts[2];

    SideFolder& side(Side s) { return sides[s == Side::left ? 0 : 1]; }
    const std::string& nameOn(int s, const std::string& name) const {
        auto it = alias[s].find(name);
        return it == alias[s].end() ? name : it->second;
    }
};

std::optional<Snapshot>& slotOf(Entry& e, Side s) { return s == Side::left ? e.left : e.right; }

class Walker {
public:
    Walker(const Options& options, const CancellationToken& token, FileSystem& fs, std::array<bool, 2> caseless,
           CompareResult& result, const Path& leftRoot, const Path& rightRoot)
        : options_(options),
          exclude_(options.exclude, false),
          token_(token),
          fs_(fs),
          caseless_(caseless),
          result_(result),
          leftRoot_(leftRoot),
          rightRoot_(rightRoot) {}

    void run(SideFolder left, SideFolder right) {
        Level root;
        root.sides[0] = std::move(left);
        root.sides[1] = std::move(right);
        start(std::move(root));
        while (!stack_.empty()) step();
        removeHoles();
    }

private:
    bool cancelled(const Level& level) const { return level.useToken && token_.isCancelled(); }

    // Lists both sides of a new level, keeps the names that pass the filters, in display order.
    void start(Level level) {
        if (!cancelled(level)) {
            std::vector<std::string> sideNames[2];
            for (int s = 0; s < 2; ++s) {
                SideFolder& folder = level.sides[s];
                if (folder.state != SideFolder::State::open) continue;
                std::optional<std::vector<std::string>> names;
                if (folder.readable) names = detail::names(fs_, folder.fd.get());
                folder.readable = false;
                if (names)
                    sideNames[s] = std::move(*names);
                else
                    result_.unreadable.push_back(!level.path.empty() ? level.path
                                                 : s == 0            ? leftRoot_.native()
                                                                     : rightRoot_.native());
            }
            if (caseless_[0] || caseless_[1]) pairByCase(level, sideNames);
            std::vector<std::string> all = std::move(sideNames[0]);
            all.insert(all.end(), std::make_move_iterator(sideNames[1].begin()), std::make_move_iterator(sideNames[1].end()));
            // Names are bytes: two spellings of one text (NFC and NFD) are two items here.
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            // Linux's hidden attribute is the leading dot, so the name test covers hidden items.
            std::erase_if(all, [&](const std::string& name) {
                return (!options_.includeHidden && name.starts_with('.')) || exclude_.matches(name);
            });
            level.names = FileSorter::sortedNames(std::move(all));
        }
        park(level);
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

    // Keeps the number of open descriptors bounded whatever the depth: the parent's folder on a
    // side is closed while the new level holds that side open, and found again when it ends. The
    // roots stay open, as the way back for a folder that cannot be found through "..".
    void park(Level& level) {
        if (stack_.size() < 2) return;
        Level& parent = stack_.back();
        for (int s = 0; s < 2; ++s) {
            if (level.sides[s].state == SideFolder::State::open && parent.sides[s].state == SideFolder::State::open) {
                parent.sides[s].fd.close();
                parent.sides[s].parked = true;
            }
        }
    }

    void unpark(const Level& finished, Level& parent) {
        for (int s = 0; s < 2; ++s) {
            SideFolder& folder = parent.sides[s];
            if (!folder.parked) continue;
            folder.parked = false;
            // Through ".." of the level below, else by its path from the root; either way it must
            // be the very folder that was left.
            for (int attempt = 0; attempt < 2 && !bool(folder.fd); ++attempt) {
                UniqueFd fd(attempt == 0 ? fs_.openAt(finished.sides[s].fd.get(), "..", O_PATH | O_DIRECTORY)
                                           : fs_.openAt(stack_.front().sides[s].fd.get(), parent.path.c_str(),
                                                        O_PATH | O_DIRECTORY | O_NOFOLLOW));
                auto identity = bool(fd) ? detail::folderIdentity(fs_, fd.get()) : std::nullopt;
                if (identity && *identity == folder.identity) folder.fd = std::move(fd);
            }
            if (!bool(folder.fd)) {
                // Moved away meanwhile: what the rest of its names hold on this side is unknown.
                folder.state = SideFolder::State::lost;
                result_.unreadable.push_back(parent.path);
            }
        }
    }

    void step() {
        Level& level = stack_.back();
        if (level.next == level.names.size() || cancelled(level)) {
            finish();
            return;
        }
        const std::string& name = level.names[level.next++];
        std::string path = level.path.empty() ? name : level.path + "/" + name;
        Look l = level.sides[0].look(fs_, level.nameOn(0, name));
        Look r = level.sides[1].look(fs_, level.nameOn(1, name));
        if (compareEntry(level, name, std::move(path), l, r)) stack_.back().planned = true;
    }

    // The decision for one path. Returns true when an entry was given at once; a folder whose
    // contents must be walked first starts a level instead and reports when that level ends.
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
            if (!options_.includeSubfolders || token_.isCancelled()) return false;
            Level pair;
            pair.kind = LevelKind::pair;
            pair.path = std::move(path);
            pair.sides[0] = openChild(fs_, level.sides[0], level.nameOn(0, name));
            pair.sides[1] = openChild(fs_, level.sides[1], level.nameOn(1, name));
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
        add.side(source) = openChild(fs_, level.side(source), level.nameOn(source == Side::left ? 0 : 1, name));
        start(std::move(add));
        return false;
    }

    // `otherSideAbsent`: the other side is known to hold nothing at this path. When its folder
    // could not be read, the item may well be there, and trashing this one would lose data.
    bool trashTree(Level& level, const std::string& name, std::string path, const Snapshot& snapshot, Side on,
                   bool otherSideAbsent) {
        if (!options_.trashOrphans || options_.direction == Direction::bothWays || !otherSideAbsent) return false;
        if (level.counterparts[on == Side::left ? 0 : 1].count(name)) return false;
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
        trash.useToken = false;
        trash.entry = std::move(entry);
        trash.side(on) = openChild(fs_, level.side(on), name);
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
        if (stack_.empty()) return;
        Level& parent = stack_.back();
        unpark(done, parent);
        if (planned) parent.planned = true;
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
    const Path& leftRoot_;
    const Path& rightRoot_;
    std::vector<Level> stack_;
    std::vector<std::size_t> holes_;
};

// A root is opened once, a link to a folder followed, and used by descriptor from then on.
// Anything but a folder refuses the comparison: taking it as empty would plan the whole other
// side for the Trash.
SideFolder openRoot(FileSystem& fs, const Path& root, std::optional<std::string>& refusal) {
    int error = 0;
    SideFolder folder = openFolder(fs, AT_FDCWD, root.c_str(), 0, error);
    if (folder.state != SideFolder::State::open && !refusal) {
        refusal = error == ENOENT || error == ENOTDIR || error == ELOOP || error == 0
                      ? L("The folder “%@” doesn’t exist or isn’t a folder.", root)
                      : SystemError(error, root).message();
    }
    return folder;
}

}  // namespace

CompareResult compare(const Path& left, const Path& right, const Options& options, const OperationContext& context) {
    CompareResult result;
    FileSystem& fs = *context.fileSystem;
    const CancellationToken& cancellation = *context.cancellation;
    SideFolder l = openRoot(fs, left, result.refusal);
    SideFolder r = openRoot(fs, right, result.refusal);
    if (result.refusal) return result;
    const std::array<bool, 2> caseless{!fs.isCaseSensitiveVolume(left), !fs.isCaseSensitiveVolume(right)};
    if (!cancellation.isCancelled())
        Walker(options, cancellation, fs, caseless, result, left, right).run(std::move(l), std::move(r));
    if (cancellation.isCancelled()) {
        result.entries.clear();
        result.cancelled = true;
    }
    return result;
}

}  // namespace varomel::FolderSync
