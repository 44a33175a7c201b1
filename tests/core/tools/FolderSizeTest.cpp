/*
 * Checks the recursive totals of a folder: bytes, files, folders and unreadable items. The main
 * test compares them with what find reports for a tree of awkward items; others cover refused and
 * vanished folders, a mounted volume, extreme depth, cancellation and progress. Most call compute,
 * which returns an optional that is empty after cancellation. The last two tests also call
 * accumulate, which adds to a result and to sets owned by the caller and reports running totals
 * through a callback.
 */
#include "core/tools/FolderSize.h"

#include "support/TempDir.h"
#include "support/FaultyFileSystem.h"
#include "support/WalkFixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;

namespace {

// Files, hard links inside and outside the tree, links to a large folder and to a file, hidden
// items, a pipe, an empty folder and a sparse file.
void makeMixedTree(const TempDir& dir) {
    // Spreads 40 files over four folders with three subfolders each, in varied sizes: i = 5 gives
    // tree/b/sub2/f5 with 185 bytes, and i = 0 gives an empty file.
    for (int i = 0; i < 40; ++i)
        dir.write("tree/" + std::string(1, static_cast<char>('a' + i % 4)) + "/sub" + std::to_string(i % 3) + "/f" +
                      std::to_string(i),
                  std::string(static_cast<size_t>(i * 37 % 500), 'x'));
    dir.write("tree/a/shared", std::string(3000, 's'));
    // Both names lie inside the tree, so the 3000 bytes must be counted once. The loop above has
    // already made the folders that the links go into.
    ASSERT_EQ(::link((dir / "tree/a/shared").c_str(), (dir / "tree/b/shared-link").c_str()), 0);
    dir.write("outside/once", std::string(700, 'o'));
    // The other name lies outside the tree, so the file still counts once here with its 700 bytes.
    ASSERT_EQ(::link((dir / "outside/once").c_str(), (dir / "tree/c/once-link").c_str()), 0);
    dir.write("outside/big/blob", std::string(100000, 'b'));
    std::filesystem::create_directory_symlink(dir / "outside/big", dir / "tree/to-big");
    std::filesystem::create_symlink(dir / "outside/once", dir / "tree/to-file");
    dir.write("tree/.hidden", "hh");
    dir.write("tree/.config/settings", "12345");
    ASSERT_EQ(::mkfifo((dir / "tree/pipe").c_str(), 0644), 0);
    dir.mkdir("tree/empty");
    // Extends the file to ten million bytes without writing data, so its logical size is far
    // larger than the space it takes on disk.
    ASSERT_EQ(::truncate(dir.write("tree/sparse").c_str(), 10'000'000), 0);
}

}  // namespace

TEST(FolderSize, TotalsEqualFindWithHardLinksCountedOnce) {
    TempDir dir;
    makeMixedTree(dir);
    OperationContext context;
    auto result = FolderSize::compute(dir / "tree", context);
    ASSERT_TRUE(result);
    // The context's progress ends with the totals.
    const auto progress = context.progress->snapshot();
    EXPECT_EQ(progress.phase, OperationProgress::Phase::finished);
    // Items are files and folders together; the folder being measured is not among them.
    EXPECT_EQ(progress.completedItems, result->files + result->folders);
    EXPECT_EQ(progress.completedBytes, result->bytes);

    const auto tree = test::quoted(dir / "tree");
    // Hard links to one file print the same inode and size, so sort -u folds them into one line.
    // Inode numbers are unique only within a file system, which -xdev keeps to. Adding 0 in awk
    // prints 0 instead of nothing when there are no lines.
    std::istringstream files(test::shellOutput("find " + tree + " -xdev -type f -printf '%i %s\\n' | sort -u | "
                                         "awk '{n++; s+=$2} END {print n+0, s+0}'"));
    std::int64_t count = 0, bytes = 0;
    files >> count >> bytes;
    // -mindepth 1 leaves out the starting folder, which the computed folder count leaves out too.
    std::int64_t folders = std::stoll(test::shellOutput("find " + tree + " -xdev -mindepth 1 -type d | wc -l"));

    EXPECT_EQ(result->files, count);
    EXPECT_EQ(result->bytes, bytes);
    EXPECT_EQ(result->folders, folders);
    EXPECT_EQ(result->unreadable, 0);
    EXPECT_EQ(result->cloudOnly, 0);
    // Spot checks that do not lean on find: the sparse file counts with its logical size, the
    // linked large folder not at all.
    EXPECT_GT(result->bytes, 10'000'000);
    // Everything besides the sparse file comes to less than 24,000 bytes, so following the link to
    // the 100,000-byte blob would break this bound.
    EXPECT_LT(result->bytes, 10'000'000 + 100000);
}

TEST(FolderSize, EmptyMissingAndUnreadableFolders) {
    TempDir dir;
    OperationContext context;
    EXPECT_EQ(FolderSize::compute(dir.mkdir("empty"), context), FolderSize::Result{});
    // A missing root gives zero totals, not an error. Comparing the optional with a plain result
    // also demands that it holds a value, so a cancelled computation would not pass.
    EXPECT_EQ(FolderSize::compute(dir / "missing", context), FolderSize::Result{});

    dir.write("tree/keep/file", std::string(10, 'k'));
    dir.write("tree/locked/inside", std::string(1000, 'l'));
    dir.mkdir("tree/locked/deeper");
    {
        auto refusing = test::FaultyFileSystem::make();
        refusing->refuseOpening("locked");
        context.fileSystem = refusing;
        auto result = FolderSize::compute(dir / "tree", context);
        ASSERT_TRUE(result);
        // "keep" and "locked" are the two folders. "locked" is counted from its parent's listing
        // even though it cannot be opened, while "inside" and "deeper" are never seen.
        EXPECT_EQ(*result, (FolderSize::Result{.bytes = 10, .files = 1, .folders = 2, .unreadable = 1}));
    }
    // A folder deleted between its listing and its opening is simply gone, not unreadable.
    auto vanishing = test::FaultyFileSystem::make();
    vanishing->refuseOpening("locked", ENOENT);
    // The context is reused, so its file system has to be replaced; otherwise the earlier EACCES
    // refusal would still be in force.
    context.fileSystem = vanishing;
    EXPECT_EQ(FolderSize::compute(dir / "tree", context),
              (FolderSize::Result{.bytes = 10, .files = 1, .folders = 2}));
}

TEST(FolderSize, VolumeMountedInsideIsNeitherCountedNorEntered) {
    TempDir dir;
    dir.write("tree/file", "abc");
    test::ScratchMount mount(dir / "tree/mounted");
    if (!mount.mounted()) GTEST_SKIP() << "this process may not mount a file system";
    {
        int fd = ::open((dir / "tree/mounted/inside").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "12345", 5), 5);
        ::close(fd);
    }
    // Entering the volume would give 8 bytes and 2 files. The mount point is not counted as a
    // folder either, hence no folders at all.
    EXPECT_EQ(FolderSize::compute(dir / "tree", OperationContext{}), (FolderSize::Result{.bytes = 3, .files = 1}));
}

TEST(FolderSize, TreeThousandsOfLevelsDeep) {
    TempDir dir;
    constexpr int kDepth = 3000;  // far past PATH_MAX and the descriptors kept open
    test::DeepTree tree(dir / "deep", kDepth);
    auto result = FolderSize::compute(tree.root(), OperationContext{});
    ASSERT_TRUE(result);
    // That is one single-byte file and two folders for each level: 3000 bytes, 3000 files and 6000
    // folders.
    EXPECT_EQ(*result, (FolderSize::Result{.bytes = kDepth, .files = kDepth, .folders = 2 * kDepth}));
}

TEST(FolderSize, CancellationGivesNoResult) {
    TempDir dir;
    // Enough entries for two checks, at 512 and 1024, so that a cancellation made at the first has
    // a second one to be noticed at.
    for (int i = 0; i < 1200; ++i) dir.write("many/f" + std::to_string(i), "x");
    {
        // Cancelled after the last check inside the walk: only the final check sees it.
        OperationContext context;
        context.cancellation->cancel();
        EXPECT_FALSE(FolderSize::compute(dir.mkdir("few"), context));
    }
    {
        OperationContext context;
        std::unordered_set<std::uint64_t> links, folders;
        FolderSize::Result result;
        int reports = 0;
        bool finished = FolderSize::accumulate(dir / "many", 0, links, folders, result, context,
                                               [&](const FolderSize::Result&) {
                                                   ++reports;
                                                   context.cancellation->cancel();
                                               });
        EXPECT_FALSE(finished);
        EXPECT_EQ(reports, 1);  // stopped at the next check, 512 entries later
    }
}

TEST(FolderSize, ProgressEvery512EntriesWithRunningTotals) {
    TempDir dir;
    for (int i = 0; i < 500; ++i) dir.write("few/f" + std::to_string(i), "x");
    for (int i = 0; i < 1100; ++i) dir.write("many/f" + std::to_string(i), "xy");
    OperationContext context;
    struct stat st;
    ASSERT_EQ(::lstat(dir.path().c_str(), &st), 0);
    // Each run starts with new sets and a zero result, so the counts of one folder do not carry
    // into the next. The reports vector is shared, which works because "few" adds none.
    auto run = [&](const char* name, std::vector<FolderSize::Result>& reports) {
        std::unordered_set<std::uint64_t> links, folders;
        FolderSize::Result result;
        EXPECT_TRUE(FolderSize::accumulate(dir / name, st.st_dev, links, folders, result, context,
                                           [&](const FolderSize::Result& r) { reports.push_back(r); }));
        return result;
    };
    std::vector<FolderSize::Result> reports;
    EXPECT_EQ(run("few", reports).files, 500);
    // 500 entries never reach the first check at 512.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(run("many", reports).files, 1100);
    // 1100 entries reach the checks at 512 and 1024; a third would need 1536.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].files, 511);  // the 512th entry is counted after the report
    EXPECT_EQ(reports[1].files, 1023);
}
