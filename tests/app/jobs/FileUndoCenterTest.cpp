#include "app/jobs/FileUndoCenter.h"
#include "core/localization/L10n.h"
#include "core/platform/TrashError.h"
#include "support/FaultyFileSystem.h"
#include "support/UndoTestSupport.h"

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::processFor;

namespace {

class FileUndoCenterTest : public varomel::test::UndoCenterTest {};

TEST_F(FileUndoCenterTest, UndoTakesACopyAwayAndRedoBringsItBackExactly) {
    copy("report.txt");
    ASSERT_EQ(undo.undoMenuTitle(), "Undo Copy");
    ASSERT_EQ(undo.redoMenuTitle(), "Redo");

    undo.undo();
    EXPECT_FALSE(undo.canUndo());  // the history changes at once, before the job ends
    EXPECT_EQ(undo.redoMenuTitle(), "Redo Copy");
    ASSERT_TRUE(idle());
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/report.txt"));
    EXPECT_EQ(varomel::test::contents(dir / "trash/report.txt"), "data report.txt");
    EXPECT_EQ(refreshes, 1);

    undo.redo();
    ASSERT_TRUE(idle());
    EXPECT_EQ(varomel::test::contents(dir / "dst/report.txt"), "data report.txt");
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Copy");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(automation.alerts.empty());
}

TEST_F(FileUndoCenterTest, RedoChosenWhileItsUndoStillRunsWaitsForItAndThenRedoes) {
    copy("a");
    holdTrash = true;
    undo.undo();
    undo.redo();  // the undo job is held in the trash: nothing to replay yet
    processFor(100);
    EXPECT_FALSE(undo.isIdle());
    gate.open();
    ASSERT_TRUE(idle());
    EXPECT_EQ(varomel::test::contents(dir / "dst/a"), "data a");
    EXPECT_FALSE(std::filesystem::exists(dir / "trash/a"));
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Copy");
}

TEST_F(FileUndoCenterTest, OnlyARedoThatCanRunIsOffered) {
    // An undo refused because the copy changed since says why and offers no Redo.
    copy("a");
    dir.write("dst/a", "changed since, and longer");
    undo.undo();
    ASSERT_TRUE(idle());
    EXPECT_EQ(automation.alerts.size(), 1u);
    EXPECT_EQ(varomel::test::contents(dir / "dst/a"), "changed since, and longer");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.redoMenuTitle(), "Redo");

    // A Redo chosen while that undo still ran goes too, and offers no Undo of it either.
    copy("b");
    dir.write("dst/b", "changed since, and longer");
    undo.undo();
    undo.redo();  // queued behind the undo, whose answer comes later
    ASSERT_TRUE(idle());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_FALSE(undo.canUndo());

    // A copy whose every item was skipped is a new operation: the older Redo goes.
    copy("c");
    undo.undo();
    ASSERT_TRUE(idle());
    ASSERT_EQ(undo.redoMenuTitle(), "Redo Copy");
    copy("b");  // dst/b exists: the conflict is skipped, nothing is copied
    EXPECT_EQ(varomel::test::contents(dir / "dst/b"), "changed since, and longer");
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(FileUndoCenterTest, KeepsThirtyEntriesAndIgnoresEmptyRecords) {
    undo.record(UndoRecord{"Nothing", {}});
    EXPECT_EQ(undo.recorded(), 0);
    EXPECT_FALSE(undo.canUndo());
    for (int i = 1; i <= 31; ++i)
        undo.record(UndoRecord{"Step " + std::to_string(i), {UndoChange::created(dir / std::to_string(i))}});
    EXPECT_EQ(undo.recorded(), 31);
    int undone = 0;
    std::string last;
    while (undo.canUndo()) {
        last = undo.undoActionName();
        undo.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 30);
    EXPECT_EQ(last, "Step 2");  // the first was dropped
    ASSERT_TRUE(idle());
    // The items never existed: each job reports its problem, and nothing remains to redo.
    EXPECT_EQ(automation.alerts.size(), 30u);
    undo.redo();
    ASSERT_TRUE(idle());
    EXPECT_EQ(refreshes, 30);
}

// A copy onto a volume whose Trash takes nothing (full, or read-only): the undo says what stands in
// the way and what to do, and stays in the history, so it can be chosen again once it can work.
TEST_F(FileUndoCenterTest, AnUndoTheTrashRefusesStaysToBeTriedAgain) {
    copy("a");
    bool refuse = true;
    undo.setTrash([&](const Path& item) -> std::optional<Path> {
        if (refuse) throw TrashError::noTrashFolder(item);
        auto aside = dir.mkdir("trash") / item.filename();
        std::filesystem::rename(item, aside);
        return aside;
    });
    undo.undo();
    ASSERT_TRUE(idle());
    EXPECT_EQ(varomel::test::contents(dir / "dst/a"), "data a");
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Copy");
    EXPECT_FALSE(undo.canRedo());
    ASSERT_EQ(automation.alerts, std::vector<std::string>{"Undo finished with 1 problem."});
    EXPECT_EQ(automation.alertBodies.at(0),
              "0 of 1 item moved to the Trash.\n"
              "\u2022 “a” can’t be moved to the Trash because its volume has no usable Trash folder. It was left where "
              "it is.\n\n"
              "Those items are still in place, and this step stays in the Edit menu to be tried again. Free some space "
              "on their volume, or make it writable, so that its Trash can take them; or delete them yourself.");

    refuse = false;
    undo.undo();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/a"));
    EXPECT_EQ(varomel::test::contents(dir / "trash/a"), "data a");
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoMenuTitle(), "Redo Copy");
    EXPECT_EQ(automation.alerts.size(), 1u);
}

// Undo reports count items as the operations' own reports do, and say what the undo did.
TEST_F(FileUndoCenterTest, AnUndoReportSaysHowManyItemsItTookBack) {
    UndoRecord trashed{"Move to Trash", {}};
    for (const char* name : {"a", "b", "c"}) {
        auto item = dir.write(std::string("src/") + name, name);
        auto inTrash = dir.mkdir("bin") / name;
        std::filesystem::rename(item, inTrash);
        trashed.changes.push_back(UndoChange::trashed(item, inTrash));
    }
    std::filesystem::remove(dir / "bin/c");  // emptied from the Trash meanwhile
    undo.record(trashed);
    undo.undo();
    ASSERT_TRUE(idle());
    ASSERT_EQ(automation.alerts, std::vector<std::string>{"Undo finished with 1 problem."});
    const std::string& body = automation.alertBodies.at(0);
    EXPECT_EQ(body.substr(0, body.find('\n')), "2 of 3 items put back.");
    EXPECT_EQ(varomel::test::contents(dir / "src/b"), "b");
}

}  // namespace

namespace {

// A new folder, then a move to another volume that copied its file but could not remove the
// source: Undo takes back the move (its stray copy goes, the source stays), not the folder made
// before it, and says what it did where no pane shows it.
TEST_F(FileUndoCenterTest, UndoAfterAMoveThatLeftItsSourceTakesBackThatMove) {
    const auto keepme = dir.mkdir("a/keepme");
    undo.record(UndoRecord{"New Folder", {UndoChange::created(keepme)}});
    const auto source = dir.write("ro/inro.txt", "text");
    dir.mkdir("dst");
    auto between = varomel::test::FaultyFileSystem::make();
    between->refuseRenamingBetweenFolders();
    between->failCall(FileSystem::Call::remove, 1, EACCES, 0);
    OperationServices moving = services;
    moving.fileSystem = between;
    bool done = false;
    Job* job = OperationRunner::transfer(
        moving, {.action = TransferAction::move, .sources = {source}, .destination = dir / "dst"}, nullptr);
    QObject::connect(job, &Job::ended, [&] { done = true; });
    ASSERT_TRUE(varomel::test::processUntil([&] { return done; }));
    ASSERT_EQ(varomel::test::contents(dir / "dst/inro.txt"), "text");
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Move");

    undo.undo();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(std::filesystem::is_directory(keepme));
    EXPECT_EQ(varomel::test::contents(source), "text");
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/inro.txt"));
    EXPECT_EQ(varomel::test::contents(dir / "trash/inro.txt"), "text");
    EXPECT_EQ(undo.undoMenuTitle(), "Undo New Folder");

    ASSERT_EQ(finished.size(), 1u);
    const auto unseen = FileUndoCenter::unseenNote(finished[0], {dir / "a", dir / "ro"});
    ASSERT_TRUE(unseen);
    EXPECT_EQ(unseen->headline, "Undone: Move");
    EXPECT_EQ(unseen->body, "“inro.txt” was moved from " + (dir / "dst").native() + " to the Trash.");
    EXPECT_FALSE(FileUndoCenter::unseenNote(finished[0], {dir / "a", dir / "dst"}));
}

// The note reads in the interface language and lists at most three items.
TEST_F(FileUndoCenterTest, TheNoteOfAnUnseenUndoIsTranslatedAndShort) {
    FileUndoCenter::Done done{"Move", false, {}, {}};
    for (const char* name : {"a", "b", "c", "d", "e"})
        done.changes.push_back(UndoChange::moved(dir / "x" / name, dir / "y" / name));
    L10n::setBundle(L10n::Bundle::forLanguage("de"));
    const auto note = FileUndoCenter::unseenNote(done, {dir / "z"});
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->headline, "Widerrufen: Move");
    const std::string y = (dir / "y").native();
    EXPECT_EQ(note->body, "„a“ wurde nach " + y + " verschoben.\n„b“ wurde nach " + y + " verschoben.\n„c“ wurde nach " + y +
                              " verschoben.\n" + "…und 2 weitere.");
}

}  // namespace
