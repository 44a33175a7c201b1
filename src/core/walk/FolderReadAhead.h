#pragma once

#include "core/platform/FileSystem.h"
#include "core/platform/UniqueFd.h"
#include "core/walk/TreeWalk.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varomel {

// Folders of a walk read on other threads while the walk visits the ones before them: opened,
// listed and, when asked, each entry's status read. The walk still visits every folder itself,
// in its own order, and checks that a folder read ahead is the one it opens; so the order, the
// totals and the errors are those of a walk on one thread.
//
// Folders are read nearest first in the walk's order. What is read ahead and not yet taken is
// bounded in entries and in open folders, so a tree of any size costs the same memory, and a
// folder of a million entries is read ahead only in part: the walk reads the rest itself.
class FolderReadAhead {
public:
    struct Listed {
        std::uint32_t name;     // offset of the name in `names`
        unsigned char type;     // DT_*
        signed char mark = -1;  // the options' mark; -1 when not marked
        int statusError = 0;    // with statuses: why the status could not be read (0: read; -1: not read)
    };
    // A folder as a reader found it.
    struct Folder {
        UniqueFd fd;          // open while the walk may go on reading it (`partial`)
        int openError = 0;    // why it could not be opened; nothing else is set then
        std::uint64_t device = 0, inode = 0;
        std::int64_t changed[4] = {};  // mtime and ctime, seconds and nanoseconds, before listing
        std::string names;
        std::vector<Listed> entries;
        std::vector<ScannedStatus> statuses;  // one for each entry, when statuses are read
        bool partial = false;  // listed only so far: the rest is for the walk to read from `fd`
        int readError = 0;     // the listing failed after `entries`
    };
    struct Request;

    // `fileSystem` must be safe to call from several threads at once.
    FolderReadAhead(const TreeWalk::ReadAhead& options, FileSystem& fileSystem);
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;
    ~FolderReadAhead();  // stops the readers; what they read and nobody took is dropped

    // A descriptor of its own of the open folder `fd` for readers to open its folders from; null
    // when too many are held already (its folders are then not read ahead).
    std::shared_ptr<UniqueFd> share(int fd);
    // Asks for folder `name` of `parent` to be read. `order` places it in the walk: requests are
    // read in the lexicographic order of their `order`.
    std::shared_ptr<Request> request(std::shared_ptr<UniqueFd> parent, std::string name, std::vector<std::uint32_t> order);
    // What was read for a request, waiting while a reader is at it; null when no reader started it
    // (and none ever will).
    std::unique_ptr<Folder> take(const std::shared_ptr<Request>& request);
    // The request is not needed any more.
    void drop(const std::shared_ptr<Request>& request);

    // Whether a folder is on a volume whose reads go over a network or through a process of its
    // own (NFS, SMB, FUSE, …): several walkers there only multiply the load on a slow server.
    static bool onSharedVolume(int fd);

private:
    void work();
    void read(Request& request);
    void startReaders();
    // Under the lock: takes a request out of the queue.
    void forget(const Request& r);
    // Under the lock: whether readers may read more ahead.
    bool roomAhead() const;
    // Under the lock, which it lets go: a folder read ahead is taken or dropped.
    void release(const Folder& folder, std::unique_lock<std::mutex>& lock);

    const TreeWalk::ReadAhead options_;
    FileSystem& fs_;
    std::mutex mutex_;
    std::condition_variable wake_;   // readers: a request or room came, or stopping
    std::condition_variable ready_;  // the walk: a request was read
    std::map<std::vector<std::uint32_t>, std::shared_ptr<Request>> queue_;
    std::vector<std::thread> readers_;
    bool started_ = false;
    std::atomic<bool> stopping_ = false;
    std::size_t heldEntries_ = 0;  // read and not taken
    std::size_t heldFolders_ = 0;      // being read, or read and not taken: each holds a descriptor
    std::size_t sleeping_ = 0;         // readers waiting for work or room
    const Request* waiting_ = nullptr;  // the request the walk waits for
    // Descriptors handed out by share() and still open.
    std::shared_ptr<std::atomic<std::size_t>> shared_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace varomel
