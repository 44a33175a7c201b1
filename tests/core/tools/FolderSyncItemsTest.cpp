/*
 * Checks how single items and folders are read from disk, using real files in a temporary folder
 * that each test builds for itself. A snapshot gives kind, size and time without following links,
 * and a listing gives the bare names in one real folder. Listing also takes a CompareResult, where
 * it records folders that could not be opened, so the tests check that result as well as the
 * return value.
 */
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "core/tools/FolderSync.h"
#include "core/tools/FolderSyncItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

using namespace varomel;
using namespace varomel::FolderSync;
using varomel::test::TempDir;

namespace {

// Sets access and modification time alike, on a link itself rather than its target. A failed
// assertion here ends only this helper; the calling test runs on.
void setTime(const Path& p, std::int64_t sec, long nsec) {
    struct timespec ts[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

TEST(Snapshot, KindsSizesAndExactTimes) {
    TempDir t;
    auto file = t.write("f.txt", "hello");
    // Nine significant digits of nanoseconds make rounding to micro- or milliseconds show up
    // below.
    setTime(file, 1'600'000'000, 123'456'789);
    auto s = snapshot(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, Snapshot::Kind::file);
    EXPECT_EQ(s->size, 5);
    EXPECT_EQ(s->modified.time_since_epoch(), std::chrono::seconds(1'600'000'000) + std::chrono::nanoseconds(123'456'789));

    auto dir = t.mkdir("d");
    t.write("d/inner", std::string(100, 'x'));
    EXPECT_EQ(snapshot(dir)->kind, Snapshot::Kind::folder);
    // The 100 bytes inside do not count: a folder's size is reported as 0.
    EXPECT_EQ(snapshot(dir)->size, 0);

    // A link is never followed: its own size is the length of its target text.
    std::filesystem::create_directory_symlink("d", t / "link");
    EXPECT_EQ(snapshot(t / "link")->kind, Snapshot::Kind::link);
    EXPECT_EQ(snapshot(t / "link")->size, 1);
    std::filesystem::create_symlink("nowhere-at-all", t / "dangling");
    EXPECT_EQ(snapshot(t / "dangling")->size, 14);

    EXPECT_FALSE(snapshot(t / "missing"));
    // Here the parent is a regular file, so the lookup fails differently from a missing name, yet
    // the result is equally empty.
    EXPECT_FALSE(snapshot(t / "f.txt/below"));
}

TEST(Listing, RealFoldersOnly) {
    TempDir t;
    t.write("root/.hidden");
    t.write("root/a");
    t.mkdir("root/sub");
    t.write("file");
    std::filesystem::create_directory_symlink(t / "root", t / "link");

    CompareResult r;
    auto names = listing(t / "root", "", r);
    ASSERT_TRUE(names);
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a", "sub"}));

    // These give no names but are not recorded as unreadable either, unlike the open failure in
    // the next test.
    for (auto not_a_folder : {t / "missing", t / "file", t / "link"}) EXPECT_FALSE(listing(not_a_folder, "x", r));
    EXPECT_TRUE(r.unreadable.empty());
    EXPECT_TRUE(r.entries.empty());
}

TEST(Listing, UnreadableFolderIsRecordedByRelativePathOrFullRootPath) {
    TempDir t;
    t.mkdir("root/sub");
    CompareResult r;
    auto faulty = test::FaultyFileSystem::make();
    faulty->failCall(FileSystem::Call::open, 1, EACCES, 2);  // the first two listings cannot open their folder
    EXPECT_FALSE(listing(t / "root/sub", "sub", r, *faulty));
    EXPECT_FALSE(listing(t / "root/sub", "", r, *faulty));
    EXPECT_TRUE(listing(t / "root", "", r, *faulty));
    // With an empty relative path there is nothing to name the folder by, so its full path is
    // recorded.
    EXPECT_EQ(r.unreadable, (std::vector<std::string>{"sub", (t / "root/sub").native()}));
}

TEST(IsHidden, DotNamesThatExist) {
    TempDir t;
    t.write(".profile");
    t.write("visible");
    EXPECT_TRUE(isHidden(t / ".profile"));
    EXPECT_FALSE(isHidden(t / "visible"));
    // The leading dot is not enough; the item must exist.
    EXPECT_FALSE(isHidden(t / ".missing"));
}
