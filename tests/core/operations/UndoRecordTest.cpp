/*
 * Checks the data an undo relies on: stamps that identify an item as an operation left it, the
 * changes that carry them, the record and outcome that group those changes, and the error
 * messages. A stamp is compared with a later reading to tell an untouched item from a changed or
 * replaced one. Where the exact time matters, tests set it explicitly, so that a difference of one
 * nanosecond is deliberate and not an accident of the clock.
 */
#include "core/operations/FileUndoError.h"
#include "core/operations/ItemStamp.h"
#include "core/operations/UndoOutcome.h"
#include "core/operations/UndoRecord.h"

#include "core/localization/L10n.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;

namespace {

// UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW makes the change apply to a
// link itself. A failed ASSERT here returns from this helper only; the calling test carries on.
void setItemModified(const std::filesystem::path& p, time_t seconds, long nanos) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

TEST(ItemStamp, ReadsTheItemItselfNotALinksTarget) {
    TempDir dir;
    auto folder = dir.mkdir("folder");
    auto link = dir / "link";
    std::filesystem::create_directory_symlink(folder, link);
    setItemModified(folder, 1'700'000'000, 123'456'789);

    auto f = ItemStamp::of(folder);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isDirectory);
    // Seconds and nanoseconds are joined into one count: 1'700'000'000 × 1'000'000'000 +
    // 123'456'789.
    EXPECT_EQ(f->modified, 1'700'000'000'123'456'789LL);

    auto l = ItemStamp::of(link);
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->isDirectory);
    EXPECT_NE(l->inode, f->inode);
    EXPECT_EQ(l->size, static_cast<std::int64_t>(folder.native().size()));  // a link's size is its target text

    // A missing item and a missing parent both give an empty stamp instead of an exception.
    EXPECT_FALSE(ItemStamp::of(dir / "missing"));
    EXPECT_FALSE(ItemStamp::of(dir / "missing" / "below"));
}

TEST(ItemStamp, MatchesTheSameUnchangedItemOnly) {
    TempDir dir;
    auto file = dir.write("a.txt", "hello");
    setItemModified(file, 1'600'000'000, 0);
    auto stamp = ItemStamp::of(file);
    ASSERT_TRUE(stamp);

    // The same file through a second hard link is the same item.
    ASSERT_EQ(::link(file.c_str(), (dir / "b.txt").c_str()), 0);
    EXPECT_TRUE(stamp->matches(ItemStamp::of(dir / "b.txt")));
    EXPECT_TRUE(ItemStamp::of(dir / "b.txt")->matches(stamp));

    // Touched without changing its size: no longer what the operation left.
    setItemModified(file, 1'600'000'000, 1);
    EXPECT_FALSE(stamp->matches(ItemStamp::of(file)));

    // Replaced by another file with the same name, size and time: another inode.
    setItemModified(file, 1'600'000'000, 0);
    // Putting the old time back must restore the match first; otherwise the mismatch below could
    // come from the time and not from the replacement.
    ASSERT_TRUE(stamp->matches(ItemStamp::of(file)));
    // Written beside the original while that still exists, so the two cannot share an inode.
    // "HELLO" keeps the size at 5 bytes, leaving the inode as the telling difference after the
    // rename.
    auto replacement = dir.write("a.new", "HELLO");
    setItemModified(replacement, 1'600'000'000, 0);
    std::filesystem::rename(replacement, file);
    EXPECT_FALSE(stamp->matches(ItemStamp::of(file)));

    EXPECT_FALSE(stamp->matches(std::nullopt));
}

TEST(ItemStamp, FolderMatchesDespiteChangedContentsButNotAcrossDevicesOrKinds) {
    TempDir dir;
    auto folder = dir.mkdir("f");
    auto before = ItemStamp::of(folder);
    ASSERT_TRUE(before);
    // Adding a file and setting a new time both alter the folder, but neither may break the match:
    // a folder is recognised by its identity, not by its size or time.
    dir.write("f/new.txt", "x");
    setItemModified(folder, 1'000, 0);
    EXPECT_TRUE(before->matches(ItemStamp::of(folder)));

    ItemStamp elsewhere = *before;
    elsewhere.device += 1;  // the same inode number on another volume is another item
    EXPECT_FALSE(before->matches(elsewhere));
    EXPECT_FALSE(elsewhere.matches(before));

    // Same device and inode, but a different kind: the match must fail whichever side is asked.
    ItemStamp asFile = *before;
    asFile.isDirectory = false;
    EXPECT_FALSE(before->matches(asFile));
    EXPECT_FALSE(asFile.matches(before));
}

TEST(ItemStamp, TimesOutsideTheNanosecondRangeStillMatchThemselves) {
    TempDir dir;
    auto file = dir.write("far", "x");
    // Year 2500 does not fit 64-bit nanoseconds; the stamp must be formed the same way each time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {16'725'225'600, 5}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) GTEST_SKIP() << "file system refuses far dates";
    auto a = ItemStamp::of(file), b = ItemStamp::of(file);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->matches(b));
}

TEST(UndoChange, FactoriesStampTheItemAtTheirCall) {
    TempDir dir;
    auto file = dir.write("new.txt", "abc");
    auto created = UndoChange::created(file);
    auto* c = std::get_if<UndoChange::Created>(&created.value);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->url, file);
    EXPECT_EQ(c->stamp, ItemStamp::of(file));

    // "old.txt" was never created, so the stamp can only come from the item's new place.
    auto moved = UndoChange::moved(dir / "old.txt", file);
    auto* m = std::get_if<UndoChange::Moved>(&moved.value);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->stamp, ItemStamp::of(file));

    // Recording a change for an item that is gone still succeeds, with an empty stamp.
    EXPECT_FALSE(std::get<UndoChange::Created>(UndoChange::created(dir / "gone").value).stamp);
    // Equality covers the stamp as well as the path: two calls on the untouched file agree, while
    // the same path without a stamp differs.
    EXPECT_EQ(created, UndoChange::created(file));
    EXPECT_NE(created, (UndoChange{UndoChange::Created{file, std::nullopt}}));
    EXPECT_NE(UndoChange::trashed("/a", "/t/a"), UndoChange::trashed("/a", "/t/a.2"));
}

TEST(UndoRecord, EmptyWhateverItsName) {
    EXPECT_TRUE((UndoRecord{"Copy", {}}).isEmpty());
    EXPECT_FALSE((UndoRecord{"Copy", {UndoChange::trashed("/a", "/t/a")}}).isEmpty());
    // The record is empty before and after, so the added problem alone turns the outcome
    // incomplete.
    UndoOutcome outcome{UndoRecord{"Copy", {}}, {}};
    EXPECT_TRUE(outcome.isComplete());
    outcome.problems.emplace_back("/a", FileUndoError::missing("a"));
    EXPECT_FALSE(outcome.isComplete());
}

TEST(FileUndoError, MessagesNameTheItem) {
    // The expected texts are English, so that bundle is set before a message is read.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    struct Case {
        FileUndoError error;
        const char* message;
    } cases[] = {
        {FileUndoError::changedSince("a.txt"), "“a.txt” changed after the operation, so it was left as it is."},
        {FileUndoError::missing("a.txt"), "“a.txt” is no longer where the operation left it."},
        {FileUndoError::placeTaken("a.txt"), "Another item named “a.txt” is now in its old place, so it was left where it is."},
        {FileUndoError::goneFromTrash("a.txt"), "“a.txt” is no longer in the Trash (it may have been emptied)."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
    EXPECT_FALSE(FileUndoError::missing("a").isPermissionDenied());
    // Errors about the same item still differ when their reasons do.
    EXPECT_NE(FileUndoError::missing("a"), FileUndoError::changedSince("a"));
}
