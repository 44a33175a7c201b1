#include "core/listing/DirectoryWatcher.h"

#include "support/TempDir.h"
#include "support/Threads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/mount.h>

using namespace varomel;
using varomel::test::TempDir;
using Event = DirectoryWatcher::Event;
namespace fs = std::filesystem;

namespace {

// Stands in for the UI thread's event loop: tasks queue up and run on the test's thread.
class TaskQueue : public std::enable_shared_from_this<TaskQueue> {
public:
    Executor executor() {
        return [self = shared_from_this()](std::function<void()> task) {
            {
                std::lock_guard lock(self->mutex_);
                self->tasks_.push_back(std::move(task));
            }
            self->ready_.notify_all();
        };
    }

    // Runs queued tasks until `done` holds; false if that takes longer than a generous guard.
    bool runUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
        return true;
    }

    // Whether a task is queued, waiting for one as long as the guard allows.
    bool waitForTask() {
        std::unique_lock lock(mutex_);
        return ready_.wait_for(lock, std::chrono::seconds(20), [this] { return !tasks_.empty(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

struct Log {
    std::vector<std::pair<std::string, Event>> calls;
    DirectoryWatcher::Handler handler(std::string who) {
        return [this, who](Event e) { calls.emplace_back(who, e); };
    }
    size_t count(const std::string& who) const {
        return std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == who; });
    }
    bool has(const std::string& who, Event e) const {
        return std::find(calls.begin(), calls.end(), std::make_pair(who, e)) != calls.end();
    }
};

}  // namespace

TEST(DirectoryWatcher, EntriesChangedAndFolderGone) {
    TempDir tmp;
    auto queue = std::make_shared<TaskQueue>();
    Log log;
    Path moved = tmp.mkdir("moved"), deleted = tmp.mkdir("deleted");
    auto movedWatcher = DirectoryWatcher::create(moved, queue->executor(), log.handler("moved"));
    auto deletedWatcher = DirectoryWatcher::create(deleted, queue->executor(), log.handler("deleted"));
    ASSERT_TRUE(movedWatcher && deletedWatcher);

    tmp.write("moved/new.txt", "x");
    ASSERT_TRUE(queue->runUntil([&] { return log.has("moved", Event::contentsChanged); }));
    fs::rename(moved / "new.txt", moved / "renamed.txt");
    fs::create_directory(moved / "sub");
    fs::remove(moved / "renamed.txt");
    ASSERT_TRUE(queue->runUntil([&] { return log.count("moved") >= 2; }));

    fs::rename(moved, tmp / "elsewhere");
    ASSERT_TRUE(queue->runUntil([&] { return log.has("moved", Event::directoryGone); }));

    tmp.write("deleted/a", "x");
    fs::remove_all(deleted);
    ASSERT_TRUE(queue->runUntil([&] { return log.has("deleted", Event::directoryGone); }));
    EXPECT_EQ(log.calls.back(), std::make_pair(std::string("deleted"), Event::directoryGone));
}

TEST(DirectoryWatcher, QuietForDeeperChangesOpenWritesAndAfterCancel) {
    TempDir tmp;
    auto queue = std::make_shared<TaskQueue>();
    Log log;
    Path watched = tmp.mkdir("watched"), marker = tmp.mkdir("marker");
    tmp.mkdir("watched/sub");
    Path child = tmp.write("watched/child.txt", "old");
    auto watcher = DirectoryWatcher::create(watched, queue->executor(), log.handler("watched"));
    auto markerWatcher = DirectoryWatcher::create(marker, queue->executor(), log.handler("marker"));
    ASSERT_TRUE(watcher && markerWatcher);

    // One inotify instance serves every watcher in order, so once the marker's event has run,
    // any event of the watched folder from before would have run too.
    int marks = 0;
    auto barrier = [&] {
        // A folder, not a file: a file written and closed would give a second, later event.
        fs::create_directory(marker / ("m" + std::to_string(++marks)));
        size_t seen = log.count("marker");
        ASSERT_TRUE(queue->runUntil([&] { return log.count("marker") > seen; }));
    };

    tmp.write("watched/sub/deeper.txt", "x");
    fs::remove(watched / "sub/deeper.txt");
    // A file that is being written says nothing until its writer closes it...
    std::ofstream writing(child, std::ios::app);
    writing << "appended" << std::flush;
    writing << "more" << std::flush;
    barrier();
    EXPECT_EQ(log.count("watched"), 0u);
    // ...and then once.
    writing.close();
    barrier();
    EXPECT_EQ(log.count("watched"), 1u);
    // A touch or a change of permissions shows in the row's date and attributes.
    fs::permissions(child, fs::perms::owner_read, fs::perm_options::replace);
    barrier();
    EXPECT_EQ(log.count("watched"), 2u);
    EXPECT_FALSE(log.has("watched", Event::directoryGone));

    watcher->cancel();
    watcher->cancel();
    tmp.write("watched/after-cancel.txt");
    fs::remove_all(watched);
    barrier();
    EXPECT_EQ(log.count("watched"), 2u);
}

TEST(DirectoryWatcher, NamesTheEntriesThatChanged) {
    TempDir tmp;
    auto queue = std::make_shared<TaskQueue>();
    Path folder = tmp.mkdir("folder");
    tmp.write("folder/old");
    std::set<std::string> named;
    int unnamed = 0;
    auto watcher = DirectoryWatcher::create(
        folder, queue->executor(), DirectoryWatcher::NamedHandler([&](Event, const std::vector<std::string>& names) {
            if (names.empty()) ++unnamed;
            named.insert(names.begin(), names.end());
        }));
    ASSERT_TRUE(watcher);

    tmp.write("folder/saved", "x");
    fs::rename(folder / "old", folder / "new");
    ASSERT_TRUE(queue->runUntil([&] { return named.count("saved") && named.count("old") && named.count("new"); }));
    EXPECT_EQ(unnamed, 0);
    // A change of the folder itself names no entry: the whole folder is to be read.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(queue->runUntil([&] { return unnamed == 1; }));
}

TEST(DirectoryWatcher, SharedFolderCancelAndRefusals) {
    TempDir tmp;
    auto queue = std::make_shared<TaskQueue>();
    Log log;
    Path folder = tmp.mkdir("folder");
    auto first = DirectoryWatcher::create(folder, queue->executor(), log.handler("first"));
    auto second = DirectoryWatcher::create(folder, queue->executor(), log.handler("second"));
    std::unique_ptr<DirectoryWatcher> selfCancelling;
    selfCancelling = DirectoryWatcher::create(folder, queue->executor(), [&](Event e) {
        log.calls.emplace_back("self", e);
        selfCancelling->cancel();
    });
    ASSERT_TRUE(first && second && selfCancelling);

    // Two panes on one folder share the kernel's watch; dropping one keeps the other informed.
    first.reset();
    tmp.write("folder/a");
    ASSERT_TRUE(queue->runUntil([&] { return log.count("second") == 1 && log.count("self") == 1; }));
    tmp.write("folder/b");
    ASSERT_TRUE(queue->runUntil([&] { return log.count("second") == 2; }));
    EXPECT_EQ(log.count("first"), 0u);
    EXPECT_EQ(log.count("self"), 1u);

    EXPECT_FALSE(DirectoryWatcher::create(tmp / "missing", queue->executor(), log.handler("x")));
    EXPECT_FALSE(DirectoryWatcher::create(tmp.write("file"), queue->executor(), log.handler("x")));
}

// A watcher let go while a change for it waits on its executor lets go of the executor: the
// delivery holds the watcher's state, and an executor that holds its queue (as this one does)
// would otherwise keep the queue, the delivery and the state alive for good.
TEST(DirectoryWatcher, AWatcherLetGoWithAChangeQueuedKeepsNothingAlive) {
    TempDir tmp;
    auto queue = std::make_shared<TaskQueue>();
    const std::weak_ptr<TaskQueue> kept = queue;
    Log log;
    auto watcher = DirectoryWatcher::create(tmp.mkdir("folder"), queue->executor(), log.handler("w"));
    ASSERT_TRUE(watcher);
    tmp.write("folder/a");
    ASSERT_TRUE(queue->waitForTask());
    watcher.reset();
    queue.reset();
    // The reader thread may still hold its own copy of the executor for a moment after queuing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!kept.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(kept.expired());
    EXPECT_TRUE(log.calls.empty());
}

// One reader serves every watched folder of the process: more folders add no thread, each folder
// hears of its own changes only, and one no longer watched falls silent while the rest go on.
TEST(DirectoryWatcher, ManyFoldersShareOneReaderAndEachHearsItsOwn) {
    TempDir tmp;
    auto queue = std::make_shared<TaskQueue>();
    Log log;
    std::vector<std::unique_ptr<DirectoryWatcher>> watchers;
    auto watch = [&](int i) {
        const std::string name = "f" + std::to_string(i);
        watchers.push_back(DirectoryWatcher::create(tmp.mkdir(name), queue->executor(), log.handler(name)));
        ASSERT_TRUE(watchers.back());
    };
    watch(0);
    const int threads = varomel::test::threadsOfThisProcess();
    for (int i = 1; i < 16; ++i) watch(i);
    EXPECT_LE(varomel::test::threadsOfThisProcess(), threads);

    // Folders, not files: a file written and closed may come as a second, later delivery.
    for (int i = 0; i < 16; ++i) fs::create_directory(tmp / ("f" + std::to_string(i)) / "a");
    ASSERT_TRUE(queue->runUntil([&] { return log.calls.size() >= 16; }));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(log.count("f" + std::to_string(i)), 1u) << i;

    // The odd ones are let go; the last folder written to is watched still, and the reader
    // delivers in order, so once it has heard, every earlier change has been delivered.
    for (int i = 1; i < 16; i += 2) watchers[static_cast<size_t>(i)].reset();
    for (int i = 0; i < 16; ++i) fs::create_directory(tmp / ("f" + std::to_string(i)) / "b");
    ASSERT_TRUE(queue->runUntil([&] { return log.count("f14") == 2; }));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(log.count("f" + std::to_string(i)), i % 2 ? 1u : 2u) << i;
}

TEST(DirectoryWatcher, UnmountedVolumeIsGone) {
    TempDir tmp;
    Path mountPoint = tmp.mkdir("volume");
    if (::mount("varomel-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a scratch volume here: " << std::strerror(errno);
    struct Detach {
        Path at;
        ~Detach() { ::umount2(at.c_str(), MNT_DETACH); }  // when the test stops before its own unmount
    } detach{mountPoint};
    fs::create_directory(mountPoint / "inside");
    auto queue = std::make_shared<TaskQueue>();
    Log log;
    auto watcher = DirectoryWatcher::create(mountPoint / "inside", queue->executor(), log.handler("inside"));
    ASSERT_TRUE(watcher);
    ASSERT_EQ(::umount(mountPoint.c_str()), 0) << std::strerror(errno);
    ASSERT_TRUE(queue->runUntil([&] { return log.has("inside", Event::directoryGone); }));
}
