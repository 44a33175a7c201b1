/*
 * Checks how a folder's direct children are measured one by one, on real temporary trees whose
 * sizes are known beforehand. Most tests go through a helper that runs the computation in a fresh
 * context and collects the reports handed to the callback, so both the intermediate states and the
 * returned report can be compared. The first callback lists the children, later ones show folders
 * filling in, and the returned report alone is marked complete. Cancellation yields an empty
 * optional, while a root that cannot be examined or listed throws.
 */
#include "core/tools/FolderBreakdown.h"

#include "core/model/Error.h"

#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/WalkFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;

namespace {

std::vector<std::string> names(const FolderBreakdown::Report& report) {
    std::vector<std::string> out;
    for (const auto& e : report.entries) out.push_back(e.name);
    return out;
}

// The reference points into the report, so the report must outlive it. An absent name throws,
// which fails the test instead of yielding a made-up entry.
const FolderBreakdown::Entry& entry(const FolderBreakdown::Report& report, const std::string& name) {
    for (const auto& e : report.entries)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

// Reports are appended and never cleared, so a caller reusing the vector sees those of earlier
// calls too. The default interval is so long that no running total falls due during a test,
// leaving just the fixed reports.
std::optional<FolderBreakdown::Report> breakdown(const std::filesystem::path& folder,
                                                 std::vector<FolderBreakdown::Report>& reports,
                                                 double interval = 1e9,
                                                 std::shared_ptr<FileSystem> fileSystem = FileSystem::system()) {
    OperationContext context;
    context.fileSystem = std::move(fileSystem);
    return FolderBreakdown::compute(folder, context, interval,
                                    [&](const FolderBreakdown::Report& r) { reports.push_back(r); });
}

}  // namespace

TEST(FolderBreakdown, EntriesInNameOrderWithSharedBookkeeping) {
    TempDir dir;
    // The sizes differ from file to file, so a wrong byte count points to the item that was missed
    // or counted twice.
    dir.write("f/File1", std::string(1, 'x'));
    dir.write("f/file2", std::string(2, 'x'));
    dir.write("f/file10", std::string(10, 'x'));
    dir.write("f/link1", std::string(50, 'l'));
    ASSERT_EQ(::link((dir / "f/link1").c_str(), (dir / "f/link2").c_str()), 0);
    dir.write("f/top", std::string(70, 't'));
    dir.write("f/dirA/x", std::string(100, 'a'));
    dir.write("f/dirB/y", std::string(5, 'b'));
    dir.write("f/dirB/sub/z", std::string(6, 'b'));
    ASSERT_EQ(::link((dir / "f/dirA/x").c_str(), (dir / "f/dirB/x-again").c_str()), 0);
    // By name "top" comes after "dirB", yet it must keep its 70 bytes, because files directly in
    // the folder are sized before any folder is walked.
    ASSERT_EQ(::link((dir / "f/top").c_str(), (dir / "f/dirB/top-again").c_str()), 0);
    std::filesystem::create_directory_symlink(dir / "f/dirA", dir / "f/shortcut");
    dir.write("f/.hidden", std::string(3, 'h'));

    std::vector<FolderBreakdown::Report> reports;
    auto report = breakdown(dir / "f", reports);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->isComplete);
    // The order ignores letter case and compares digits as numbers: "File1" precedes "file2", and
    // "file2" precedes "file10".
    EXPECT_EQ(names(*report), (std::vector<std::string>{".hidden", "dirA", "dirB", "File1", "file2", "file10", "link1",
                                                        "link2", "shortcut", "top"}));

    // Hard links count once: in the first entry by name, and top-level files before any folder.
    EXPECT_EQ(entry(*report, "link1").size.bytes, 50);
    EXPECT_EQ(entry(*report, "link2").size, FolderSize::Result{});
    EXPECT_EQ(entry(*report, "dirA").size, (FolderSize::Result{.bytes = 100, .files = 1}));
    // Only y (5) and sub/z (6) remain here, since "x-again" was counted in dirA and "top-again" at
    // the top level. The one folder is "sub"; an entry's size leaves out the folder itself.
    EXPECT_EQ(entry(*report, "dirB").size, (FolderSize::Result{.bytes = 11, .files = 2, .folders = 1}));
    const auto& shortcut = entry(*report, "shortcut");
    EXPECT_TRUE(shortcut.isSymbolicLink);
    EXPECT_FALSE(shortcut.isDirectory);
    EXPECT_EQ(shortcut.size, FolderSize::Result{});
    EXPECT_TRUE(entry(*report, ".hidden").isHidden);
    EXPECT_FALSE(entry(*report, "top").isHidden);

    EXPECT_EQ(report->totalBytes(), 3 + 100 + 11 + 1 + 2 + 10 + 50 + 70);
    // Six at the top level (.hidden, File1, file2, file10, link1, top), one in dirA and two in
    // dirB. The second names of hard links and the symbolic link add nothing.
    EXPECT_EQ(report->totalFiles(), 9);
    EXPECT_EQ(report->totalFolders(), 3);  // dirA, dirB and dirB/sub; not the link
    double shares = 0;
    for (const auto& e : report->entries) {
        EXPECT_TRUE(e.isComplete);
        shares += report->share(e);
    }
    EXPECT_NEAR(shares, 1.0, 1e-12);

    // First every child with files sized and folders pending, then one report per folder.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(names(reports[0]), names(*report));
    EXPECT_FALSE(entry(reports[0], "dirA").isComplete);
    EXPECT_EQ(entry(reports[0], "dirA").size, FolderSize::Result{});
    EXPECT_TRUE(entry(reports[0], "file10").isComplete);
    EXPECT_TRUE(entry(reports[1], "dirA").isComplete);
    EXPECT_FALSE(entry(reports[1], "dirB").isComplete);
    EXPECT_FALSE(reports[2].isComplete);
    // The last callback has every folder measured but is still flagged incomplete. With the flag
    // set by hand, everything else must equal the returned report.
    reports[2].isComplete = true;
    EXPECT_EQ(reports[2], *report);
}

TEST(FolderBreakdown, EmptyFolder) {
    TempDir dir;
    std::vector<FolderBreakdown::Report> reports;
    auto report = breakdown(dir.mkdir("empty"), reports);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->isComplete);
    EXPECT_TRUE(report->entries.empty());
    // The listing report is sent even when there are no children, so a receiver hears from the
    // computation at least once.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].entries.empty());
    EXPECT_EQ(report->totalBytes() + report->totalFiles() + report->totalFolders(), 0);
    // With a total of zero bytes the share is defined as 0 rather than the result of dividing zero
    // by zero.
    EXPECT_EQ(report->share(FolderBreakdown::Entry{}), 0.0);
}

TEST(FolderBreakdown, PartialReportsAreThrottled) {
    TempDir dir;
    // 1100 entries pass the checks at 512 and 1024 but not the one at 1536, so at most two running
    // totals can appear.
    for (int i = 0; i < 1100; ++i) dir.write("f/big/n" + std::to_string(i), "x");
    dir.write("f/zero/empty-file");
    for (double interval : {0.0, 1e9}) {
        SCOPED_TRACE(interval);
        std::vector<FolderBreakdown::Report> reports;
        auto report = breakdown(dir / "f", reports, interval);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->totalFiles(), 1101);
        EXPECT_EQ(report->share(entry(*report, "zero")), 0.0);
        std::vector<std::int64_t> partial;
        // Requiring a nonzero count drops the listing report, where "big" is still pending at
        // zero; requiring it to be incomplete drops those sent after it was finished.
        for (const auto& r : reports)
            if (!entry(r, "big").isComplete && entry(r, "big").size.files > 0) partial.push_back(entry(r, "big").size.files);
        // Running totals come only at the walk's checks, every 512 entries, and only when due.
        EXPECT_EQ(partial, (interval == 0 ? std::vector<std::int64_t>{511, 1023} : std::vector<std::int64_t>{}));
        // The three fixed reports are the listing, "big" done and "zero" done. Interval 0
        // therefore gives 5 and the long interval 3.
        EXPECT_EQ(reports.size(), 3 + partial.size());
    }
}

TEST(FolderBreakdown, CancelledWhileMeasuringGivesNoReport) {
    TempDir dir;
    for (int i = 0; i < 1100; ++i) dir.write("f/big/n" + std::to_string(i), "x");
    OperationContext context;
    int reports = 0;
    auto report = FolderBreakdown::compute(dir / "f", context, 0, [&](const FolderBreakdown::Report&) {
        // The first report is the listing. Interval 0 makes the check at the 512th entry due, so
        // the second arrives in the middle of "big", and no third may follow.
        if (++reports == 2) context.cancellation->cancel();  // the first running total of "big"
    });
    EXPECT_FALSE(report);
    EXPECT_EQ(reports, 2);
}

TEST(FolderBreakdown, FolderThatCannotBeExaminedOrListedThrows) {
    TempDir dir;
    dir.write("file");
    dir.mkdir("locked");
    std::vector<FolderBreakdown::Report> reports;
    auto refusing = test::FaultyFileSystem::make();
    refusing->refuseOpening("locked");
    // Gives the code of the SystemError thrown, or 0 if nothing was thrown, which matches none of
    // the expected codes. Other exception types pass through and fail the test.
    auto codeOf = [&](const std::filesystem::path& folder) {
        try {
            breakdown(folder, reports, 1e9, refusing);
        } catch (const SystemError& e) {
            EXPECT_FALSE(e.message().empty());
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(codeOf(dir / "missing"), ENOENT);
    EXPECT_EQ(codeOf(dir / "file"), ENOTDIR);
    EXPECT_EQ(codeOf(dir / "locked"), EACCES);
    // The vector is shared by all three calls, so this shows that each failed before sending even
    // the listing.
    EXPECT_TRUE(reports.empty());
}

TEST(FolderBreakdown, UnreadableChildAndMountedVolume) {
    TempDir dir;
    dir.write("f/locked/inside", "secret");
    dir.write("f/plain", "abc");
    test::ScratchMount mount(dir / "f/volume");
    auto refusing = test::FaultyFileSystem::make();
    refusing->refuseOpening("locked");
    std::vector<FolderBreakdown::Report> reports;
    auto report = breakdown(dir / "f", reports, 1e9, refusing);
    ASSERT_TRUE(report);
    // A refused child does not fail the whole computation: it is finished with no bytes and counts
    // itself once as unreadable.
    EXPECT_EQ(entry(*report, "locked").size, (FolderSize::Result{.unreadable = 1}));
    EXPECT_TRUE(entry(*report, "locked").isComplete);
    EXPECT_EQ(report->unreadable(), 1);
    // The skip comes this late so that the checks on "locked" above still run where mounting is
    // not permitted.
    if (!mount.mounted()) GTEST_SKIP() << "this process may not mount a file system";
    const auto& volume = entry(*report, "volume");
    EXPECT_TRUE(volume.isOtherVolume);
    EXPECT_TRUE(volume.isComplete);
    EXPECT_EQ(volume.size, FolderSize::Result{});
    // A mounted volume counts as a folder here although its contents are not measured.
    EXPECT_EQ(report->totalFolders(), 2);  // "locked" and "volume"
}
