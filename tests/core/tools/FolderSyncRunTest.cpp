#include "SyncFixture.h"

#include "core/model/FileOperationError.h"
#include "core/operations/FileUndo.h"
#include "core/paths/PathTools.h"
#include "support/ChildProcess.h"
#include "support/EngineSupport.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/SwapScene.h"
#include "support/TreeFixture.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/xattr.h>

using namespace varomel;
using namespace varomel::FolderSync;
using varomel::test::baseTime;
using varomel::test::describe;
using varomel::test::SyncTrees;
using Lines = std::vector<std::string>;

namespace {

// Trees to sync with a Trash of their own: trashed items are moved into "trash" beside the roots.
class RunTrees : public SyncTrees {
public:
    RunTrees() { dir.mkdir("trash"); }

    TrashFunction mover() {
        // Named as the Trash names it: by the name it is recorded by, when it stands under another.
        return [this](const ItemToTrash& item) -> std::optional<Path> {
            const std::string name = item.recordedName.empty() ? item.item.filename().native() : item.recordedName;
            Path to = dir / "trash" / (std::to_string(++trashed) + "-" + name);
            std::filesystem::rename(item.item, to);
            return to;
        };
    }

    // The context of every run: this Trash, this progress, the given Cancel and file system.
    OperationContext context(std::shared_ptr<CancellationToken> token = nullptr,
                             std::shared_ptr<FileSystem> fileSystem = nullptr) {
        OperationContext c;
        if (token) c.cancellation = std::move(token);
        if (fileSystem) c.fileSystem = std::move(fileSystem);
        c.progress = progress;
        c.trash = mover();
        return c;
    }

    OperationReport run(const std::vector<Entry>& entries, std::shared_ptr<CancellationToken> token = nullptr) {
        return FolderSync::run(entries, left(), right(), context(std::move(token)));
    }

    std::string read(const std::string& rel) const {
        std::ifstream in(dir / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const { return PathTools::itemExists(dir / rel); }

    std::shared_ptr<OperationProgressTracker> progress = std::make_shared<OperationProgressTracker>();
    int trashed = 0;
};

const FileOperationError* fileError(const ItemFailure& f) { return f.errorAs<FileOperationError>(); }

template <typename Case>
bool failedWith(const OperationReport& r, const Path& url) {
    return r.failures.size() == 1 && r.failures[0].url == url && fileError(r.failures[0]) &&
           std::holds_alternative<Case>(fileError(r.failures[0])->value());
}

}  // namespace

// After a run, comparing again finds nothing left to do, in every direction.
TEST(Run, CompareRunCompareLeavesNothingToDo) {
    for (auto direction : allDirections) {
        for (bool trashOrphans : {false, true}) {
            RunTrees t;
            t.file("L/same.txt", "same");
            t.file("R/same.txt", "same");
            t.file("L/newer-left.txt", "left wins", baseTime + 100);
            t.file("R/newer-left.txt", "old", baseTime);
            t.file("L/newer-right.txt", "old", baseTime);
            t.file("R/newer-right.txt", "right wins", baseTime + 100);
            t.file("L/only-left/a/b.txt", "b");
            t.file("L/only-left/c.txt", "c");
            t.file("R/only-right/d/e.txt", "e");
            t.file("R/only-right.txt", "r");
            t.file("L/both/inner-left.txt", "il");
            t.file("R/both/inner-right.txt", "ir");
            t.file("L/.hidden", "h");
            t.file("L/build.tmp", "t");
            std::filesystem::create_symlink("same.txt", t.left() / "link");

            Options o;
            o.direction = direction;
            o.trashOrphans = trashOrphans;
            o.exclude = "*.tmp";
            auto first = t.compare(o);
            ASSERT_FALSE(first.entries.empty());
            auto report = t.run(first.entries);
            const std::string what = std::string(toRaw(direction)) + (trashOrphans ? " trashing" : "");
            EXPECT_TRUE(report.failures.empty()) << what << ": " << report.failures[0].message();
            EXPECT_FALSE(report.cancelled || report.abortReason);
            EXPECT_EQ(describe(t.compare(o)), Lines{}) << what;

            // Hidden and excluded items were never part of the plan.
            EXPECT_FALSE(t.exists("R/.hidden")) << what;
            EXPECT_FALSE(t.exists("R/build.tmp")) << what;
            EXPECT_TRUE(t.exists("L/.hidden") && t.exists("L/build.tmp")) << what;
            if (direction != Direction::rightToLeft) {
                EXPECT_EQ(t.read("R/newer-left.txt"), "left wins") << what;
                EXPECT_EQ(t.read("R/only-left/a/b.txt"), "b") << what;
                EXPECT_EQ(std::filesystem::read_symlink(t.right() / "link"), "same.txt") << what;
            }
            if (direction == Direction::leftToRight) {
                EXPECT_EQ(t.exists("R/only-right/d/e.txt"), !trashOrphans) << what;
            }

            auto progress = t.progress->snapshot();
            EXPECT_EQ(progress.phase, OperationProgress::Phase::finished);
            EXPECT_EQ(progress.completedItems, progress.totalItems.value_or(-1));
            EXPECT_FALSE(progress.currentPath);
        }
    }
}

TEST(Run, UndoChangesRecordEveryChange) {
    RunTrees t;
    t.file("L/new/file.txt", "n");
    t.file("L/upd.txt", "new text", baseTime + 100);
    t.file("R/upd.txt", "old", baseTime);
    t.file("R/orphan.txt", "o");
    Options o;
    o.trashOrphans = true;
    auto report = t.run(t.compare(o).entries);
    ASSERT_TRUE(report.failures.empty());
    std::vector<std::string> kinds;
    for (const auto& change : report.undoChanges) {
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, UndoChange::Created>) kinds.push_back("created " + c.url.lexically_relative(t.dir.path()).native());
                else if constexpr (std::is_same_v<T, UndoChange::Trashed>) kinds.push_back("trashed " + c.original.lexically_relative(t.dir.path()).native() + " -> " + c.inTrash.lexically_relative(t.dir.path()).native());
                else kinds.push_back("moved");
            },
            change.value);
    }
    // The folder first, then the copies (the update's old file went to the Trash through the
    // engine), then the orphan.
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(kinds.front(), "created R/new");
    EXPECT_EQ(kinds.back(), "trashed R/orphan.txt -> trash/2-orphan.txt");
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "created R/new/file.txt"), kinds.end());
    EXPECT_TRUE(t.exists("trash/1-upd.txt"));
    EXPECT_EQ(t.read("trash/1-upd.txt"), "old");
}

// Whatever changed since the comparison is left alone and reported.
TEST(Run, ItemsChangedSinceTheComparisonAreRefused) {
    struct Case {
        const char* what;
        std::function<void(RunTrees&)> before;  // before the comparison
        std::function<void(RunTrees&)> after;   // between comparison and run
        Options options;
        std::string failed;  // relative to the test folder
        std::function<void(RunTrees&)> check;
    };
    Options rightToLeft;
    rightToLeft.direction = Direction::rightToLeft;
    Options trashing;
    trashing.trashOrphans = true;
    const Case cases[] = {
        {"a file appeared where an add was planned",
         [](RunTrees& t) { t.file("L/a.txt", "from left"); },
         [](RunTrees& t) { t.file("R/a.txt", "appeared"); }, Options{}, "R/a.txt",
         [](RunTrees& t) { EXPECT_EQ(t.read("R/a.txt"), "appeared"); }},
        {"the target of an update was saved again, same size",
         [](RunTrees& t) { t.file("L/u.txt", "aaa", baseTime); t.file("R/u.txt", "bbb", baseTime + 100); },
         [](RunTrees& t) { t.file("L/u.txt", "ccc", baseTime + 5); }, rightToLeft, "L/u.txt",
         [](RunTrees& t) { EXPECT_EQ(t.read("L/u.txt"), "ccc"); }},
        {"the source of an add changed",
         [](RunTrees& t) { t.file("L/s.txt", "one"); },
         [](RunTrees& t) { t.file("L/s.txt", "longer now"); }, Options{}, "L/s.txt",
         [](RunTrees& t) { EXPECT_FALSE(t.exists("R/s.txt")); }},
        {"the source of an add vanished",
         [](RunTrees& t) { t.file("L/gone.txt"); },
         [](RunTrees& t) { std::filesystem::remove(t.dir / "L/gone.txt"); }, Options{}, "L/gone.txt",
         [](RunTrees& t) { EXPECT_FALSE(t.exists("R/gone.txt")); }},
        {"an orphan was edited",
         [](RunTrees& t) { t.file("R/o.txt", "orphan"); },
         [](RunTrees& t) { t.file("R/o.txt", "edited", baseTime + 1); }, trashing, "R/o.txt",
         [](RunTrees& t) { EXPECT_EQ(t.read("R/o.txt"), "edited"); }},
        {"an orphan became a folder",
         [](RunTrees& t) { t.file("R/o", "orphan"); },
         [](RunTrees& t) { std::filesystem::remove(t.dir / "R/o"); t.folder("R/o"); }, trashing, "R/o",
         [](RunTrees& t) { EXPECT_TRUE(t.exists("R/o")); }},
    };
    for (const auto& c : cases) {
        RunTrees t;
        c.before(t);
        auto entries = t.compare(c.options).entries;
        ASSERT_EQ(entries.size(), 1u) << c.what;
        c.after(t);
        auto report = t.run(entries);
        EXPECT_TRUE(failedWith<FileOperationError::ChangedSinceComparison>(report, t.dir / c.failed)) << c.what;
        EXPECT_TRUE(report.completed.empty() && report.undoChanges.empty()) << c.what;
        c.check(t);
        EXPECT_EQ(t.trashed, 0) << c.what;
    }
}

TEST(Run, FoldersAlreadyThereAndParentsLeftOut) {
    RunTrees t;
    t.file("L/dir/in.txt", "in");
    t.file("L/skipped/file.txt");
    auto entries = t.compare(Options{}).entries;
    ASSERT_EQ(describe(t.compare(Options{})), (Lines{"dir add>right L-", "dir/in.txt add>right L-",
                                                      "skipped add>right L-", "skipped/file.txt add>right L-"}));
    t.folder("R/dir");  // made meanwhile: the add counts as done and the contents go in
    entries.erase(entries.begin() + 2);  // the user unticked "skipped"
    auto report = t.run(entries);
    EXPECT_EQ(t.read("R/dir/in.txt"), "in");
    ASSERT_TRUE(failedWith<FileOperationError::DestinationNotFolder>(report, t.right() / "skipped/file.txt"));
    EXPECT_EQ(std::get<FileOperationError::DestinationNotFolder>(fileError(report.failures[0])->value()).path,
              t.right() / "skipped");
    ASSERT_EQ(report.completed.size(), 2u);
    EXPECT_EQ(report.completed[0].destination, t.right() / "dir");
    ASSERT_EQ(report.undoChanges.size(), 1u);  // only the copy: the folder was not made by the run
}

// Folders that became links (to folders outside the roots) between comparison and run: a
// planned folder, a folder already on the target, and a folder on the source side. Nothing is
// followed, nothing is written outside, and each entry below fails on its own.
TEST(Run, FoldersThatBecameLinksAreNeverFollowed) {
    struct Case {
        const char* what;
        std::function<void(RunTrees&)> before, after;
        std::vector<std::string> failed;  // relative to the test folder, in order
    };
    const auto replaceByLink = [](RunTrees& t, const std::string& rel) {
        std::filesystem::remove_all(t.dir / rel);
        std::filesystem::create_directory_symlink("../elsewhere", t.dir / rel);
    };
    const Case cases[] = {
        {"a planned folder", [](RunTrees& t) { t.file("L/F/x", "x"); },
         [&](RunTrees& t) { std::filesystem::create_directory_symlink("../elsewhere", t.right() / "F"); },
         {"R/F", "R/F/x"}},
        {"a folder already on the target",
         [](RunTrees& t) {
             t.file("L/F/x", "x");
             t.folder("R/F");
         },
         [&](RunTrees& t) { replaceByLink(t, "R/F"); }, {"R/F/x"}},
        {"a folder on the source side",
         [](RunTrees& t) {
             t.file("L/F/x", "x");
             t.folder("R/F");
         },
         [&](RunTrees& t) {
             t.file("elsewhere/x", "y");  // the same size and time: only the way to it differs
             replaceByLink(t, "L/F");
         },
         {"L/F/x"}},
    };
    for (const auto& c : cases) {
        RunTrees t;
        t.folder("elsewhere");
        c.before(t);
        auto entries = t.compare(Options{}).entries;
        c.after(t);
        const auto outside = test::namesIn(t.dir / "elsewhere");
        auto report = t.run(entries);
        std::vector<Path> failed;
        for (const auto& f : report.failures) failed.push_back(f.url);
        std::vector<Path> expected;
        for (const auto& rel : c.failed) expected.push_back(t.dir / rel);
        EXPECT_EQ(failed, expected) << c.what;
        EXPECT_EQ(test::namesIn(t.dir / "elsewhere"), outside) << c.what;
        EXPECT_TRUE(report.completed.empty()) << c.what;
        EXPECT_FALSE(t.exists("R/F/x") && t.read("R/F/x") == "y") << c.what;
        for (const auto& f : report.failures) {
            auto* e = fileError(f);
            ASSERT_TRUE(e) << c.what;
            EXPECT_TRUE(std::holds_alternative<FileOperationError::DestinationNotFolder>(e->value()) ||
                        std::holds_alternative<FileOperationError::ChangedSinceComparison>(e->value()))
                << c.what << ": " << f.message();
        }
    }
}

// A tree deeper than a path can reach (300 levels, about 6,300 bytes of path, names that are not
// UTF-8) is synced whole, and comparing again finds nothing left to do.
TEST(Run, ATreeDeeperThanPathMaxIsSyncedWhole) {
    RunTrees t;
    test::makeDeepTree(t.left() / "deep", 300);
    Options options;
    options.skipEmptyFolders = false;  // the deepest folder is empty
    auto compared = t.compare(options);
    ASSERT_FALSE(compared.refusal);
    auto report = t.run(compared.entries);
    EXPECT_TRUE(report.isCompleteSuccess()) << (report.failures.empty() ? "" : report.failures[0].message());
    const auto synced = test::treeOf(t.right());
    EXPECT_EQ(synced, test::treeOf(t.left()));
    EXPECT_GT(synced.rbegin()->first.size(), 6000u);
    EXPECT_TRUE(t.compare(options).entries.empty());
}

// One big file: its bytes show in the run's own progress while the engine copies it, and Cancel
// stops the copy midway, leaving no partial copy behind.
TEST(Run, BytesOfABigFileShowInTheRunsProgressAndCancelStopsItMidway) {
    // On /dev/shm where there is one, so that the sparse file surely keeps its holes.
    test::TempDir dir;
    test::OtherVolumeDir other(dir.path());
    const Path base = other.path() ? *other.path() : dir.path();
    const Path left = base / "L", right = base / "R";
    std::filesystem::create_directory(left);
    std::filesystem::create_directory(right);
    constexpr std::int64_t gib = std::int64_t(1) << 30, step = std::int64_t(128) << 20;
    ASSERT_TRUE(test::writeSparseFile(left / "big", gib, step));

    OperationContext context;
    std::vector<std::int64_t> seen;  // the run's bytes as each chunk begins
    // Each piece of data is one chunk; the fifth starts half way.
    context.fileSystem = std::make_shared<test::ChunkedFileSystem>([&](int chunk) {
        seen.push_back(context.progress->snapshot().completedBytes);
        if (chunk >= 5) context.cancellation->cancel();
        return 0;
    });
    auto entries = FolderSync::compare(left, right, Options{}, context).entries;
    ASSERT_EQ(describe(FolderSync::compare(left, right, Options{}, context)), Lines{"big add>right L-"});
    auto report = FolderSync::run(entries, left, right, context);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(report.completed.empty() && report.undoChanges.empty());
    EXPECT_TRUE(test::namesIn(right).empty());
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_GT(seen[4], 3 * step);  // past the fourth piece of data
    EXPECT_LT(seen[4], 4 * step);
    EXPECT_LT(seen.back(), gib);
    EXPECT_EQ(context.progress->snapshot().totalBytes, gib);
}

TEST(Run, FolderPlannedForTheTrashGoesOnlyWhenEmpty) {
    RunTrees t;
    t.file("R/orphan/a.txt");
    t.file("R/orphan/sub/b.txt");
    t.file("R/orphan/.hidden");
    Options o;
    o.trashOrphans = true;
    auto report = t.run(t.compare(o).entries);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(report.skipped, std::vector<Path>{t.right() / "orphan"});
    EXPECT_FALSE(t.exists("R/orphan/a.txt") || t.exists("R/orphan/sub"));
    EXPECT_TRUE(t.exists("R/orphan/.hidden"));
}

TEST(Run, NothingToDoCancelledOrShortOfSpace) {
    RunTrees t;
    t.file("L/a.txt", "a");
    t.file("L/f/b.txt", "b");
    const Snapshot huge{Snapshot::Kind::file, std::int64_t(1) << 60, Date{}};

    auto report = t.run({{"x", ActionCase::Conflict{"why"}, huge, huge}});
    EXPECT_TRUE(report.completed.empty() && report.failures.empty() && !report.abortReason);
    EXPECT_EQ(t.progress->snapshot().totalItems, 0);
    EXPECT_EQ(t.progress->snapshot().phase, OperationProgress::Phase::finished);

    auto entries = t.compare(Options{}).entries;
    auto token = std::make_shared<CancellationToken>();
    token->cancel();
    report = t.run(entries, token);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(report.completed.empty() && report.failures.empty());
    EXPECT_EQ(t.progress->snapshot().completedItems, 0);

    // A copy bigger than the volume stops the run before the folder is made.
    entries.push_back({"big", ActionCase::Add{Side::right}, huge, std::nullopt});
    report = t.run(entries);
    ASSERT_TRUE(report.abortReason);
    EXPECT_NE(report.abortReason->find("Not enough free space"), std::string::npos);
    EXPECT_TRUE(report.completed.empty() && report.failures.empty() && report.undoChanges.empty());
    EXPECT_FALSE(t.exists("R/f"));

    // On one volume the needs of both sides add up.
    const auto available = PathTools::availableCapacity(t.left());
    ASSERT_TRUE(available);
    const Snapshot most{Snapshot::Kind::file, *available / 10 * 6, Date{}};
    report = t.run({{"to-right", ActionCase::Add{Side::right}, most, std::nullopt},
                    {"to-left", ActionCase::Update{Side::left}, most, most}});
    EXPECT_TRUE(report.abortReason);
}

namespace {

// Every item under a folder with its kind, bytes (or link target) and modification time.
std::map<std::string, std::string> state(const Path& root) {
    std::map<std::string, std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const Path p = it->path();
        auto s = snapshot(p);
        // A folder's own time changes whenever something enters or leaves it; only its presence counts.
        if (s->kind == Snapshot::Kind::folder) {
            out[p.lexically_relative(root).native()] = "folder";
            continue;
        }
        std::string what = std::to_string(int(s->kind)) + " " + std::to_string(s->modified.time_since_epoch().count());
        if (s->kind == Snapshot::Kind::file) {
            std::ifstream in(p, std::ios::binary);
            what += " " + std::string(std::istreambuf_iterator<char>(in), {});
        } else if (s->kind == Snapshot::Kind::link) {
            what += " " + std::filesystem::read_symlink(p).native();
        }
        out[p.lexically_relative(root).native()] = what;
    }
    return out;
}

// Points the desktop Trash at the test's own folder for as long as it lives.
struct OwnTrash : test::EnvironmentGuard {
    explicit OwnTrash(const Path& dataHome) : EnvironmentGuard("XDG_DATA_HOME", dataHome) {}
};

}  // namespace

// Undoing the run's changes gives back both trees exactly as they were.
TEST(Run, UndoOfTheRunRestoresBothTrees) {
    for (auto direction : {Direction::leftToRight, Direction::bothWays}) {
        RunTrees t;
        OwnTrash trash(t.folder("data"));
        t.file("L/upd.txt", "new text", baseTime + 100);
        t.file("R/upd.txt", "old", baseTime);
        t.file("L/new/deep/file.txt", "n");
        t.file("R/orphan/o.txt", "o");
        t.file("R/right-only.txt", "r");
        std::filesystem::create_symlink("upd.txt", t.left() / "link");
        const auto left = state(t.left()), right = state(t.right());

        Options o;
        o.direction = direction;
        o.trashOrphans = true;
        OperationContext context;
        context.progress = t.progress;
        auto report = FolderSync::run(t.compare(o).entries, t.left(), t.right(), context);
        ASSERT_TRUE(report.failures.empty()) << report.failures[0].message();
        ASSERT_NE(state(t.right()), right);

        auto outcome = FileUndo::revert(UndoRecord{"Sync Folders", report.undoChanges}, OperationContext{});
        EXPECT_TRUE(outcome.isComplete()) << outcome.problems[0].message();
        EXPECT_EQ(state(t.left()), left) << toRaw(direction);
        EXPECT_EQ(state(t.right()), right) << toRaw(direction);
    }
}

// A copy that the engine itself refuses for lack of room still shows in the report, and the run
// stops as it would for a full volume.
TEST(Run, CopyRefusedByTheEngineForRoomIsAFailureAndStopsTheRun) {
    RunTrees t;
    char other[] = "/dev/shm/varomel-sync-XXXXXX";
    if (!::mkdtemp(other)) GTEST_SKIP() << "no second volume at /dev/shm to copy to";
    struct Remove {
        Path p;
        ~Remove() { std::filesystem::remove_all(p); }
    } remove{other};
    const auto room = PathTools::availableCapacity(other);
    if (!room) GTEST_SKIP() << "the room on /dev/shm cannot be asked";
    const std::int64_t gib = std::int64_t(1) << 30;

    // The run is told of plenty of room through the seam; the engine, asked after it, sees the
    // real volume.
    struct RoomOnce : test::FaultyFileSystem {
        std::optional<std::int64_t> room;
        bool told = false;
        std::optional<std::int64_t> availableCapacity(const Path& onVolume) override {
            if (!std::exchange(told, true)) return room;
            return FileSystem::availableCapacity(onVolume);
        }
    };
    auto faulty = std::make_shared<RoomOnce>();
    faulty->room = *room + 4 * gib;
    t.folder("L/sub");
    ASSERT_EQ(::truncate(t.file("L/sub/big", "").c_str(), *room + gib), 0);  // sparse: takes no room here
    t.file("L/sub/small", "s");
    std::filesystem::create_directory(Path(other) / "sub");
    auto report = FolderSync::run({{"sub/big", ActionCase::Add{Side::right}, snapshot(t.left() / "sub/big"), std::nullopt},
                                   {"sub/small", ActionCase::Add{Side::right}, snapshot(t.left() / "sub/small"), std::nullopt}},
                                  t.left(), other, t.context(nullptr, faulty));
    ASSERT_TRUE(report.abortReason);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, t.left() / "sub/big");
    EXPECT_EQ(report.failures[0].message(), *report.abortReason);
    EXPECT_FALSE(PathTools::itemExists(Path(other) / "sub/small"));
    EXPECT_EQ(t.progress->snapshot().completedItems, 1);
}

// A root given as a link is compared as the folder it leads to, so its room is that folder's
// volume, not the volume that holds the link.
TEST(Run, RootGivenAsLinkIsCheckedForRoomOnItsFolderVolume) {
    RunTrees t;
    char other[] = "/dev/shm/varomel-sync-XXXXXX";
    if (!::mkdtemp(other)) GTEST_SKIP() << "no second volume at /dev/shm";
    struct Remove {
        Path p;
        ~Remove() { std::filesystem::remove_all(p); }
    } remove{other};
    const auto room = PathTools::availableCapacity(other), ours = PathTools::availableCapacity(t.right());
    const auto a = PathTools::resolvedIdentity(other), b = PathTools::resolvedIdentity(t.right());
    const std::int64_t gib = std::int64_t(1) << 30;
    if (!room || !ours || !a || !b || a->device == b->device || *ours < *room + 4 * gib)
        GTEST_SKIP() << "/dev/shm is not a smaller volume than the test folder's";

    // The left root is a link beside the right root that leads to the smaller volume. The right
    // side needs more than that volume holds but fits its own; the left needs a byte.
    const Path left = t.dir / "left-link";
    std::filesystem::create_directory_symlink(other, left);
    const Snapshot one{Snapshot::Kind::file, 1, Date{}};
    const Snapshot big{Snapshot::Kind::file, *room + (*ours - *room) / 2, Date{}};
    auto report = FolderSync::run({{"to-left", ActionCase::Add{Side::left}, std::nullopt, one},
                                   {"to-right", ActionCase::Add{Side::right}, big, std::nullopt}},
                                  left, t.right(), t.context());
    EXPECT_FALSE(report.abortReason) << *report.abortReason;
    // Neither source exists, so each entry is refused on its own.
    EXPECT_EQ(report.failures.size(), 2u);
}

// Folders a run makes are made as a copy makes them, by an ordinary user whom modes bind: each
// takes its source's mode (a private one never open to others on the way), extended attributes
// and times once its items are in; a mode the destination refuses is said, naming the folder.
TEST(Run, FoldersMadeTakeTheirSourcesModeAttributesAndTimes) {
    struct Folder {
        const char* name;
        mode_t mode;
        const char* tag;  // none: no attribute
    };
    const Folder folders[] = {{"private", 0700, nullptr}, {"group", 0750, "blue"}, {"read-only", 0555, "red"},
                              {"group/inner", 0711, "green"}};
    const std::int64_t old = 1'590'000'000;  // in 2020
    for (const bool modeRefused : {false, true}) {
        SCOPED_TRACE(modeRefused ? "mode refused" : "mode taken");
        test::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        const auto code = test::inChild(dir.path(), {.ordinaryUser = true}, [&] {
            // Every path relative to the folder the child works in: those above it may be closed to others.
            for (const auto* root : {"L", "R"}) std::filesystem::create_directory(root);
            for (const Folder& f : folders) {
                const Path folder = Path("L") / f.name;
                std::filesystem::create_directory(folder);
                std::ofstream(folder / "file") << f.name;
                if (f.tag && ::setxattr(folder.c_str(), "user.tag", f.tag, std::strlen(f.tag), 0) != 0) return 100;
            }
            // The deepest first: a folder's time moves as its items are made.
            for (auto f = std::rbegin(folders); f != std::rend(folders); ++f) {
                const Path folder = Path("L") / f->name;
                const struct timespec times[2] = {{old, 0}, {old, 0}};
                if (::utimensat(AT_FDCWD, folder.c_str(), times, 0) != 0 || ::chmod(folder.c_str(), f->mode) != 0) return 101;
            }
            auto faulty = test::FaultyFileSystem::make();
            if (modeRefused) faulty->failCall(FileSystem::Call::changeMode, 1, EPERM, 0);
            OperationContext context;
            context.fileSystem = faulty;
            const auto entries = FolderSync::compare("L", "R", Options{}, OperationContext{}).entries;
            const auto report = FolderSync::run(entries, "L", "R", context);
            if (report.failures.empty()) return 0;
            std::ofstream("failures") << [&] {
                std::string all;
                for (const auto& failure : report.failures) all += failure.message() + "\n";
                return all;
            }();
            return static_cast<int>(report.failures.size());
        });
        if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
        ASSERT_LT(*code, 100);
        for (const Folder& f : folders) {
            SCOPED_TRACE(f.name);
            const Path folder = dir / "R" / f.name;
            struct stat st {};
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_EQ(test::contents(folder / "file"), f.name);
            EXPECT_EQ(::getxattr(folder.c_str(), "user.vm-unfinished", nullptr, 0), -1);
            if (f.tag) {
                EXPECT_EQ(::getxattr(folder.c_str(), "user.tag", nullptr, 0), static_cast<ssize_t>(std::strlen(f.tag)));
            }
            EXPECT_EQ(st.st_mtim.tv_sec, old);
            // Refused its mode, a folder stays as private as it was made.
            EXPECT_EQ(st.st_mode & 0777, modeRefused ? 0700u : f.mode);
        }
        if (!modeRefused) {
            EXPECT_EQ(*code, 0);
            continue;
        }
        EXPECT_EQ(*code, 4);
        const std::string failures = test::contents(dir / "failures");
        EXPECT_NE(failures.find("“inner” has the mode 1700 in place of its original’s 0711"), std::string::npos) << failures;
        EXPECT_NE(failures.find("“private” has the mode 1700 in place of its original’s 0700"), std::string::npos) << failures;
    }
}

namespace {

// Kills the process at the first call of one kind.
class KilledAt : public FileSystem {
public:
    explicit KilledAt(Call at) : at_(at) {}
    bool sharesCallsWithHelpers() const override { return false; }

protected:
    int fault(Call kind) override {
        if (kind == at_) ::raise(SIGKILL);
        return 0;
    }

private:
    Call at_;
};

}  // namespace

// A run killed after it made folders leaves them marked unfinished, in the mode they were made in
// and with today's times. The next comparison that fills their side plans to finish them (one the
// other way leaves them), and its run gives them their source's mode and times and takes the mark
// away, as a merge would; the one after finds nothing to do. A folder of the user's in the very mode a copy once made its
// folders in, but unmarked, is left as it is.
TEST(Run, FoldersAKilledRunLeftAreFinishedByTheNext) {
    const std::int64_t old = 1'590'000'000;
    for (const auto at : {FileSystem::Call::changeMode, FileSystem::Call::setTimes, FileSystem::Call::write}) {
        SCOPED_TRACE(static_cast<int>(at));
        RunTrees t;
        t.file("L/a/f.txt", "f");
        t.file("L/a/b/g.txt", "g");
        t.file("L/mine/h.txt", "h");
        t.file("R/mine/h.txt", "h");
        ASSERT_EQ(::chmod((t.left() / "a").c_str(), 0755), 0);
        ASSERT_EQ(::chmod((t.left() / "a/b").c_str(), 0750), 0);
        ASSERT_EQ(::chmod((t.right() / "mine").c_str(), 01700), 0);
        for (const char* folder : {"L/a/b", "L/a", "R/mine"}) RunTrees::setTime(t.dir / folder, old);
        const auto entries = t.compare(Options{}).entries;
        const auto status = test::inChild(t.dir.path(), {}, [&] {
            OperationContext context = t.context(nullptr, std::make_shared<KilledAt>(at));
            FolderSync::run(entries, t.left(), t.right(), context);
            return 0;
        });
        ASSERT_TRUE(status);
        ASSERT_EQ(*status, 128 + SIGKILL);
        ASSERT_EQ(::getxattr((t.right() / "a").c_str(), "user.vm-unfinished", nullptr, 0), 0);

        for (const auto direction : {Direction::rightToLeft, Direction::leftToRight}) {
            Options options;
            options.direction = direction;
            const auto report = t.run(t.compare(options).entries);
            EXPECT_TRUE(report.failures.empty()) << report.failures[0].message();
        }
        EXPECT_EQ(describe(t.compare(Options{})), Lines{});
        for (const auto& [folder, mode] : std::vector<std::pair<std::string, mode_t>>{{"R/a", 0755}, {"R/a/b", 0750}, {"R/mine", 01700}}) {
            SCOPED_TRACE(folder);
            struct stat st {};
            ASSERT_EQ(::lstat((t.dir / folder).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(st.st_mtim.tv_sec, old);
            EXPECT_EQ(::getxattr((t.dir / folder).c_str(), "user.vm-unfinished", nullptr, 0), -1);
        }
        EXPECT_EQ(t.read("R/a/b/g.txt"), "g");
    }
}

// Another account of the user's group keeps swapping a folder of the target side, in a folder the
// group may write, for a link to a private folder of the user's whose files have the orphans'
// names: orphans go to the Trash only from the folder they were checked in, and nothing reached
// through the link is ever taken.
TEST(Run, OrphansAreTrashedOnlyFromTheFolderCheckedNeverThroughASwappedLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    const test::Account user = test::kUser, other = test::kOtherUser;
    test::TempDir dir(test::kOpenToAllAccounts);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    constexpr int kOrphans = 200;
    for (const auto* side : {"L", "R"}) dir.write(std::string(side) + "/sub/keep", "kept");
    for (int i = 0; i < kOrphans; ++i) {
        dir.write("R/sub/o" + std::to_string(i), "orphan");
        dir.write("precious/o" + std::to_string(i), "precious");
    }
    dir.mkdir("data");
    std::filesystem::create_symlink("../precious", dir / "R/.swap");
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (item.is_symlink()) continue;
        ASSERT_TRUE(test::giveTo(item.path(), user, item.is_directory() ? 0700 : 0600));
    }
    ASSERT_TRUE(test::giveTo(dir / "R/.swap", other, 0777));
    ASSERT_TRUE(test::giveTo(dir / "R", {0, user.group}, 0775));  // the group's folder, not sticky
    ASSERT_TRUE(test::giveTo(dir / "R/sub", user, 0755));
    const auto preciousBefore = test::treeOf(dir / "precious");
    Options o;
    o.trashOrphans = true;
    const auto entries = FolderSync::compare(dir / "L", dir / "R", o, OperationContext{}).entries;

    std::optional<int> code;
    {
        test::Racer racer(dir / "R", other, [] { ::renameat2(AT_FDCWD, "sub", AT_FDCWD, ".swap", RENAME_EXCHANGE); });
        code = test::inChild(dir.path(), {.account = user}, [&] {
            ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
            // Again while the other account had the folder swapped all along (a busy machine may
            // not run both at once).
            std::size_t trashed = 0;
            for (int round = 0; trashed == 0 && test::triedAgainLater(round); ++round)
                trashed = FolderSync::run(entries, dir / "L", dir / "R", OperationContext{}).completed.size();
            return trashed == 0 ? 1 : 0;
        });
    }
    if (std::filesystem::is_symlink(dir / "R/sub")) {
        ASSERT_EQ(::renameat2(AT_FDCWD, (dir / "R/sub").c_str(), AT_FDCWD, (dir / "R/.swap").c_str(), RENAME_EXCHANGE), 0);
    }
    ASSERT_TRUE(code) << "cannot become two accounts here";
    EXPECT_EQ(*code, 0) << "nothing was trashed";
    EXPECT_EQ(test::treeOf(dir / "precious"), preciousBefore);
    int trashed = 0, left = 0;
    for (const auto& [name, item] : test::treeOf(dir / "data/Trash/files")) {
        EXPECT_EQ(test::contents(dir / "data/Trash/files" / name), "orphan") << name;
        ++trashed;
    }
    for (int i = 0; i < kOrphans; ++i) left += std::filesystem::exists(dir / ("R/sub/o" + std::to_string(i)));
    EXPECT_EQ(trashed + left, kOrphans);
    EXPECT_GT(trashed, 0);
}

// A plan made while the folders were the user's, run while another account that may write the
// folder above one of them keeps swapping it for a link to its own: nothing of the user's lands in
// the other account's folder, and nothing of its folder is taken for the user's.
TEST(SyncRace, AnotherAccountSwappingARootAfterTheComparisonGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    for (const bool sourceSwapped : {false, true}) {
        SCOPED_TRACE(sourceSwapped ? "its folder as the source" : "its folder as the target");
        constexpr int kRuns = 20, kItems = 5;
        test::SwapScene scene(sourceSwapped, kRuns * kItems);
        ASSERT_TRUE(scene.made);
        // What the other account offers passes every check but the folder's: as a source, files
        // that look like the user's (size and time); as a target, a folder without them.
        for (const auto& name : test::namesIn(scene.dir / "theirs")) {
            const auto theirs = scene.dir / "theirs" / name;
            if (!sourceSwapped) {
                std::filesystem::remove(theirs);
                continue;
            }
            std::ofstream(theirs, std::ios::trunc) << "MINE";
            std::filesystem::last_write_time(theirs, std::filesystem::last_write_time(scene.from / name));
        }
        scene.theirsBefore = test::treeOf(scene.dir / "theirs");
        OperationContext context;
        const auto compared = FolderSync::compare(scene.from, scene.into, Options{}, context);
        ASSERT_EQ(compared.entries.size(), static_cast<std::size_t>(kRuns * kItems));
        const auto code = scene.raceRuns(kRuns, [&](int run) {
            const std::vector<Entry> some(compared.entries.begin() + run * kItems,
                                          compared.entries.begin() + (run + 1) * kItems);
            return !FolderSync::run(some, scene.from, scene.into, OperationContext{}, compared.roots).completed.empty();
        });
        ASSERT_TRUE(code) << "cannot become two accounts here";
        EXPECT_EQ(*code, 0) << "nothing was synced";
        EXPECT_EQ(test::treeOf(scene.dir / "theirs"), scene.theirsBefore) << "the other account's folder changed";
        int arrived = 0;
        for (const auto& name : test::namesIn(scene.into)) {
            EXPECT_EQ(test::contents(scene.into / name), "mine") << name;
            ++arrived;
        }
        EXPECT_GT(arrived, 0);
    }
}
