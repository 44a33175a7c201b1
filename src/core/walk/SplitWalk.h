#pragma once

#include "core/model/FileIdentity.h"
#include "core/model/Path.h"
#include "core/platform/FileSystem.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varomel {

// A walk of a folder tree whose folders are listed and visited on several threads at once, each
// folder whole on one thread, and whose results are handed back on the calling thread in the
// order of a TreeWalk on one thread: the entries of a folder, then the trees of the folders it
// entered, in the order met. Links below the root are never followed; a folder that holds itself
// through a mount is entered once along a chain.
//
// The visitor's work on each entry (matching a name, reading a status) is what is spread: it
// runs on whichever thread lists the folder, into a part that the calling thread merges later. A
// folder's entries may come in several parts (a large folder's first entries are merged while the
// rest are read). How far the threads run ahead of the merge is bounded, in entries and folders,
// so a tree of any size costs the same memory.
//
// Threads are used only through a file system that shares its calls with helpers
// (FileSystem::sharesCallsWithHelpers) and never on NFS, SMB, FUSE and other volumes served over
// a network, told by the root's file-system type: one walker there, on the calling thread, as a
// TreeWalk.
class SplitWalk {
public:
    struct Entry {
        int folderFd;         // the open folder that holds the entry
        const char* name;
        unsigned char type;   // DT_*; DT_UNKNOWN when the file system does not say
    };
    // Consecutive entries of one folder, visited on one thread and then merged on the calling one.
    class Part {
    public:
        virtual ~Part() = default;
        // Each entry in listing order; true to walk into it (meant for folders).
        virtual bool visit(const Entry& entry) = 0;

        // Set by the merge: the folders this part entered (counted from 0 in the order visit
        // entered them) that are not walked after all, such as one already met elsewhere through
        // a mount. Not heeded inside a tree walked whole by another thread (far down a chain, or
        // short of descriptors), where the thread itself decides.
        std::vector<std::size_t> refused;
        // Which of the walk's roots the folder is below (their index, in the order given).
        std::size_t root = 0;
    };
    // Makes the part for entries of the folder at `folderPath` (as TreeWalk::folderPath gives
    // it). `thread` is 0 on the calling thread and 1… on the others, for scratch space of its own.
    using MakePart = std::function<std::unique_ptr<Part>(const std::shared_ptr<const std::string>& folderPath, unsigned thread)>;
    // A visited part, on the calling thread in the walk's order; false stops the walk.
    using Merge = std::function<bool(Part& part)>;
    // A folder that could not be opened or read (not one that vanished or turned into something
    // else meanwhile), on the calling thread at its place in the walk's order.
    using ErrorHandler = std::function<void(int code)>;

    // `followRootLink`: whether a root that is a symbolic link is walked as its target.
    SplitWalk(Path root, bool followRootLink, std::shared_ptr<FileSystem> fileSystem = FileSystem::system());
    // Several trees walked one after another as if each were walked alone (links not followed,
    // not even at a root), their folders spread over the same threads: what is found below
    // `roots[0]` is merged first, and so on.
    SplitWalk(std::vector<Path> roots, std::shared_ptr<FileSystem> fileSystem = FileSystem::system());
    SplitWalk(const SplitWalk&) = delete;
    SplitWalk& operator=(const SplitWalk&) = delete;
    ~SplitWalk();

    // Threads besides the calling one (see threads()); 0 walks on the calling thread only.
    void useThreads(unsigned threads) { threads_ = threads; }
    // The other threads stop early once this answers true (asked on their threads); the walk
    // then ends at the first part they left unvisited.
    void stopWhen(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }
    // The threads a walk may use besides the calling one on this machine.
    static unsigned threads();

    // Walks the tree. Returns false when the root (the only one) cannot be opened as a folder
    // (reported to onError unless it is missing or not a folder); true otherwise, also after a
    // merge stopped the walk or it was cancelled.
    bool run(const MakePart& makePart, const Merge& merge, const ErrorHandler& onError);

    // Whether the walk ended at a part that a thread left unvisited because it was cancelled.
    bool cancelled() const { return cancelledEnd_; }
    // While the error handler runs: the root below which the folder is that could not be read.
    std::size_t failedRoot() const { return failedRoot_; }

private:
    struct Unit;
    struct Shared;

    bool walkAlone(std::size_t index, const MakePart& makePart, bool& opened);

    std::vector<Path> roots_;
    bool followRootLink_;
    std::shared_ptr<FileSystem> fileSystem_;
    unsigned threads_ = 0;
    std::function<bool()> cancelled_ = [] { return false; };
    bool cancelledEnd_ = false;
    std::size_t failedRoot_ = 0;
    Merge merge_;
    ErrorHandler onError_;
};

}  // namespace varomel
