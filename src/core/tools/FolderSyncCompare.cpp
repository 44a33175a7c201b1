#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include "core/listing/FileSorter.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/model/FileIdentity.h"
#include "core/platform/UniqueFd.h"
#include "core/tools/WildcardPattern.h"

#include <algorithm>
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
    // not a real folder), so nothing is there. `open`: read through `fd`. `lost`: it was there but
    // could not be reached again, so what it holds is unknown.
    enum class State { none, open, lost };
    State state = State::none;
    UniqueFd fd;              // O_PATH; closed while a level below holds its own (see `parked`)
    bool parked = false;      // closed for now; reopened through ".." of the level below
    FileIdentity identity{};  // proves that the reopened folder is the one that was left

    Look look(const std::string& name) const {
        if (state == State::open) return detail::look(fd.get(), name);
        return {std::nullopt, state == State::none};
    }
};

std::optional<FileIdentity> identityOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// Opens the folder `name` inside `parent` without following a link.
SideFolder openChild(const SideFolder& parent, const std::string& name) {
    SideFolder child;
    if (parent.state != SideFolder::State::open) {
        child.state = parent.state;
        return child;
    }
    UniqueFd fd(::openat(parent.fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int error = bool(fd) ? 0 : errno;
    auto identity = bool(fd) ? identityOf(fd.get()) : std::nullopt;
    if (identity) {
        child.state = SideFolder::State::open;
        child.fd = std::move(fd);
        child.identity = *identity;
    } else {
        // Vanished or no longer a folder: nothing is below it. Anything else leaves it unknown.
        const bool gone = bool(fd) || error == ENOENT || error == ENOTDIR || error == ELOOP;
        child.state = gone ? SideFolder::State::none : SideFolder::State::lost;
    }
    return child;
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

    SideFolder& side(Side s) { return sides[s == Side::left ? 0 : 1]; }
};

std::optional<Snapshot>& slotOf(Entry& e, Side s) { return s == Side::left ? e.left : e.right; }

class Walker {
public:
    Walker(const Options& options, const CancellationToken& token, CompareResult& result, const Path& leftRoot,
           const Path& rightRoot)
        : options_(options),
          exclude_(options.exclude, false),
          token_(token),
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
            std::vector<std::string> all;
            for (Side s : {Side::left, Side::right}) {
                SideFolder& folder = level.side(s);
                if (folder.state != SideFolder::State::open) continue;
                if (auto names = detail::readNames(folder.fd.get()))
                    all.insert(all.end(), std::make_move_iterator(names->begin()), std::make_move_iterator(names->end()));
                else
                    result_.unreadable.push_back(!level.path.empty() ? level.path
                                                 : s == Side::left   ? leftRoot_.native()
                                                                     : rightRoot_.native());
            }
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
                UniqueFd fd(attempt == 0 ? ::openat(finished.sides[s].fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                           : ::openat(stack_.front().sides[s].fd.get(), parent.path.c_str(),
                                                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                auto identity = bool(fd) ? identityOf(fd.get()) : std::nullopt;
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
        Look l = level.sides[0].look(name);
        Look r = level.sides[1].look(name);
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
            pair.sides[0] = openChild(level.sides[0], name);
            pair.sides[1] = openChild(level.sides[1], name);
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
        add.side(source) = openChild(level.side(source), name);
        start(std::move(add));
        return false;
    }

    // `otherSideAbsent`: the other side is known to hold nothing at this path. When its folder
    // could not be read, the item may well be there, and trashing this one would lose data.
    bool trashTree(Level& level, const std::string& name, std::string path, const Snapshot& snapshot, Side on,
                   bool otherSideAbsent) {
        if (!options_.trashOrphans || options_.direction == Direction::bothWays || !otherSideAbsent) return false;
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
        trash.side(on) = openChild(level.side(on), name);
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
    CompareResult& result_;
    const Path& leftRoot_;
    const Path& rightRoot_;
    std::vector<Level> stack_;
    std::vector<std::size_t> holes_;
};

// A root is opened once, a link to a folder followed, and used by descriptor from then on.
// Anything but a folder refuses the comparison: taking it as empty would plan the whole other
// side for the Trash.
SideFolder openRoot(const Path& root, std::optional<std::string>& refusal) {
    SideFolder folder;
    UniqueFd fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int error = bool(fd) ? 0 : errno;
    auto identity = bool(fd) ? identityOf(fd.get()) : std::nullopt;
    if (!identity) {
        if (!refusal) {
            refusal = error == ENOENT || error == ENOTDIR || error == ELOOP || error == 0
                          ? L("The folder “%@” doesn’t exist or isn’t a folder.", root)
                          : SystemError(error, root).message();
        }
        return folder;
    }
    folder.state = SideFolder::State::open;
    folder.fd = std::move(fd);
    folder.identity = *identity;
    return folder;
}

}  // namespace

CompareResult compare(const Path& left, const Path& right, const Options& options,
                      const CancellationToken& cancellation) {
    CompareResult result;
    SideFolder l = openRoot(left, result.refusal);
    SideFolder r = openRoot(right, result.refusal);
    if (result.refusal) return result;
    if (!cancellation.isCancelled()) Walker(options, cancellation, result, left, right).run(std::move(l), std::move(r));
    if (cancellation.isCancelled()) {
        result.entries.clear();
        result.cancelled = true;
    }
    return result;
}

}  // namespace varomel::FolderSync
