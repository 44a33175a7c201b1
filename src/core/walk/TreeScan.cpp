/*
 * Reads folder trees into one flat list of items linked by parent index, and later hands out open
 * descriptors for the folders in that list. Each add overload ends in addRoot, which examines the
 * root, lets a TreeWalk deliver the entries below it, stores them through push and finally works
 * out each folder's range. The index push returns travels through the walk as a folder's tag and
 * comes back as the parent of that folder's entries. FolderChain takes chainOf and rootFolder from
 * a finished scan and opens folders step by step, each relative to its parent's descriptor, so no
 * full path is needed.
 */
#include "core/walk/TreeScan.h"

#include "core/walk/TreeWalk.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/sysmacros.h>

namespace varomel {

namespace {
constexpr unsigned kStatusMask = STATX_BASIC_STATS;
// How often the token is read, in entries.
constexpr std::size_t kCheckInterval = 256;
// Folders a chain keeps open; the ones farther up are closed.
constexpr std::size_t kOpenFolders = 48;

// A status read ahead by the walk, back in the form of statx for the fields a scan keeps.
void toStatx(const ScannedStatus& s, struct statx& x) {
    x.stx_mask = s.stx_mask;
    x.stx_mode = static_cast<std::uint16_t>(s.stx_mode);
    x.stx_nlink = s.stx_nlink;
    x.stx_uid = s.stx_uid;
    x.stx_gid = s.stx_gid;
    x.stx_dev_major = s.stx_dev_major;
    x.stx_dev_minor = s.stx_dev_minor;
    x.stx_ino = s.stx_ino;
    x.stx_size = s.stx_size;
    x.stx_atime = s.stx_atime;
    x.stx_mtime = s.stx_mtime;
    x.stx_ctime = s.stx_ctime;
}
}  // namespace

// Appends an item and updates the totals. An item with an error keeps a zero status and counts
// only as a failure, not as a file or folder.
std::size_t TreeScan::push(std::string name, std::size_t parent, const struct statx& status, int error) {
    ScannedItem& item = items_.emplace_back();
    item.name = std::move(name);
    item.parent = parent;
    item.error = error;
    // Zero can mean "nothing below yet" because item 0 is a root and so is never below another
    // item. Only the first child sets firstBelow.
    if (parent != noParent && items_[parent].firstBelow == 0) items_[parent].firstBelow = items_.size() - 1;
    if (error == 0) {
        item.status = ScannedStatus(status);
        if (item.isFolder()) {
            ++folders_;
        } else {
            ++files_;
            // Links, sockets and devices count as files, but their sizes stay out of the byte
            // total.
            if (item.isFile()) bytes_ += static_cast<std::int64_t>(status.stx_size);
        }
    } else {
        ++failures_;
    }
    return items_.size() - 1;
}

std::size_t TreeScan::add(const Path& root, const std::shared_ptr<FileSystem>& fileSystem,
                          const CancellationToken& cancellation, Options options) {
    // No entry in based_ is made on this way, which is why rootFolder answers AT_FDCWD and pathOf
    // uses the item's own name.
    return addRoot(AT_FDCWD, root.native(), root, fileSystem, cancellation, options);
}

std::size_t TreeScan::add(int folderFd, const std::string& name, const Path& shownAs,
                          const std::shared_ptr<FileSystem>& fileSystem, const CancellationToken& cancellation,
                          Options options) {
    // Duplicating lets the caller close its descriptor while the scan still holds one; the
    // duplicate is closed on exec.
    return add(std::make_shared<UniqueFd>(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)), name, shownAs, fileSystem,
               cancellation, options);
}

std::size_t TreeScan::add(const std::shared_ptr<UniqueFd>& folder, const std::string& name, const Path& shownAs,
                          const std::shared_ptr<FileSystem>& fileSystem, const CancellationToken& cancellation,
                          Options options) {
    std::size_t index;
    if (folder && *folder) {
        index = addRoot(folder->get(), name, shownAs, fileSystem, cancellation, options);
    } else {
        // Without a descriptor the scan could not reach the items again.
        index = push(name, noParent, {}, folder ? errno : EBADF);
    }
    // Recorded for a failed root too, so that pathOf can still show its path.
    based_[index] = Based{folder, shownAs};
    return index;
}

std::uint64_t TreeScan::rootMount(std::size_t root) const {
    auto found = mounts_.find(root);
    return found == mounts_.end() ? 0 : found->second;
}

int TreeScan::rootFolder(std::size_t root) const {
    auto found = based_.find(root);
    return found == based_.end() ? AT_FDCWD : found->second.folder->get();
}

std::size_t TreeScan::addRoot(int folderFd, const std::string& name, const Path& shownAs,
                              const std::shared_ptr<FileSystem>& fileSystem, const CancellationToken& cancellation,
                              Options options) {
    FileSystem& fs = *fileSystem;
    struct statx status{};
    int rootFlags = options.followRootLink ? 0 : AT_SYMLINK_NOFOLLOW;
    // The mount number is asked for here only; entries below the root are examined without it.
    int error = fs.statxAt(folderFd, name.c_str(), rootFlags, kStatusMask | STATX_MNT_ID, &status) == 0 ? 0 : errno;
    const std::size_t rootIndex = push(name, noParent, status, error);
    if (error == 0) mounts_[rootIndex] = FileSystem::mountOf(status);
    if (error != 0 || !S_ISDIR(status.stx_mode) || cancellation.isCancelled()) {
        cancelled_ = cancelled_ || cancellation.isCancelled();
        return rootIndex;
    }
    const std::uint64_t device = makedev(status.stx_dev_major, status.stx_dev_minor);

    // The root's index is the walk's first tag, so entries directly in the root get it as their
    // folderTag.
    TreeWalk walk(folderFd, name, shownAs, options.followRootLink, fileSystem, rootIndex);
    walk.reportLoops(options.loopsFail);
    walk.readAhead({TreeWalk::readers(), true, {}, [&cancellation] { return cancellation.isCancelled(); }});
    std::size_t seen = 0;
    bool walked = walk.run(
        [&](const TreeWalk::Entry& entry) {
            // Entries that take refuses are counted here too, so the token is still read when
            // nearly everything is filtered out.
            if (++seen % kCheckInterval == 0 && cancellation.isCancelled()) {
                cancelled_ = true;
                return TreeWalk::Step::stop;
            }
            if (options.take && !options.take(entry.name)) return TreeWalk::Step::next;
            struct statx st{};
            int error = entry.statusError;
            // A status the walk already read is used as it is; the system call is made only when
            // there is neither a status nor an error.
            if (entry.status) toStatx(*entry.status, st);
            else if (error == 0 && fs.statxAt(entry.folderFd, entry.name, AT_SYMLINK_NOFOLLOW, kStatusMask, &st) != 0)
                error = errno;
            if (error != 0) {
                if (error != ENOENT) push(entry.name, entry.folderTag, st, error);
                return TreeWalk::Step::next;  // an entry deleted meanwhile is simply gone
            }
            std::size_t index = push(entry.name, entry.folderTag, st, 0);
            if (!S_ISDIR(st.stx_mode)) return TreeWalk::Step::next;
            // Checked after the push, so a folder on another volume is in the list with its status
            // but has nothing below it.
            if (options.stayOnVolume && makedev(st.stx_dev_major, st.stx_dev_minor) != device)
                return TreeWalk::Step::next;
            // The item must already be in the list, since the callback gets its index and may look
            // it up.
            if (options.enter && !options.enter(index)) return TreeWalk::Step::next;
            // Entries of this folder will arrive with this index as their folderTag.
            entry.tag = index;
            return TreeWalk::Step::enter;
        },
        [&](int code) {
            ScannedItem& item = items_[walk.failedTag()];
            // A folder that already carries an error is not counted as a failure twice. It remains
            // in the folder total, having been examined successfully.
            if (item.error == 0) ++failures_;
            item.error = code;
        });
    // Each folder's range ends where the last tree below it ends; parents come before their items.
    for (std::size_t j = items_.size(); j-- > rootIndex + 1;) {
        // Going backwards, a folder's own range is complete before it is passed to its parent.
        // With root 0, folders 1 and 2, item 3 in folder 1 and item 4 in folder 2, the ends become
        // 5 for folder 2, 4 for folder 1 and 5 for the root. The loop stops before the root, whose
        // parent is no valid index.
        ScannedItem& parent = items_[items_[j].parent];
        parent.endBelow = std::max({parent.endBelow, j + 1, items_[j].endBelow});
    }
    // An error that the walk's handler already stored is kept, and not counted again.
    if (!walked && items_[rootIndex].error == 0) {
        // The root went away, or became something else, between its status and its opening.
        items_[rootIndex].error = ENOENT;
        ++failures_;
    }
    return rootIndex;
}

Path TreeScan::pathOf(std::size_t index) const {
    std::string relative = relativePath(index);
    const std::size_t top = rootOf(index);
    auto based = based_.find(top);
    Path root = based == based_.end() ? Path(items_[top].name) : based->second.shownAs;
    return relative.empty() ? root : root / relative;
}

std::string TreeScan::relativePath(std::size_t index) const {
    std::vector<std::size_t> chain = chainOf(index);
    std::string path;
    // Starts at 1 to leave out the root: a chain of root, "b", "c" gives "b/c", and a root alone
    // gives "".
    for (std::size_t k = 1; k < chain.size(); ++k) {
        if (k > 1) path.push_back('/');
        path += items_[chain[k]].name;
    }
    return path;
}

std::size_t TreeScan::rootOf(std::size_t index) const {
    while (items_[index].parent != noParent) index = items_[index].parent;
    return index;
}

std::vector<std::size_t> TreeScan::chainOf(std::size_t index) const {
    std::vector<std::size_t> chain;
    for (std::size_t i = index; i != noParent; i = items_[i].parent) chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The scan and the file system are held by reference and must outlive the chain.
FolderChain::FolderChain(const TreeScan& scan, FileSystem& fileSystem, Opener open, std::size_t base)
    : scan_(scan), fs_(fileSystem), open_(std::move(open)), base_(base) {}

FolderChain::~FolderChain() { reset(); }

void FolderChain::reset() {
    for (const Link& link : links_)
        if (link.fd >= 0) fs_.close(link.fd);
    links_.clear();
    openCount_ = 0;
}

// Takes over `fd`: it ends up in the link or is closed here. The link's device and inode are
// overwritten, so callers that want to compare them save them first.
bool FolderChain::attach(Link& link, int fd) {
    struct stat st;
    if (fs_.statAt(fd, "", &st, AT_EMPTY_PATH) != 0) {
        // Closing may change errno, and the caller reports the reason statAt failed.
        int code = errno;
        fs_.close(fd);
        errno = code;
        return false;
    }
    link.fd = fd;
    link.device = static_cast<std::uint64_t>(st.st_dev);
    link.inode = static_cast<std::uint64_t>(st.st_ino);
    ++openCount_;
    return true;
}

// Only the descriptor goes. The index, device and inode stay in the link, for comparison when the
// folder is opened again.
void FolderChain::detach(Link& link) {
    if (link.fd < 0) return;
    fs_.close(link.fd);
    link.fd = -1;
    --openCount_;
}

// Leaves the deepest folder. When the one above it was closed to spare descriptors, it is
// reached again through "..", which is cheap at any depth, and only taken when it is the very
// folder that was left (else it is opened again by name from above when needed).
void FolderChain::pop() {
    Link left = links_.back();
    links_.pop_back();
    if (!links_.empty() && links_.back().fd < 0 && left.fd >= 0) {
        // Has to happen before the left folder is closed, because ".." is resolved from its
        // descriptor.
        int up = fs_.openAt(left.fd, "..", O_RDONLY | O_DIRECTORY);
        Link& above = links_.back();
        const std::uint64_t device = above.device, inode = above.inode;
        if (up >= 0 && attach(above, up) && (above.device != device || above.inode != inode)) detach(above);
    }
    if (left.fd >= 0) {
        fs_.close(left.fd);
        --openCount_;
    }
}

// Moves the chain from the last folder asked for to this one. With links 0, 2, 5 and a request for
// 7, whose chain is 0, 2, 7, link 5 is popped and only 7 is opened, below 2. After a failure the
// links opened so far stay and serve the next call.
int FolderChain::folder(std::size_t index) {
    if (!links_.empty() && links_.back().index == index && links_.back().fd >= 0) return links_.back().fd;
    std::vector<std::size_t> chain = scan_.chainOf(index);
    // When the base is not among the item's ancestors, find returns the end and the whole chain is
    // erased, which leads to EINVAL below.
    if (base_ != TreeScan::noParent) chain.erase(chain.begin(), std::find(chain.begin(), chain.end(), base_));
    if (chain.empty()) {
        errno = EINVAL;  // not below the base
        return -1;
    }
    std::size_t common = 0;
    while (common < links_.size() && common < chain.size() && links_[common].index == chain[common]) ++common;
    while (links_.size() > common) pop();
    // Only the deepest shared folder has to be open, as everything missing is opened from it
    // downwards.
    if (!links_.empty() && links_.back().fd < 0 && reopen(links_.size() - 1) < 0) return -1;
    for (std::size_t k = common; k < chain.size(); ++k) {
        // The link above is open here: it was either just opened or reopened, and trim spares the
        // last link.
        int parentFd = k > 0 ? links_[k - 1].fd : firstParent(chain[0]);
        int fd = open_(parentFd, chain[k]);
        Link link{chain[k], -1, 0, 0};
        if (fd < 0 || !attach(link, fd)) return -1;
        links_.push_back(link);
        trim();
    }
    return links_.back().fd;
}

// Opens the closed link at `position`, and the closed ones above it, from the nearest open one
// above (or from its root).
int FolderChain::reopen(std::size_t position) {
    // With link 3 open, 4 and 5 closed and position 5, this stops at 4; then 4 is opened below 3,
    // and 5 below 4.
    std::size_t from = position;
    while (from > 0 && links_[from - 1].fd < 0) --from;
    for (std::size_t k = from; k <= position; ++k) {
        int parentFd = k == 0 ? firstParent(links_[0].index) : links_[k - 1].fd;
        int fd = open_(parentFd, links_[k].index);
        if (fd < 0) return -1;
        const std::uint64_t device = links_[k].device, inode = links_[k].inode;
        if (!attach(links_[k], fd)) return -1;
        if (links_[k].device != device || links_[k].inode != inode) {
            detach(links_[k]);
            errno = ENOENT;  // not the folder that was there: it was moved or replaced
            return -1;
        }
    }
    // Trimming waits until the loop is done, so more than kOpenFolders may be open for a moment.
    // The descriptor returned survives, because folder() passes the last position.
    trim();
    return links_[position].fd;
}

// A chain from a root starts in the folder the root was given with; one from a base, wherever the
// opener keeps the base.
int FolderChain::firstParent(std::size_t first) const {
    return base_ == TreeScan::noParent ? scan_.rootFolder(first) : AT_FDCWD;
}

void FolderChain::trim() {
    // Closes from the root end and never the deepest link. With 49 open, link 0 is closed; one
    // level deeper, link 0 is passed over without effect and link 1 is closed.
    for (std::size_t k = 0; openCount_ > kOpenFolders && k + 1 < links_.size(); ++k) detach(links_[k]);
}

}  // namespace varomel
