#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/DialogAutomation.h"
#include "app/kit/QuestionBridge.h"
#include "app/shell/MainMenu.h"
#include "app/window/FileUndoCommands.h"
#include "core/localization/L10n.h"
#include "support/Files.h"
#include "support/OperationTestSupport.h"
#include "support/TempDir.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::Gate;
using varomel::test::processFor;
using varomel::test::processUntil;

namespace {

class FileUndoCenterTest : public ::testing::Test {
protected:
    FileUndoCenterTest() {
        undo.setServices(services);
        undo.setOnFinished([this] { ++refreshes; });
        // The test's own Trash: a folder beside the files; a closed gate holds it up.
        undo.setTrash([this](const Path& item) -> std::optional<Path> {
            if (holdTrash) gate.wait();
            auto aside = dir.mkdir("trash") / item.filename();
            std::filesystem::rename(item, aside);
            return aside;
        });
    }
    ~FileUndoCenterTest() override {
        gate.open();
        jobs.stopAll();
        processFor(50);
    }

    // Copies src/name into dst through the runner, which records the entry.
    void copy(const std::string& name) {
        auto source = dir.write("src/" + name, "data " + name);
        dir.mkdir("dst");
        bool done = false;
        Job* job = OperationRunner::transfer(
            services, {.action = TransferAction::copy, .sources = {source}, .destination = dir / "dst"}, nullptr);
        QObject::connect(job, &Job::ended, [&] { done = true; });
        ASSERT_TRUE(processUntil([&] { return done; }));
    }
    bool idle() {
        return processUntil([this] { return undo.isIdle(); });
    }

    varomel::test::English english;
    varomel::test::TempDir dir;
    DialogAutomation automation;
    QuestionBridge bridge;
    FileUndoCenter undo;
    Jobs jobs;
    OperationServices services{Dialogs(&automation), &bridge, &undo, {}, std::nullopt, &jobs};
    Gate gate;
    bool holdTrash = false;
    int refreshes = 0;
};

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

TEST_F(FileUndoCenterTest, TextBeingEditedIsUndoneBeforeFilesAndTheMenuTitleFollows) {
    FileUndoCommands commands(undo);
    QWidget window;
    auto* field = new QLineEdit;
    (new QVBoxLayout(&window))->addWidget(field);
    auto& router = CommandRouter::instance();
    router.setWindowHandler(&window, &commands);

    window.show();
    window.activateWindow();
    field->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(router.validate(Commands::undo).enabled);  // nothing typed, nothing recorded

    copy("b");
    QTest::keyClicks(field, "xy");
    auto state = router.validate(Commands::undo);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.title.has_value());  // the plain "Undo" of the text field
    for (int i = 0; i < 3 && field->isUndoAvailable(); ++i) ASSERT_TRUE(router.dispatch(Commands::undo));
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(undo.canUndo());  // typing went first

    state = router.validate(Commands::undo);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.title, QStringLiteral("Undo Copy"));
    ASSERT_TRUE(router.dispatch(Commands::undo));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/b"));
    router.setWindowHandler(&window, nullptr);
}

// The keys, typed in a text field, go where the Edit menu's items go: to the field while it has
// typing to take back or bring back, else to the files.
TEST_F(FileUndoCenterTest, UndoAndRedoKeysInATextFieldWithNothingToTakeBackReachTheFiles) {
    FileUndoCommands commands(undo);
    QMainWindow window;
    window.setMenuBar(MainMenu::build());
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    auto& router = CommandRouter::instance();
    router.setWindowHandler(&window, &commands);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    copy("b");
    const QKeySequence undoKey = QKeySequence::fromString(QStringLiteral("Ctrl+Z"));
    const QKeySequence redoKey = QKeySequence::fromString(QStringLiteral("Ctrl+Shift+Z"));

    QTest::keySequence(field, undoKey);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/b"));
    QTest::keySequence(field, redoKey);
    ASSERT_TRUE(idle());
    EXPECT_EQ(varomel::test::contents(dir / "dst/b"), "data b");

    QTest::keyClicks(field, "xy");
    QTest::keySequence(field, undoKey);
    EXPECT_EQ(field->text(), QString());
    QTest::keySequence(field, redoKey);
    EXPECT_EQ(field->text(), QStringLiteral("xy"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(varomel::test::contents(dir / "dst/b"), "data b");  // the typing went, not the copy
    router.setWindowHandler(&window, nullptr);
}

}  // namespace
