#include "core/operations/FileUndo.h"

#include "core/localization/L10n.h"
#include "core/operations/FileUndoError.h"
#include "core/operations/TransferEngine.h"
#include "core/operations/TrashOperation.h"
#include "core/platform/Trash.h"
#include "core/platform/TrashError.h"

#include "support/ChildProcess.h"
#include "support/EngineSupport.h"
#include "support/ScratchMount.h"
#include "support/TreeFixture.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) { return varomel::test::contents(p); }
std::vector<std::string> names(const fs::path& folder) { return varomel::test::namesIn(folder); }

// Items and the home Trash in one fresh folder, so that trashing stays on one volume and never
// touches the user's Trash.
class FileUndoTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setBundle(L10n::Bundle::forLanguage("en")); }

    static UndoOutcome revert(const UndoRecord& record) {
        return FileUndo::revert(record, OperationContext{});
    }

    static UndoRecord transfer(TransferAction action, std::vector<fs::path> sources, const fs::path& into,
                               const char* name) {
        TransferEngine engine({.action = action, .sources = std::move(sources), .destination = into});
        OperationReport report = engine.run();
        EXPECT_TRUE(report.isCompleteSuccess());
        return {name, report.undoChanges};
    }

    static std::vector<std::string> messages(const UndoOutcome& outcome) {
        std::vector<std::string> out;
        for (const auto& p : outcome.problems) out.push_back(p.message());
        return out;
    }

    // Files "a" and "b" whose names were swapped, and the record of the swap.
    UndoRecord swapNames() {
        auto a = dir.write("a", "was a");
        auto b = dir.write("b", "was b");
        fs::rename(a, dir / "t");
        fs::rename(b, a);
        fs::rename(dir / "t", b);
        return {"Rename", {UndoChange::moved(a, b), UndoChange::moved(b, a)}};
    }

    fs::path trashFiles() const { return dir / "data/Trash/files"; }
    fs::path trashInfo() const { return dir / "data/Trash/info"; }

    TempDir dir;
    varomel::test::EnvironmentGuard dataHome_{"XDG_DATA_HOME", dir / "data"};
};

}  // namespace

TEST_F(FileUndoTest, CopyUndoneAndRedone) {
    dir.write("src/one", "1");
    dir.write("src/folder/inner", "in");
    dir.write("src/three", "333");
    auto dst = dir.mkdir("dst");
    auto record = transfer(TransferAction::copy, {dir / "src/one", dir / "src/folder", dir / "src/three"}, dst,
                           "Copy");
    ASSERT_EQ(record.changes.size(), 3u);

    auto undone = revert(record);
    EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
    EXPECT_TRUE(names(dst).empty());
    EXPECT_EQ(names(dir / "src"), (std::vector<std::string>{"folder", "one", "three"}));
    ASSERT_EQ(undone.inverse.changes.size(), 3u);
    EXPECT_EQ(undone.inverse.name, "Copy");
    // Last-first: the inverse starts with the last copy.
    auto* first = std::get_if<UndoChange::Trashed>(&undone.inverse.changes[0].value);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->original, dst / "three");

    auto redone = revert(undone.inverse);
    EXPECT_TRUE(redone.isComplete()) << ::testing::PrintToString(messages(redone));
    EXPECT_EQ(read(dst / "folder/inner"), "in");
    EXPECT_EQ(read(dst / "three"), "333");
    EXPECT_TRUE(names(trashFiles()).empty());
    EXPECT_TRUE(names(trashInfo()).empty());
    for (const auto& change : redone.inverse.changes) {
        auto* created = std::get_if<UndoChange::Created>(&change.value);
        ASSERT_TRUE(created);
        EXPECT_TRUE(created->stamp);
    }
    EXPECT_TRUE(revert(redone.inverse).isComplete());  // and undone again
    EXPECT_TRUE(names(dst).empty());
}

// A move between volumes that could not take all its sources away still records what it did:
// undo brings back whatever had left its source and takes the copy away, so the sources are as
// they were and no stray copy stays, and redo does the same move again.
TEST_F(FileUndoTest, AMoveThatLeftItsSourcesInPlaceIsTakenBackWhole) {
    struct Case {
        const char* what;
        const char* item;
        int refusedRemoval;  // the first removal refused, every one after it too
    } cases[] = {
        {"a file whose folder refuses its removal", "inro.txt", 1},
        {"a folder emptied but not removed", "item", 3},
        {"a folder of which one file stayed", "item", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        varomel::test::EnvironmentGuard trashHome{"XDG_DATA_HOME", here / "data"};
        if (std::string(c.item) == "item") {
            here.write("src/item/a.txt", "a");
            here.write("src/item/b.txt", "b");
        } else {
            here.write("src/inro.txt", "text");
        }
        const auto dst = here.mkdir("dst");
        auto between = varomel::test::FaultyFileSystem::make();
        between->refuseRenamingBetweenFolders();
        between->failCall(FileSystem::Call::remove, c.refusedRemoval, EACCES, 0);
        EngineRun run(TransferAction::move, {here / "src" / c.item}, dst, here / "holding", between);
        const OperationReport report = run.run();
        ASSERT_EQ(report.failures.size(), 1u);
        const UndoRecord record{"Move", report.undoChanges};
        ASSERT_FALSE(record.isEmpty());

        const auto undone = revert(record);
        EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
        EXPECT_TRUE(names(dst).empty());
        if (std::string(c.item) == "item") {
            EXPECT_EQ(read(here / "src/item/a.txt"), "a");
            EXPECT_EQ(read(here / "src/item/b.txt"), "b");
        } else {
            EXPECT_EQ(read(here / "src/inro.txt"), "text");
        }
        EXPECT_EQ(names(here / "data/Trash/files"), std::vector<std::string>{c.item});

        const auto redone = revert(undone.inverse);
        EXPECT_TRUE(redone.isComplete()) << ::testing::PrintToString(messages(redone));
        EXPECT_EQ(names(dst), std::vector<std::string>{c.item});
    }
}

TEST_F(FileUndoTest, MoveWithinAVolumeUndoneAndRedone) {
    dir.write("src/a", "A");
    dir.write("src/b/inside", "B");
    auto dst = dir.mkdir("dst");
    auto record = transfer(TransferAction::move, {dir / "src/a", dir / "src/b"}, dst, "Move");
    fs::remove(dir / "src");  // the folder they came from is made again
    auto undone = revert(record);
    EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
    EXPECT_EQ(names(dir / "src"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(names(dst).empty());  // no aside names either: nothing here forms a chain
    auto redone = revert(undone.inverse);
    EXPECT_TRUE(redone.isComplete());
    EXPECT_EQ(read(dst / "b/inside"), "B");
    EXPECT_TRUE(names(dir / "src").empty());
}

// A merged move removes the source folders it emptied; redone, it removes them again, and undone
// once more, it brings them back. A folder that holds something new by then stays.
TEST_F(FileUndoTest, MergedMoveRedoneRemovesTheFoldersItEmptiedAgain) {
    dir.write("src/A/x", "x");
    dir.write("src/A/B/y", "y");
    dir.write("dst/A/B/old", "old");
    TransferEngine engine({.action = TransferAction::move, .sources = {dir / "src/A"}, .destination = dir / "dst",
                           .mergeFolders = true});
    OperationReport report = engine.run();
    ASSERT_TRUE(report.isCompleteSuccess());
    ASSERT_TRUE(names(dir / "src").empty());

    auto undone = revert({"Move", report.undoChanges});
    EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
    EXPECT_EQ(names(dir / "src/A"), (std::vector<std::string>{"B", "x"}));
    EXPECT_EQ(names(dir / "src/A/B"), std::vector<std::string>{"y"});
    EXPECT_EQ(names(dir / "dst/A"), std::vector<std::string>{"B"});
    EXPECT_EQ(names(dir / "dst/A/B"), std::vector<std::string>{"old"});

    auto redone = revert(undone.inverse);
    EXPECT_TRUE(redone.isComplete()) << ::testing::PrintToString(messages(redone));
    EXPECT_TRUE(names(dir / "src").empty());
    EXPECT_EQ(names(dir / "dst/A"), (std::vector<std::string>{"B", "x"}));
    EXPECT_EQ(names(dir / "dst/A/B"), (std::vector<std::string>{"old", "y"}));

    auto again = revert(redone.inverse);
    EXPECT_TRUE(again.isComplete()) << ::testing::PrintToString(messages(again));
    EXPECT_EQ(read(dir / "src/A/B/y"), "y");
    dir.write("src/A/new", "made meanwhile");
    auto redoneOverNew = revert(again.inverse);
    EXPECT_TRUE(redoneOverNew.isComplete()) << ::testing::PrintToString(messages(redoneOverNew));
    EXPECT_EQ(names(dir / "src"), std::vector<std::string>{"A"});
    EXPECT_EQ(names(dir / "src/A"), std::vector<std::string>{"new"});
    EXPECT_EQ(read(dir / "dst/A/x"), "x");
}

TEST_F(FileUndoTest, MoveAcrossVolumesUndoneAndRedone) {
    char shm[] = "/dev/shm/varomel-undo-XXXXXX";
    if (!::mkdtemp(shm)) GTEST_SKIP() << "no /dev/shm here";
    struct Cleanup {
        fs::path p;
        ~Cleanup() { fs::remove_all(p); }
    } cleanup{shm};
    struct stat a, b;
    ASSERT_EQ(::stat(shm, &a), 0);
    ASSERT_EQ(::stat(dir.path().c_str(), &b), 0);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the test folder's volume";

    std::ofstream(fs::path(shm) / "far") << "far away";
    auto dst = dir.mkdir("dst");
    auto record = transfer(TransferAction::move, {fs::path(shm) / "far"}, dst, "Move");
    ASSERT_TRUE(fs::exists(dst / "far"));

    auto undone = revert(record);
    EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
    EXPECT_EQ(read(fs::path(shm) / "far"), "far away");
    EXPECT_FALSE(fs::exists(dst / "far"));
    auto redone = revert(undone.inverse);
    EXPECT_TRUE(redone.isComplete()) << ::testing::PrintToString(messages(redone));
    EXPECT_EQ(read(dst / "far"), "far away");
    EXPECT_FALSE(fs::exists(fs::path(shm) / "far"));
}

// Undo's move back to another volume runs under the undo's own Cancel, its bytes in the undo's
// progress: stopped midway, the item stays whole where the undo found it, nothing half-copied is
// left on the other volume, and the problem says where the item is.
TEST_F(FileUndoTest, MoveBackAcrossVolumesCanBeCancelled) {
    test::OtherVolumeDir other(dir.path());
    if (!other.path()) GTEST_SKIP() << other.skipReason();
    constexpr std::int64_t gib = std::int64_t(1) << 30;
    const fs::path far = *other.path() / "far";
    ASSERT_TRUE(test::writeSparseFile(far, gib, std::int64_t(128) << 20));
    auto dst = dir.mkdir("dst");
    auto record = transfer(TransferAction::move, {far}, dst, "Move");

    OperationContext context;
    std::int64_t bytesSeen = 0;
    // Each piece of data is one chunk; the fifth starts half way.
    context.fileSystem = std::make_shared<test::ChunkedFileSystem>([&](int chunk) {
        bytesSeen = context.progress->snapshot().completedBytes;
        if (chunk >= 5) context.cancellation->cancel();
        return 0;
    });
    auto undone = FileUndo::revert(record, context);
    EXPECT_FALSE(fs::exists(far));
    EXPECT_TRUE(names(*other.path()).empty());
    EXPECT_EQ(fs::file_size(dst / "far"), std::uintmax_t(gib));
    EXPECT_EQ(names(dst), std::vector<std::string>{"far"});
    ASSERT_EQ(undone.problems.size(), 1u);
    EXPECT_EQ(undone.problems[0].url, dst / "far");
    EXPECT_TRUE(undone.inverse.isEmpty());
    EXPECT_GT(bytesSeen, 0);
    EXPECT_LT(bytesSeen, gib);
}

TEST_F(FileUndoTest, SwapOfTwoNamesIsStaged) {
    auto a = dir / "a", b = dir / "b";
    UndoRecord record = swapNames();

    auto undone = revert(record);
    EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
    EXPECT_EQ(read(a), "was a");
    EXPECT_EQ(read(b), "was b");
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "b"}));  // no aside name left
    EXPECT_EQ(undone.inverse.changes.size(), 2u);

    auto redone = revert(undone.inverse);
    EXPECT_TRUE(redone.isComplete());
    EXPECT_EQ(read(a), "was b");
    EXPECT_EQ(read(b), "was a");
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// One half of a swap was edited since: it stays, and the other half, staged aside to make room,
// comes back to where the operation left it. Every problem names an item where it now is.
TEST_F(FileUndoTest, SwapWithAnEditedHalfLeavesBothAsTheyWere) {
    auto a = dir / "a", b = dir / "b";
    UndoRecord record = swapNames();
    std::ofstream(b, std::ios::app) << ", edited";

    auto undone = revert(record);
    EXPECT_EQ(messages(undone),
              (std::vector<std::string>{"“b” changed after the operation, so it was left as it is.",
                                        "Another item named “b” is now in its old place, so it was left where it is."}));
    std::vector<fs::path> items;
    for (const auto& p : undone.problems) items.push_back(p.url);
    EXPECT_EQ(items, (std::vector<fs::path>{b, a}));
    EXPECT_EQ(read(a), "was b");
    EXPECT_EQ(read(b), "was a, edited");
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(undone.inverse.isEmpty());
}

// Two items of one name moved into one folder, the first renamed aside to make room for the
// second: the first item moved twice, and its name in the folder was the second's place. The
// record forms a chain, yet each item must retrace every step.
TEST_F(FileUndoTest, ItemMovedTwiceInAChainGoesAllTheWayBack) {
    dir.write("one/x", "first");
    dir.write("two/x", "second");
    auto dst = dir.mkdir("dst");
    TransferEngine engine({.action = TransferAction::move,
                           .sources = {dir / "one/x", dir / "two/x"},
                           .destination = dst,
                           .conflictPolicy = ConflictChoice::renameExisting});
    OperationReport report = engine.run();
    ASSERT_TRUE(report.isCompleteSuccess());
    ASSERT_EQ(names(dst), (std::vector<std::string>{"x", "x (old)"}));

    auto undone = revert({"Move", report.undoChanges});
    EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
    EXPECT_EQ(read(dir / "one/x"), "first");
    EXPECT_EQ(read(dir / "two/x"), "second");
    EXPECT_TRUE(names(dst).empty());

    auto redone = revert(undone.inverse);
    EXPECT_TRUE(redone.isComplete()) << ::testing::PrintToString(messages(redone));
    EXPECT_EQ(read(dst / "x (old)"), "first");
    EXPECT_EQ(read(dst / "x"), "second");
    EXPECT_EQ(names(dst), (std::vector<std::string>{"x", "x (old)"}));
}

// The existing item was renamed to make room, and a new item took the moved one's old place
// before the undo. Neither item can finish its way back, so each returns to where the undo found
// it, under its visible name, and each problem names that place.
TEST_F(FileUndoTest, StepsThatCannotFinishLeaveNoItemUnderAHiddenName) {
    dir.write("S/x", "moved");
    dir.write("D/x", "existing");
    TransferEngine engine({.action = TransferAction::move,
                           .sources = {dir / "S/x"},
                           .destination = dir / "D",
                           .conflictPolicy = ConflictChoice::renameExisting});
    OperationReport report = engine.run();
    ASSERT_TRUE(report.isCompleteSuccess());
    ASSERT_EQ(names(dir / "D"), (std::vector<std::string>{"x", "x (old)"}));
    dir.write("S/x", "newcomer");

    auto undone = revert({"Move", report.undoChanges});
    EXPECT_EQ(names(dir / "D"), (std::vector<std::string>{"x", "x (old)"}));
    EXPECT_EQ(read(dir / "D/x"), "moved");
    EXPECT_EQ(read(dir / "D/x (old)"), "existing");
    EXPECT_EQ(read(dir / "S/x"), "newcomer");
    std::vector<fs::path> places;
    for (const auto& p : undone.problems) places.push_back(p.url);
    EXPECT_EQ(places, (std::vector<fs::path>{dir / "D/x", dir / "D/x (old)"}));
    EXPECT_EQ(messages(undone)[0], "Another item named “x” is now in its old place, so it was left where it is.");
    EXPECT_TRUE(undone.inverse.isEmpty());
}

TEST_F(FileUndoTest, NewFolderAndTrashUndoneAndRedone) {
    auto folder = dir.mkdir("work/New Folder");
    auto undone = revert({"New Folder", {UndoChange::created(folder)}});
    EXPECT_TRUE(undone.isComplete());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(revert(undone.inverse).isComplete());
    EXPECT_TRUE(fs::is_directory(folder));

    auto file = dir.write("work/note", "keep me");
    auto report = TrashOperation::run({file}, OperationContext{});
    ASSERT_FALSE(fs::exists(file));
    auto restored = revert({"Move to Trash", report.undoChanges});
    EXPECT_TRUE(restored.isComplete()) << ::testing::PrintToString(messages(restored));
    EXPECT_EQ(read(file), "keep me");
    EXPECT_TRUE(names(trashInfo()).empty());
    EXPECT_TRUE(revert(restored.inverse).isComplete());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(names(trashFiles()).size(), 1u);
}

TEST_F(FileUndoTest, RefusedStepsAreReportedAndTheOthersStillRun) {
    auto dst = dir.mkdir("dst");
    for (const char* n : {"edited", "deleted", "fine"}) dir.write(std::string("src/") + n, n);
    auto moved = transfer(TransferAction::move, {dir / "src/edited", dir / "src/deleted", dir / "src/fine"}, dst,
                          "Move");
    std::ofstream(dst / "edited", std::ios::app) << " more";
    fs::remove(dst / "deleted");

    auto renamedFrom = dir.write("old-name", "r");
    fs::rename(renamedFrom, dir / "new-name");
    dir.write("old-name", "newcomer");

    auto gone = dir.write("gone", "g");
    auto trashed = TrashOperation::run({gone}, OperationContext{});
    fs::remove(trashFiles() / "gone");

    UndoRecord record{"Mixed", moved.changes};
    record.changes.push_back(UndoChange::moved(renamedFrom, dir / "new-name"));
    record.changes.insert(record.changes.end(), trashed.undoChanges.begin(), trashed.undoChanges.end());
    auto outcome = revert(record);

    EXPECT_EQ(messages(outcome),
              (std::vector<std::string>{
                  "“gone” is no longer in the Trash (it may have been emptied).",
                  "Another item named “old-name” is now in its old place, so it was left where it is.",
                  "“deleted” is no longer where the operation left it.",
                  "“edited” changed after the operation, so it was left as it is."}));
    std::vector<FileUndoError::Kind> kinds;
    for (const auto& p : outcome.problems) {
        auto* e = p.errorAs<FileUndoError>();
        ASSERT_TRUE(e) << p.message();
        kinds.push_back(e->kind());
    }
    EXPECT_EQ(kinds, (std::vector<FileUndoError::Kind>{FileUndoError::Kind::goneFromTrash,
                                                       FileUndoError::Kind::placeTaken, FileUndoError::Kind::missing,
                                                       FileUndoError::Kind::changedSince}));
    EXPECT_EQ(read(dir / "src/fine"), "fine");  // the one step that could run did
    EXPECT_EQ(read(dst / "edited"), "edited more");
    EXPECT_EQ(read(dir / "new-name"), "r");
    EXPECT_EQ(read(dir / "old-name"), "newcomer");
    ASSERT_EQ(outcome.inverse.changes.size(), 1u);
}

TEST_F(FileUndoTest, AnotherItemAtTheSamePlaceInTheTrashIsLeftAlone) {
    auto file = dir.write("report", "the trashed one");
    auto trashed = TrashOperation::run({file}, OperationContext{});
    ASSERT_EQ(trashed.undoChanges.size(), 1u);
    auto inTrash = std::get<UndoChange::Trashed>(trashed.undoChanges[0].value).inTrash;
    // The Trash was emptied and another item came to the same place.
    fs::remove(inTrash);
    std::ofstream(inTrash) << "someone else";

    auto outcome = revert({"Move to Trash", trashed.undoChanges});
    EXPECT_EQ(messages(outcome),
              (std::vector<std::string>{"“report” changed after the operation, so it was left as it is."}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read(inTrash), "someone else");
    EXPECT_TRUE(outcome.inverse.isEmpty());
}

TEST_F(FileUndoTest, MoveBackStoppedByTheFreeSpaceCheckIsAProblem) {
    test::ScratchMount small(dir / "small");  // 4 MiB
    if (!small.mounted()) GTEST_SKIP() << "this process may not mount a file system";
    std::ofstream(dir / "small/big") << std::string(3 << 20, 'b');
    auto dst = dir.mkdir("dst");
    auto record = transfer(TransferAction::move, {dir / "small/big"}, dst, "Move");
    std::ofstream(dir / "small/filler") << std::string(2 << 20, 'f');

    auto outcome = revert(record);
    ASSERT_EQ(outcome.problems.size(), 1u);
    auto* error = outcome.problems[0].errorAs<FileUndo::NotMovedBackError>();
    ASSERT_TRUE(error) << outcome.problems[0].message();
    ASSERT_TRUE(error->abortReason());
    EXPECT_NE(outcome.problems[0].message().find(*error->abortReason()), std::string::npos);
    EXPECT_EQ(fs::file_size(dst / "big"), 3u << 20);
    EXPECT_FALSE(fs::exists(dir / "small/big"));
    EXPECT_TRUE(outcome.inverse.isEmpty());
}

TEST_F(FileUndoTest, CancelledBeforeTheFirstStep) {
    auto file = dir.write("copy", "c");
    OperationContext context;
    context.cancellation->cancel();
    auto outcome = FileUndo::revert({"Copy", {UndoChange::created(file)}}, context);
    EXPECT_TRUE(outcome.isComplete());
    EXPECT_TRUE(outcome.inverse.isEmpty());
    EXPECT_TRUE(fs::exists(file));
}

// An undo cancelled part way keeps what it did not reach to be taken back later: items put back
// from the Trash, items moved back.
TEST_F(FileUndoTest, ACancelledUndoKeepsWhatItDidNotReach) {
    std::vector<fs::path> files;
    for (const char* name : {"a", "b", "c", "d", "e"}) files.push_back(dir.write(std::string("work/") + name, name));
    const auto undoCancelledAtTheSecondItem = [&](const UndoRecord& record) {
        OperationContext context;
        auto faulty = test::FaultyFileSystem::make();
        context.fileSystem = faulty;
        faulty->beforeNext(FileSystem::Call::rename, [&] {
            faulty->beforeNext(FileSystem::Call::rename, [&] { context.cancellation->cancel(); });
        });
        const UndoOutcome outcome = FileUndo::revert(record, context);
        EXPECT_TRUE(outcome.isComplete()) << record.name;
        EXPECT_EQ(outcome.inverse.changes.size(), 2u) << record.name;
        EXPECT_EQ(outcome.remaining.changes.size(), record.changes.size() - 2) << record.name;
        // Nothing refused them: no advice on deleting them by hand.
        EXPECT_EQ(FileUndo::adviceOn(outcome), std::nullopt) << record.name;
        // The rest goes back on a later attempt.
        const UndoOutcome rest = revert(outcome.remaining);
        EXPECT_TRUE(rest.isComplete()) << ::testing::PrintToString(messages(rest));
        for (const fs::path& file : files) EXPECT_EQ(read(file), file.filename().string()) << record.name;
    };
    undoCancelledAtTheSecondItem({"Move to Trash", TrashOperation::run(files, OperationContext{}).undoChanges});
    EXPECT_TRUE(names(trashFiles()).empty());
    undoCancelledAtTheSecondItem(transfer(TransferAction::move, files, dir.mkdir("into"), "Move"));
    EXPECT_TRUE(names(dir / "into").empty());
}

// Created items the Trash did not take stay, and the advice fits why: room or writing only where
// the Trash was refused those.
TEST_F(FileUndoTest, TheAdviceOnItemsLeftInPlaceFitsWhyTheyStayed) {
    struct Case {
        int code;
        const char* says;
    };
    for (const Case& c : {Case{ENOSPC, "Free some space on their volume, or make it writable"},
                          Case{EROFS, "Free some space on their volume, or make it writable"},
                          Case{EIO, "Those items are still in place, and this step stays in the Edit menu to be tried "
                                    "again; or delete them yourself."}}) {
        SCOPED_TRACE(c.code);
        auto file = dir.write("copy-" + std::to_string(c.code), "c");
        OperationContext context;
        context.trash = [&](const fs::path& item) -> std::optional<fs::path> { throw TrashError::failed(c.code, item); };
        auto outcome = FileUndo::revert({"Copy", {UndoChange::created(file)}}, context);
        EXPECT_EQ(read(file), "c");
        const auto advice = FileUndo::adviceOn(outcome);
        ASSERT_TRUE(advice);
        EXPECT_NE(advice->find(c.says), std::string::npos) << *advice;
    }
    auto file = dir.write("taken", "t");
    EXPECT_FALSE(FileUndo::adviceOn(revert({"Copy", {UndoChange::created(file)}})));
}

TEST_F(FileUndoTest, ChangeWithoutStampIsUndoneWithoutComparison) {
    auto file = dir.write("copy", "c");
    UndoRecord record{"Copy", {UndoChange{UndoChange::Created{file, std::nullopt}}}};
    std::ofstream(file, std::ios::app) << "changed since";
    int trashed = 0;
    OperationContext context;
    context.trash = [&](const fs::path& item) -> std::optional<fs::path> {
        ++trashed;
        fs::remove(item);
        return std::nullopt;
    };
    auto outcome = FileUndo::revert(record, context);
    EXPECT_TRUE(outcome.isComplete());
    EXPECT_EQ(trashed, 1);
    ASSERT_EQ(outcome.inverse.changes.size(), 1u);
    // No place in the Trash was given: the inverse names the item's own place.
    EXPECT_EQ(std::get<UndoChange::Trashed>(outcome.inverse.changes[0].value).inTrash, file);
}

// A rename and a swap at the bottom of a tree deeper than a path can name (about 6,300 bytes):
// both go back, the swap through its aside names, and no aside name is left.
TEST_F(FileUndoTest, ItemsDeeperThanAPathCanNameGoBack) {
    constexpr int kDepth = 300;
    varomel::test::makeDeepTree(dir / "deep", kDepth);
    fs::path bottom = dir / "deep";
    for (int level = 0; level < kDepth; ++level) {
        const std::string digits = std::to_string(level);
        bottom /= "level-" + std::string(10 - digits.size(), '0') + digits + "-dir";
    }
    ASSERT_GT(bottom.native().size(), std::size_t(PATH_MAX));
    // Acting from the bottom folder's descriptor, as no path reaches it.
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& part : bottom.lexically_relative(dir.path())) {
        int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
    }
    auto write = [&](const char* name, const std::string& text) {
        int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
    };
    auto readAt = [&](const char* name) {
        std::string text(16, '\0');
        int fd = ::openat(folder, name, O_RDONLY);
        if (fd < 0) return std::string("(missing)");
        text.resize(std::size_t(std::max<ssize_t>(0, ::read(fd, text.data(), text.size()))));
        ::close(fd);
        return text;
    };
    write("plain", "plain");
    write("a", "was a");
    write("b", "was b");
    ASSERT_EQ(::renameat(folder, "plain", folder, "renamed"), 0);
    ASSERT_EQ(::renameat(folder, "a", folder, "t"), 0);
    ASSERT_EQ(::renameat(folder, "b", folder, "a"), 0);
    ASSERT_EQ(::renameat(folder, "t", folder, "b"), 0);

    auto renamed = revert({"Rename", {UndoChange::moved(bottom / "plain", bottom / "renamed")}});
    EXPECT_TRUE(renamed.isComplete()) << ::testing::PrintToString(messages(renamed));
    auto swapped = revert({"Rename", {UndoChange::moved(bottom / "a", bottom / "b"), UndoChange::moved(bottom / "b", bottom / "a")}});
    EXPECT_TRUE(swapped.isComplete()) << ::testing::PrintToString(messages(swapped));

    EXPECT_EQ(readAt("plain"), "plain");
    EXPECT_EQ(readAt("renamed"), "(missing)");
    EXPECT_EQ(readAt("a"), "was a");
    EXPECT_EQ(readAt("b"), "was b");
    std::vector<std::string> left;
    if (DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY))) {
        while (dirent* entry = ::readdir(listing))
            if (entry->d_name[0] != '.' || std::string(entry->d_name).rfind(".varomel-undo-", 0) == 0) left.push_back(entry->d_name);
        ::closedir(listing);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a", "b", "plain"}));
    ::close(folder);
}

// A move between the bottom of a tree deeper than a path can name, on another volume, and a
// folder here: undo copies it back down across volumes, redo brings it up again, each from open
// folders, with nothing left behind on the side it left.
TEST_F(FileUndoTest, MoveAcrossVolumesToAndFromBelowPathMax) {
    test::OtherVolumeDir other(dir.path());
    if (!other.path()) GTEST_SKIP() << other.skipReason();
    struct RemoveDeep {
        fs::path root;
        ~RemoveDeep() { test::shell("rm -rf " + test::shellQuoted(root)); }
    } removeDeep{*other.path() / "deep"};
    constexpr int kDepth = 300;
    varomel::test::makeDeepTree(*other.path() / "deep", kDepth);
    fs::path bottom = *other.path() / "deep";
    int folder = ::open(bottom.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kDepth; ++level) {
        const std::string digits = std::to_string(level);
        const std::string name = "level-" + std::string(10 - digits.size(), '0') + digits + "-dir";
        bottom /= name;
        int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
    }
    ASSERT_GT(bottom.native().size(), std::size_t(PATH_MAX));
    struct CloseFd {
        int fd;
        ~CloseFd() { ::close(fd); }
    } closeFolder{folder};
    auto isAtBottom = [&] {
        struct stat st;
        return ::fstatat(folder, "far", &st, AT_SYMLINK_NOFOLLOW) == 0;
    };

    int fd = ::openat(folder, "far", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "far away", 8), 8);
    ::close(fd);
    auto dst = dir.mkdir("dst");
    UndoRecord record;
    {
        const int into = ::open(dst.c_str(), O_RDONLY | O_DIRECTORY);
        TransferEngine engine({.action = TransferAction::move, .destination = dst}, {{folder, "far", bottom / "far"}}, into);
        ::close(into);
        OperationReport report = engine.run();
        ASSERT_TRUE(report.isCompleteSuccess());
        record = {"Move", report.undoChanges};
    }
    ASSERT_EQ(read(dst / "far"), "far away");
    ASSERT_FALSE(isAtBottom());

    auto undone = revert(record);
    EXPECT_TRUE(undone.isComplete()) << ::testing::PrintToString(messages(undone));
    EXPECT_TRUE(isAtBottom());
    EXPECT_TRUE(names(dst).empty());

    auto redone = revert(undone.inverse);
    EXPECT_TRUE(redone.isComplete()) << ::testing::PrintToString(messages(redone));
    EXPECT_EQ(read(dst / "far"), "far away");
    EXPECT_FALSE(isAtBottom());
}

// The user moved private files into a folder of a group's folder (which the group may write, not
// sticky); another account keeps swapping that folder for a link to a folder of its own holding
// files of the same names. Undo moves back only the user's own files, each from the folder it was
// checked in: nothing of the other account's lands in the user's private folder.
TEST(FileUndoRace, AnotherAccountSwappingAFolderGetsNothingMovedBackInItsPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    const test::Account user = test::kUser, other = test::kOtherUser;
    TempDir dir(test::kOpenToAllAccounts);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    constexpr int kFiles = 200;
    UndoRecord record{"Move", {}};
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        dir.write("theirs/" + name, "planted");
        const auto moved = dir.write("shared/sub/" + name, "mine");
        record.changes.push_back(UndoChange::moved(dir / "private" / name, moved));
    }
    dir.mkdir("private");
    fs::create_symlink("../theirs", dir / "shared/.swap");
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
        const bool theirs = item.path().parent_path().filename() == "theirs" || item.path().filename() == "theirs";
        const bool folder = item.is_directory() && !item.is_symlink();
        ASSERT_TRUE(test::giveTo(item.path(), theirs || item.is_symlink() ? other : user, theirs ? 0777 : folder ? 0700 : 0600));
    }
    ASSERT_TRUE(test::giveTo(dir / "shared", {0, user.group}, 0775));
    ASSERT_TRUE(test::giveTo(dir / "shared/sub", user, 0755));
    const auto theirsBefore = test::treeOf(dir / "theirs");

    std::optional<int> code;
    {
        test::Racer racer(dir / "shared", other, [] { ::renameat2(AT_FDCWD, "sub", AT_FDCWD, ".swap", RENAME_EXCHANGE); });
        code = test::inChild(dir.path(), {.account = user}, [&] {
            // Again while the other account had the folder swapped all along (a busy machine may
            // not run both at once).
            bool movedBack = false;
            for (int round = 0; !movedBack && test::triedAgainLater(round); ++round)
                movedBack = !FileUndo::revert(record, OperationContext{}).inverse.changes.empty();
            return movedBack ? 0 : 1;
        });
    }
    ASSERT_TRUE(test::swapBack(dir / "shared", "sub", ".swap"));
    ASSERT_TRUE(code) << "cannot become two accounts here";
    EXPECT_EQ(*code, 0) << "nothing was moved back";
    EXPECT_EQ(test::treeOf(dir / "theirs"), theirsBefore);
    int back = 0;
    for (const auto& [name, item] : test::treeOf(dir / "private")) {
        EXPECT_EQ(read(dir / "private" / name), "mine") << name;
        EXPECT_FALSE(fs::exists(dir / "shared/sub" / name)) << name;
        ++back;
    }
    EXPECT_EQ(back + int(test::namesIn(dir / "shared/sub").size()), kFiles);
}
