// Folder size, breakdown, search, sync comparison and the tree scan read folders on several threads
// where they may. Each must answer exactly as the walk on one thread does: same totals, same items
// in the same order, same errors, same progress counts.

#include "core/operations/TransferEngine.h"
#include "core/tools/FileSearch.h"
#include "core/tools/FolderBreakdown.h"
#include "core/tools/FolderSize.h"
#include "core/tools/FolderSync.h"
#include "core/walk/TreeScan.h"
#include "core/walk/TreeWalk.h"
#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/Threads.h"
#include "support/WithoutReadingEverything.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

using namespace varomel;
using varomel::test::FaultyFileSystem;
using varomel::test::TempDir;
using varomel::test::WithoutReadingEverything;

namespace {

namespace fs = std::filesystem;

void many(const TempDir& dir, const std::string& folder, int files, const std::string& prefix = "f") {
    dir.mkdir(folder);
    for (int i = 0; i < files; ++i) dir.write(folder + "/" + prefix + std::to_string(i), std::string(i % 5, 'x'));
}

struct Tree {
    const char* what;
    std::function<void(const TempDir&)> make;
    bool unreadable = false;  // holds folders that cannot be read
};

// Every tree holds enough folders that readers get work ahead of the walk.
const std::vector<Tree>& trees() {
    static const std::vector<Tree> table = {
        {"links, hard links and a link that loops",
         [](const TempDir& d) {
             for (int i = 0; i < 40; ++i) many(d, "tree/d" + std::to_string(i) + "/sub", 12);
             ::symlink("d1", (d / "tree/d0/to-d1").c_str());
             ::symlink("..", (d / "tree/d2/sub/up").c_str());
             ::symlink("/nowhere", (d / "tree/dangling").c_str());
             for (int i = 0; i < 8; ++i)
                 ::link((d / "tree/d3/sub/f4").c_str(), (d / ("tree/d" + std::to_string(10 + i) + "/hard")).c_str());
             d.write("tree/pat-match", "p");
         }},
        {"a folder that cannot be read halfway down",
         [](const TempDir& d) {
             for (int i = 0; i < 30; ++i) many(d, "tree/a" + std::to_string(i), 10);
             many(d, "tree/a15/b/locked/c", 20);
             many(d, "tree/a15/b/after", 5, "pat");
             many(d, "tree/a20/locked", 3);
             ::chmod((d / "tree/a15/b/locked").c_str(), 0);
             ::chmod((d / "tree/a20/locked").c_str(), 0);
         },
         true},
        {"names that are not UTF-8",
         [](const TempDir& d) {
             for (int i = 0; i < 30; ++i) {
                 std::string folder = "tree/caf\xE9" + std::to_string(i) + "/\xFF\xFE";
                 many(d, folder, 8, "\x80pat\xC3");
             }
         }},
        {"one folder longer than is read ahead at once, beside small ones",
         [](const TempDir& d) {
             many(d, "tree/small0", 5);
             many(d, "tree/huge", 20000, "pat");
             for (int i = 1; i < 20; ++i) many(d, "tree/small" + std::to_string(i), 5);
         }},
        {"deeper than the folders a walk keeps open, wide at every level",
         [](const TempDir& d) {
             std::string path = "tree";
             for (int level = 0; level < 90; ++level) {
                 for (int k = 0; k < 3; ++k) many(d, path + "/s" + std::to_string(k), 2, "pat");
                 path += "/d";
             }
             d.write(path + "/bottom", "b");
         }},
    };
    return table;
}

struct Answers {
    std::optional<FolderSize::Result> size;
    std::vector<std::int64_t> sizeProgress;
    std::optional<FolderBreakdown::Report> breakdown;
    FileSearchSummary search;
    std::vector<std::string> found;
    std::vector<std::string> scanned;
    std::int64_t scanFailures = 0;
    FolderSync::CompareResult compared;

    bool operator==(const Answers& o) const {
        return size == o.size && sizeProgress == o.sizeProgress && breakdown == o.breakdown && search == o.search &&
               found == o.found && scanned == o.scanned && scanFailures == o.scanFailures &&
               compared.entries == o.compared.entries && compared.unreadable == o.compared.unreadable;
    }
};

// Walks read on several threads only through the system's own file system: through a stand-in,
// even one that changes nothing, they read on one thread.
Answers answers(const TempDir& dir, bool manyThreads) {
    std::shared_ptr<FileSystem> fileSystem = manyThreads ? FileSystem::system() : FaultyFileSystem::make();
    OperationContext context;
    context.fileSystem = fileSystem;
    Answers a;
    a.size = FolderSize::compute(dir / "tree", context);
    std::unordered_set<std::uint64_t> links, folders;
    FolderSize::Result running;
    struct stat root;
    ::lstat((dir / "tree").c_str(), &root);
    FolderSize::accumulate(dir / "tree", root.st_dev, links, folders, running, context,
                           [&](const FolderSize::Result& r) { a.sizeProgress.push_back(r.files + r.folders); });
    a.breakdown = FolderBreakdown::compute(dir / "tree", context, 0, [](const FolderBreakdown::Report&) {});
    FileSearchOptions options{"*PAT*", true, false, std::numeric_limits<std::int64_t>::max()};
    a.search = FileSearch::run(dir / "tree", options, context, [&](std::vector<FileItem> batch) {
        for (auto& item : batch) a.found.push_back(item.url().native() + " " + std::to_string(item.size.value_or(-1)));
    });
    TreeScan scan;
    scan.add(dir / "tree", fileSystem, *context.cancellation);
    for (std::size_t i = 0; i < scan.size(); ++i)
        a.scanned.push_back(scan.relativePath(i) + " " + std::to_string(scan[i].error) + " " +
                            std::to_string(scan[i].status.stx_size) + " " + std::to_string(scan[i].status.stx_mode));
    a.scanFailures = scan.failures();
    FolderSync::Options sync;
    sync.includeHidden = true;
    a.compared = FolderSync::compare(dir / "tree", dir / "other", sync, context);
    return a;
}

}  // namespace

TEST(ParallelWalk, AnswersAsTheWalkOnOneThreadDoes) {
    for (const Tree& tree : trees()) {
        SCOPED_TRACE(tree.what);
        TempDir dir;
        tree.make(dir);
        many(dir, "other/d1/sub", 6);  // a second side for the comparison, partly the same
        WithoutReadingEverything unprivileged;
        Answers one = answers(dir, false);
        Answers several = answers(dir, true);
        EXPECT_TRUE(one == several);
        EXPECT_EQ(one.size, several.size);
        EXPECT_EQ(one.search, several.search);
        EXPECT_EQ(one.scanned.size(), several.scanned.size());
        EXPECT_GT(one.size->files, 20);
        if (tree.unreadable) {
            EXPECT_GT(one.size->unreadable, 0);
            EXPECT_GT(one.search.unreadableFolders, 0);
            EXPECT_GT(one.scanFailures, 0);
        }
    }
}

// A folder met again through a mount on the same volume is measured and searched once, and one
// that holds itself through a mount is not walked round and round, however the walk is spread.
TEST(ParallelWalk, FoldersMetAgainThroughMounts) {
    TempDir dir;
    for (int i = 0; i < 30; ++i) many(dir, "tree/d" + std::to_string(i), 12, "pat");
    dir.mkdir("tree/d20/again");
    dir.mkdir("tree/d5/loop");
    many(dir, "other/d1/sub", 6);
    if (::mount((dir / "tree/d3").c_str(), (dir / "tree/d20/again").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this process may not mount";
    struct Unmount {
        std::vector<fs::path> at;
        ~Unmount() {
            for (auto& p : at) ::umount2(p.c_str(), MNT_DETACH);
        }
    } unmount{{dir / "tree/d20/again"}};
    ASSERT_EQ(::mount((dir / "tree").c_str(), (dir / "tree/d5/loop").c_str(), nullptr, MS_BIND, nullptr), 0);
    unmount.at.insert(unmount.at.begin(), dir / "tree/d5/loop");
    Answers one = answers(dir, false);
    Answers several = answers(dir, true);
    EXPECT_TRUE(one == several);
    EXPECT_EQ(one.size, several.size);
    EXPECT_EQ(one.sizeProgress, several.sizeProgress);
    ASSERT_TRUE(several.size.has_value());
    EXPECT_EQ(several.size->files, 30 * 12);
    EXPECT_EQ(one.search, several.search);
}

// Folders removed, renamed or given new items while the walk is in another: the walk reports
// each folder as it is when it gets there, whatever was read of it before.
TEST(ParallelWalk, FoldersThatChangeDuringTheWalk) {
    auto walkAndChange = [](unsigned readers) {
        TempDir dir;
        for (int i = 0; i < 12; ++i) many(dir, "tree/d" + std::to_string(i), 30);
        // An old date, so the change below gives the folder a new one even within one clock tick.
        struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (int i = 0; i < 12; ++i) ::utimes((dir / ("tree/d" + std::to_string(i))).c_str(), old);
        std::vector<std::string> seen;
        bool changed = false;
        TreeWalk walk(dir / "tree", false);
        walk.readAhead({readers, true});
        walk.run(
            [&](const TreeWalk::Entry& entry) {
                std::string path = walk.pathOf(entry.name);
                seen.push_back(path.substr(dir.path().native().size()));
                if (entry.folderTag == 1 && !changed) {
                    // The first folder entered: change the others, which readers may have read already.
                    changed = true;
                    for (int i = 0; i < 12; ++i) {
                        std::string d = "tree/d" + std::to_string(i);
                        if (walk.folderPath() == (dir / d).native()) continue;
                        if (i % 3 == 0) fs::remove_all(dir / d);
                        else if (i % 3 == 1) dir.write(d + "/new", "n");
                        else fs::rename(dir / d, dir / (d + "-renamed"));
                    }
                }
                entry.tag = 1;
                return entry.type == DT_DIR ? TreeWalk::Step::enter : TreeWalk::Step::next;
            },
            [](int) { ADD_FAILURE() << "no folder is unreadable here"; });
        return seen;
    };
    std::vector<std::string> one = walkAndChange(0);
    std::vector<std::string> several = walkAndChange(TreeWalk::readers() > 0 ? TreeWalk::readers() : 1);
    // The root's own listing was read before the change; which folder comes first is the listing's.
    EXPECT_EQ(one.size(), several.size());
    std::sort(one.begin(), one.end());
    std::sort(several.begin(), several.end());
    EXPECT_EQ(one, several);
}

// A search on several threads lists folders ahead of the results it hands out, so folders removed,
// renamed or given new items meanwhile may be found as they were or as they are. Either way each
// result is an item that was there, none comes twice, a folder that went is no error, and the
// counts add up, as with a search on one thread.
TEST(ParallelWalk, SearchWhileFoldersChange) {
    for (bool manyThreads : {false, true}) {
        SCOPED_TRACE(manyThreads ? "several threads" : "one thread");
        TempDir dir;
        for (int i = 0; i < 24; ++i) many(dir, "tree/d" + std::to_string(i), 40, "pat");
        std::unordered_set<std::string> before;
        for (auto& e : fs::recursive_directory_iterator(dir / "tree")) before.insert(e.path().native());
        OperationContext context;
        context.fileSystem = manyThreads ? FileSystem::system() : FaultyFileSystem::make();
        std::vector<std::string> found;
        std::unordered_set<std::string> added;
        FileSearchOptions options{"pat", true, false, std::numeric_limits<std::int64_t>::max()};
        auto summary = FileSearch::run(dir / "tree", options, context, [&](std::vector<FileItem> batch) {
            for (auto& item : batch) found.push_back(item.url().native());
            if (!added.empty()) return;
            for (int i = 12; i < 24; ++i) {
                std::string d = "tree/d" + std::to_string(i);
                if (i % 3 == 0) fs::remove_all(dir / d);
                else if (i % 3 == 1) fs::rename(dir / d, dir / (d + "-renamed"));
                else {
                    dir.write(d + "/pat-new", "n");
                    added.insert((dir / (d + "/pat-new")).native());
                }
            }
        });
        EXPECT_FALSE(added.empty());
        EXPECT_EQ(summary.unreadableFolders, 0);
        EXPECT_EQ(summary.matched, static_cast<std::int64_t>(found.size()));
        std::unordered_set<std::string> unique(found.begin(), found.end());
        EXPECT_EQ(unique.size(), found.size());
        for (const auto& path : found) {
            std::string original = path;
            if (auto at = original.find("-renamed"); at != std::string::npos) original.erase(at, 8);
            EXPECT_TRUE(before.count(original) || added.count(path)) << path;
        }
        for (int i = 0; i < 12; ++i)  // left alone: every item of these is found
            for (int f = 0; f < 40; ++f)
                EXPECT_TRUE(unique.count((dir / ("tree/d" + std::to_string(i) + "/pat" + std::to_string(f))).native()));
    }
}

// Cancel stops the readers with the walk: when an engine returns, none of its threads is left.
TEST(ParallelWalk, CancelStopsEveryThread) {
    TempDir dir;
    for (int i = 0; i < 60; ++i) many(dir, "tree/d" + std::to_string(i), 40, "pat");
    const int before = test::threadsOfThisProcess();

    OperationContext context;
    std::unordered_set<std::uint64_t> links, folders;
    FolderSize::Result running;
    struct stat root;
    ::lstat((dir / "tree").c_str(), &root);
    EXPECT_FALSE(FolderSize::accumulate(dir / "tree", root.st_dev, links, folders, running, context,
                                        [&](const FolderSize::Result&) { context.cancellation->cancel(); }));
    EXPECT_LT(running.files, 60 * 40);
    EXPECT_EQ(test::threadsOnceSettled(before), before);

    context.cancellation = std::make_shared<CancellationToken>();
    FileSearchOptions options{"*pat*", true, false, std::numeric_limits<std::int64_t>::max()};
    std::int64_t found = 0;
    auto summary = FileSearch::run(dir / "tree", options, context, [&](std::vector<FileItem> batch) {
        found += static_cast<std::int64_t>(batch.size());
        context.cancellation->cancel();
    });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_LT(summary.scanned, 60 * 41);
    EXPECT_EQ(test::threadsOnceSettled(before), before);

    CancellationToken token;
    TreeScan scan;
    TreeScan::Options scanOptions;
    scanOptions.enter = [&](std::size_t) {
        token.cancel();
        return true;
    };
    scan.add(dir / "tree", FileSystem::system(), token, scanOptions);
    EXPECT_TRUE(scan.cancelled());
    EXPECT_LT(scan.size(), std::size_t(60 * 41));
    EXPECT_EQ(test::threadsOnceSettled(before), before);
}

namespace {

// The system's calls, shared with readers as the system's are, with Cancel pressed at the Nth
// folder listing: the engine is then in its scan, with folders read ahead and more asked for.
class CancelWhileListing : public FaultyFileSystem {
public:
    CancelWhileListing(std::shared_ptr<CancellationToken> token, int nth) : token_(std::move(token)), nth_(nth) {
        shareCallsWithHelpers();
    }

protected:
    int fault(Call kind) override {
        if (kind == Call::readFolder && ++listings_ == nth_) token_->cancel();
        return FaultyFileSystem::fault(kind);
    }

private:
    std::shared_ptr<CancellationToken> token_;
    int nth_;
    std::atomic<int> listings_ = 0;
};

std::size_t filesUnder(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

}  // namespace

// Cancel while an engine scans a tree with readers ahead of its walk: the engine ends cancelled,
// every source is still there and no thread is left. The walk's folders still hold what they
// asked readers for when the readers go; under AddressSanitizer a reach into the readers' freed
// bookkeeping fails here.
TEST(ParallelWalk, CancelDuringTheScanOfEachEngine) {
    using Run = std::function<bool(const TempDir&, const OperationContext&)>;  // true: it says it was cancelled
    struct Case {
        const char* what;
        Run run;
        bool acrossVolumes = false;  // renames between folders refused, as between two volumes
    };
    const std::vector<Case> cases = {
        {"copy",
         [](const TempDir& d, const OperationContext& c) {
             TransferEngine copy({.action = TransferAction::copy, .sources = {d / "tree"}, .destination = d.mkdir("to")}, c);
             return copy.run().cancelled;
         }},
        {"move across volumes",
         [](const TempDir& d, const OperationContext& c) {
             TransferEngine move({.action = TransferAction::move, .sources = {d / "tree"}, .destination = d.mkdir("to")}, c);
             return move.run().cancelled;
         },
         true},
        {"zip creation",
         [](const TempDir& d, const OperationContext& c) {
             const bool cancelled = ZipWriter::compress({d / "tree"}, d / "tree.zip", c).cancelled;
             EXPECT_FALSE(fs::exists(d / "tree.zip"));
             return cancelled;
         }},
        {"extraction, its folder moved into place across volumes",
         [](const TempDir& d, const OperationContext& c) {
             EXPECT_TRUE(ZipWriter::compress({d / "tree"}, d / "tree.zip", {}).isCompleteSuccess());
             return ZipReader::extract(d / "tree.zip", d.mkdir("out"), c).cancelled;
         },
         true},
        {"sync comparison",
         [](const TempDir& d, const OperationContext& c) {
             const FolderSync::CompareResult compared = FolderSync::compare(d / "tree", d.mkdir("other"), {}, c);
             EXPECT_TRUE(compared.entries.empty());
             return compared.cancelled;
         }},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        TempDir dir;
        for (int i = 0; i < 30; ++i) many(dir, "tree/d" + std::to_string(i), 30);
        const int before = test::threadsOfThisProcess();
        OperationContext context;
        auto cancelling = std::make_shared<CancelWhileListing>(context.cancellation, 3);
        if (one.acrossVolumes) cancelling->refuseRenamingBetweenFolders();
        context.fileSystem = cancelling;
        EXPECT_TRUE(one.run(dir, context));
        EXPECT_EQ(filesUnder(dir / "tree"), 30u * 30u);
        EXPECT_EQ(test::threadsOnceSettled(before), before);
    }
}
