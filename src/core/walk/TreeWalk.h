#pragma once

#include "core/model/FileIdentity.h"
#include "core/model/Path.h"
#include "core/platform/FileSystem.h"
#include "core/walk/TreeScan.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varomel {

// A depth-first walk of a folder tree that never recurses on the C++ stack and never follows
// symbolic links below the root. Each folder is read in one go and its entries are handed to the
// visitor; the folders the visitor asks to enter are walked after that, in the order met.
//
// Trees deeper than the descriptor limit or PATH_MAX are fine: folders are opened relative to
// their parent, and descriptors of folders far up the chain are closed and later reopened
// through "..", with their identity checked so that a folder moved meanwhile is never mistaken
// for the one that was left.
class TreeWalk {
public:
    struct Entry {
        int folderFd;         // the open folder that holds the entry (for fstatat)
        const char* name;
        unsigned char type;   // the listing's DT_* type; DT_UNKNOWN when the file system does not say
        std::size_t folderTag;  // the tag of the folder that holds the entry (the root's: rootTag)
        // The tag the visitor gives a folder it answers `enter` for; the folder's own entries
        // then carry it as their folderTag. A walker that builds a list of items uses its index.
        mutable std::size_t tag = 0;
        // With statuses read ahead: the entry's status (links not followed), or null with
        // `statusError` saying why it could not be read. Null with no error: the visitor reads it.
        const ScannedStatus* status = nullptr;
        int statusError = 0;
        // With a mark read ahead: what it answered for the name (0 or 1); -1: the visitor asks.
        signed char mark = -1;
    };
    // Other threads may read the folders the visitor enters while it visits those before them.
    // The visitor is still called on the walking thread, in the same order, with the same
    // entries and errors as without them.
    struct ReadAhead {
        unsigned readers = 0;   // threads besides the walking one; 0 reads on the walking thread only
        bool statuses = false;  // read each entry's status too (statx, links not followed)
        // Asked on the readers' threads for each name, when set: its answer is the entry's `mark`.
        std::function<bool(const char* name)> mark = {};
        // Readers stop early once this answers true (asked on their threads).
        std::function<bool()> cancelled = [] { return false; };
    };
    enum class Step { next, enter, stop };
    using Visitor = std::function<Step(const Entry&)>;
    // Called once for each folder that cannot be opened or read (not for one that has vanished
    // or turned into something else meanwhile).
    using ErrorHandler = std::function<void(int code)>;

    // `followRootLink`: whether a root that is a symbolic link is walked as its target. Every
    // folder is opened and read through `fileSystem`, so a test can make chosen folders fail.
    TreeWalk(Path root, bool followRootLink, std::shared_ptr<FileSystem> fileSystem = FileSystem::system(),
             std::size_t rootTag = 0);
    // A root named by an open folder and its name there, so that its path may be of any length:
    // `folderFd` must stay open while the walk runs; `shownAs` is the root's path in folderPath().
    TreeWalk(int folderFd, std::string name, Path shownAs, bool followRootLink,
             std::shared_ptr<FileSystem> fileSystem = FileSystem::system(), std::size_t rootTag = 0);
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;
    ~TreeWalk();

    // Lets readers read ahead (see ReadAhead). They are used only through the system's own file
    // system (a test's stand-in may depend on the order of its calls), and never on a volume whose
    // reads go over a network or through FUSE, told by the root's file-system type (statfs): one
    // walker at a time there, so a slow server gets no more load than before.
    void readAhead(ReadAhead options) { readAhead_ = std::move(options); }
    // The readers a walk may use on this machine: the usable cores but one, at most three.
    static unsigned readers();
    // The folders above a root given by an open folder, down to where a walk began: none of them
    // is entered again below the root (a folder that holds itself through a mount), and a root
    // that is one of them is not walked.
    void above(std::vector<FileIdentity> chain) { above_ = std::move(chain); }
    // Whether a folder that holds itself through a mount (a bind mount of a folder inside itself)
    // is reported to the error handler as ELOOP, as a file system loop, rather than passed over
    // in silence: for a walk whose caller must say what it left out.
    void reportLoops(bool on = true) { reportLoops_ = on; }

    // Walks the tree. Returns false when the root cannot be opened as a folder (reported to
    // onError unless it is missing or not a folder); true otherwise, also after the visitor
    // stopped the walk.
    bool run(const Visitor& visit, const ErrorHandler& onError);

    // The path of an entry of the folder being visited.
    std::string pathOf(const char* name) const { return folderPath_ + '/' + name; }
    // The folder being visited, without a final "/" (empty for "/").
    const std::string& folderPath() const { return folderPath_; }
    // While the error handler runs: the tag of the folder that could not be opened or read.
    std::size_t failedTag() const { return failedTag_; }

private:
    struct Frame;
    struct State;

    Path root_;               // as shown
    int rootFolderFd_;        // AT_FDCWD for a root given by its path
    std::string rootName_;    // in rootFolderFd_
    bool followRootLink_;
    std::shared_ptr<FileSystem> fileSystem_;
    std::size_t rootTag_;
    std::size_t failedTag_ = 0;
    std::string folderPath_;  // the folder being visited, without a final "/" (empty for "/")
    ReadAhead readAhead_;
    std::vector<FileIdentity> above_;
    bool reportLoops_ = false;
};

}  // namespace varomel
