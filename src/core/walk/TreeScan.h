#pragma once

#include "core/model/CancellationToken.h"
#include "core/model/Path.h"
#include "core/platform/FileSystem.h"
#include "core/platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace varomel {

// What a scan keeps of an item's status: the fields of statx that engines read, under statx's
// own names, without the rest of its 256 bytes: a scan holds one for every item of a tree, and
// trees of a million items are common.
struct ScannedStatus {
    std::uint32_t stx_mask = 0;  // 0: not examined
    std::uint32_t stx_mode = 0;
    std::uint32_t stx_nlink = 0;
    std::uint32_t stx_uid = 0;
    std::uint32_t stx_gid = 0;
    std::uint32_t stx_dev_major = 0;
    std::uint32_t stx_dev_minor = 0;
    std::uint64_t stx_ino = 0;
    std::uint64_t stx_size = 0;
    struct statx_timestamp stx_atime{};
    struct statx_timestamp stx_mtime{};
    struct statx_timestamp stx_ctime{};

    ScannedStatus() = default;
    explicit ScannedStatus(const struct statx& x)
        : stx_mask(x.stx_mask),
          stx_mode(x.stx_mode),
          stx_nlink(x.stx_nlink),
          stx_uid(x.stx_uid),
          stx_gid(x.stx_gid),
          stx_dev_major(x.stx_dev_major),
          stx_dev_minor(x.stx_dev_minor),
          stx_ino(x.stx_ino),
          stx_size(x.stx_size),
          stx_atime(x.stx_atime),
          stx_mtime(x.stx_mtime),
          stx_ctime(x.stx_ctime) {}
};

// One item of a scanned tree.
struct ScannedItem {
    std::string name;       // its name's bytes in its folder; for a root, what it was scanned by:
                            // its path, or its name in the open folder it was given with
    std::size_t parent;     // the index of the folder that holds it; TreeScan::noParent for a root
    ScannedStatus status;   // links not followed (a root's link followed when asked); zero when `error`
                            // says it could not be examined
    int error = 0;          // why it could not be examined or, for a folder, read in full; 0 if fine
    // Everything below a folder, and nothing else, is the items in [firstBelow, endBelow): a
    // folder's entries are listed together, then the trees of its subfolders one after another.
    std::size_t firstBelow = 0;
    std::size_t endBelow = 0;

    bool isRoot() const;
    bool isFolder() const { return S_ISDIR(status.stx_mode); }
    bool isFile() const { return S_ISREG(status.stx_mode); }
    bool isLink() const { return S_ISLNK(status.stx_mode); }
    bool examined() const { return status.stx_mask != 0; }
};

// A tree read once, into a flat list: each item with its name, the index of its folder and its
// status. Folders come before the items they hold, so the list can be acted on in order (making
// folders, then their contents), or backwards (removing contents before their folder). Paths are
// never stored, so depth is unlimited; acting relative to open folders goes through FolderChain.
//
// Several roots can be added to one scan; their totals add up.
class TreeScan {
public:
    static constexpr std::size_t noParent = static_cast<std::size_t>(-1);

    struct Options {
        bool followRootLink = false;  // a root that is a link is scanned as its target
        bool stayOnVolume = false;    // folders on another volume are listed but not entered
        // Entries below a root whose name this refuses are left out: neither examined, listed nor
        // entered. Unset, every entry is taken.
        std::function<bool(const char* name)> take = {};
        // Asked for each folder below a root right after it is listed (by its index): whether it
        // is entered. Unset, every folder is.
        std::function<bool(std::size_t index)> enter = {};
        // A folder that holds itself through a mount is listed with the error ELOOP (a file system
        // loop) rather than as a folder that holds nothing.
        bool loopsFail = false;
    };

    // Adds `root` and, when it is a folder, everything below it. Returns the index of the root's
    // item. A root that cannot be examined is still listed, with its error (ENOENT when missing).
    // Entries that vanish during the scan are left out; entries and folders that cannot be
    // examined or read are listed with their error. Stops when the token is cancelled.
    std::size_t add(const Path& root, const std::shared_ptr<FileSystem>& fileSystem,
                    const CancellationToken& cancellation, Options options);
    std::size_t add(const Path& root, const std::shared_ptr<FileSystem>& fileSystem,
                    const CancellationToken& cancellation) {
        return add(root, fileSystem, cancellation, Options{});
    }
    // The same for a root named by an open folder and its name there, for a root whose path may
    // be too long for a system call; `shownAs` is its path in pathOf(). The scan keeps its own
    // descriptor of the folder, so that the items can be reached again from it (rootFolder()).
    std::size_t add(int folderFd, const std::string& name, const Path& shownAs,
                    const std::shared_ptr<FileSystem>& fileSystem, const CancellationToken& cancellation,
                    Options options);
    std::size_t add(int folderFd, const std::string& name, const Path& shownAs,
                    const std::shared_ptr<FileSystem>& fileSystem, const CancellationToken& cancellation) {
        return add(folderFd, name, shownAs, fileSystem, cancellation, Options{});
    }
    // The same with the descriptor shared: the roots of one folder (a selection of thousands of
    // items in it) hold one descriptor between them, not one each.
    std::size_t add(const std::shared_ptr<UniqueFd>& folder, const std::string& name, const Path& shownAs,
                    const std::shared_ptr<FileSystem>& fileSystem, const CancellationToken& cancellation,
                    Options options);

    // The open folder a root's name is relative to: AT_FDCWD for a root added by its path.
    int rootFolder(std::size_t root) const;
    // The number of the mount that held a root when it was scanned (FileSystem::mountOf); 0 when
    // unknown.
    std::uint64_t rootMount(std::size_t root) const;

    const ScannedItem& operator[](std::size_t index) const { return items_[index]; }
    std::size_t size() const { return items_.size(); }
    bool cancelled() const { return cancelled_; }

    // The path of an item: its root's path joined with the names below it (for messages and
    // reports; it may be longer than the system accepts in a call).
    Path pathOf(std::size_t index) const;
    // The path of an item below its root ("" for a root itself).
    std::string relativePath(std::size_t index) const;
    // The root an item belongs to.
    std::size_t rootOf(std::size_t index) const;
    // The indices from the root down to `index`, both included.
    std::vector<std::size_t> chainOf(std::size_t index) const;

    // Totals for progress, over every root added.
    std::int64_t files() const { return files_; }      // items that are not folders
    std::int64_t folders() const { return folders_; }  // folders, roots included
    std::int64_t bytes() const { return bytes_; }      // sizes of regular files
    std::int64_t failures() const { return failures_; }  // items listed with an error

private:
    // A root added relative to an open folder.
    struct Based {
        std::shared_ptr<UniqueFd> folder;
        Path shownAs;
    };

    std::size_t push(std::string name, std::size_t parent, const struct statx& status, int error);
    std::size_t addRoot(int folderFd, const std::string& name, const Path& shownAs,
                        const std::shared_ptr<FileSystem>& fileSystem, const CancellationToken& cancellation,
                        Options options);

    // Items in blocks that never move: a growing list is never copied, so a scan of a large tree
    // writes its memory once (fresh memory is what a scan costs beyond the system calls). An item
    // is made only when it is added: a block made whole at once wrote all of its 2,048 items, a
    // third of a megabyte, even for the one file of a small copy.
    class Items {
    public:
        Items() = default;
        Items(Items&& other) noexcept : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}
        Items& operator=(Items&& other) noexcept {
            if (this != &other) {
                clear();
                blocks_ = std::move(other.blocks_);
                size_ = std::exchange(other.size_, 0);
            }
            return *this;
        }
        ~Items() { clear(); }

        std::size_t size() const { return size_; }
        ScannedItem& operator[](std::size_t i) { return blocks_[i / kBlock].get()[i % kBlock]; }
        const ScannedItem& operator[](std::size_t i) const { return blocks_[i / kBlock].get()[i % kBlock]; }
        ScannedItem& emplace_back() {
            if (size_ % kBlock == 0) {
                std::unique_ptr<ScannedItem, Unmade> block(
                    static_cast<ScannedItem*>(::operator new(kBlock * sizeof(ScannedItem))));
                blocks_.push_back(std::move(block));
            }
            ScannedItem* item = ::new (static_cast<void*>(blocks_.back().get() + size_ % kBlock)) ScannedItem();
            ++size_;
            return *item;
        }

    private:
        struct Unmade {
            void operator()(ScannedItem* block) const { ::operator delete(block); }
        };
        void clear() {
            for (std::size_t i = size_; i-- > 0;) (*this)[i].~ScannedItem();
            size_ = 0;
            blocks_.clear();
        }

        static constexpr std::size_t kBlock = 2048;
        std::vector<std::unique_ptr<ScannedItem, Unmade>> blocks_;
        std::size_t size_ = 0;
    };

    Items items_;
    std::map<std::size_t, Based> based_;  // by root index
    std::map<std::size_t, std::uint64_t> mounts_;  // by root index
    std::int64_t files_ = 0;
    std::int64_t folders_ = 0;
    std::int64_t bytes_ = 0;
    std::int64_t failures_ = 0;
    bool cancelled_ = false;
};

inline bool ScannedItem::isRoot() const { return parent == TreeScan::noParent; }

// The open folders on the way to the items of a scan, while those are handled in the scan's
// order: asked for the folder of an item, it keeps what the previous item's chain shares with
// this one, closes the rest and opens what is missing, each folder relative to the one above.
// How a folder is opened is the caller's: the source side opens with O_NOFOLLOW and checks the
// scanned identity, the target side opens what it made. Only the nearest folders of a deep chain
// stay open; the others are opened again from the closest open one when needed.
class FolderChain {
public:
    // Opens item `index` (a folder) below `parentFd` (for a root, the folder its name is relative
    // to: TreeScan::rootFolder). -1 with errno set
    // when it cannot.
    using Opener = std::function<int(int parentFd, std::size_t index)>;

    // With a `base`, chains start at that item instead of at a root: its opener is then asked for
    // `base` with AT_FDCWD and opens it wherever the caller keeps it (a copy's target).
    FolderChain(const TreeScan& scan, FileSystem& fileSystem, Opener open, std::size_t base = TreeScan::noParent);
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain();

    // The open folder of item `index`, itself a folder of the scan; -1 with errno set when it or
    // a folder above it cannot be opened. The descriptor stays the chain's.
    int folder(std::size_t index);
    // Closes every folder, so that the next call opens them again.
    void reset();

private:
    struct Link {
        std::size_t index;
        int fd;  // -1 while closed to spare descriptors
        std::uint64_t device;  // the identity of the folder opened, to know it again
        std::uint64_t inode;
    };
    bool attach(Link& link, int fd);
    void detach(Link& link);
    void pop();
    int reopen(std::size_t position);
    int firstParent(std::size_t first) const;
    void trim();

    const TreeScan& scan_;
    FileSystem& fs_;
    Opener open_;
    std::size_t base_;
    std::vector<Link> links_;
    std::size_t openCount_ = 0;
};

}  // namespace varomel
