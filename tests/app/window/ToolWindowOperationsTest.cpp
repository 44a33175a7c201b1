/*
 * Runs batch renames and folder syncs from a main window's commands and checks the disk, the
 * panes, the undo history and the quit questions. The fixture shows two temporary folders; a test
 * fills them, issues a command, takes the tool window from its static current() and drives its
 * model directly. Results come in through the event loop, so checks wait with processUntil, while
 * the quit tests handle no events between starting a job and closing the window.
 */
#include "WindowTestSupport.h"
#include "app/commands/Commands.h"

#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "support/OperationTestSupport.h"

#include <QPointer>

using namespace varomel;
using namespace varomel::test;
using app::Jobs;
using app::SyncWindowController;

namespace {

// Batch Rename and Sync Folders opened from a main window, run in the window's frame: its undo
// history, its pane reloads and its quit path.
class ToolWindowOperations : public WindowTest {
protected:
    ToolWindowOperations() { show(left, right); }
    ~ToolWindowOperations() override {
        // Jobs stop first, so none is still at work while the windows go. Tool windows are
        // top-level widgets of their own and are closed one by one; the events that follow are
        // handled before the base is torn down.
        controller->jobs().stopAll();
        for (auto* w : QApplication::topLevelWidgets())
            if (w != controller->window()) w->close();
        processFor(20);
    }

    // Keeps the order the pane shows, so comparing the result with a vector checks the sorting as
    // well as the names.
    static std::vector<std::string> rowNames(app::PaneViewController* pane) {
        std::vector<std::string> names;
        for (int r = 0; r < pane->rowCount(); ++r)
            if (!pane->row(r).isParentLink) names.push_back(pane->row(r).name);
        return names;
    }


    // Default member initializers run before the constructor's body, so both folders exist when
    // show() is called.
    Path left = dir.mkdir("left");
    Path right = dir.mkdir("right");
};

TEST_F(ToolWindowOperations, BatchRenameReloadsThePanesAndTheWindowsUndoTakesItBack) {
    const std::vector<std::string> before{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
    for (const auto& name : before) dir.write("left/" + name);
    waitBoth([&] { controller->refreshPanes(); });
    selectNames(controller->leftPane(), {before.begin(), before.end()});

    controller->performCommand(app::Commands::batchRename, {});
    // The QPointer turns null when the window is destroyed, which is how the wait below learns
    // that the tool has gone after applying.
    QPointer<app::BatchRenameWindowController> w = app::BatchRenameWindowController::current();
    ASSERT_TRUE(w);
    BatchRenameRule rule;
    // [C] is the counter: with two digits a.txt becomes photo-01.txt and e.txt becomes
    // photo-05.txt, the extension being kept though the template doesn't name it.
    rule.nameTemplate = "photo-[C]";
    rule.counterDigits = 2;
    w->model()->setRule(rule);
    w->model()->apply();
    ASSERT_TRUE(processUntil([&] { return w.isNull() && !controller->jobs().anyRunning(); }));
    const std::vector<std::string> after{"photo-01.txt", "photo-02.txt", "photo-03.txt", "photo-04.txt",
                                         "photo-05.txt"};
    EXPECT_EQ(namesIn(left), after);
    EXPECT_TRUE(processUntil([&] { return rowNames(controller->leftPane()) == after; }));
    EXPECT_EQ(controller->undoCenter().undoMenuTitle(), "Undo Batch rename");
    // The cursor goes with the items, never to "..".
    EXPECT_TRUE(processUntil([&] { return cursorName(controller->leftPane()) == "photo-01.txt"; }));

    controller->performCommand(app::Commands::undo, {});
    ASSERT_TRUE(processUntil([&] { return controller->undoCenter().isIdle(); }));
    EXPECT_EQ(namesIn(left), before);
    EXPECT_TRUE(processUntil([&] { return rowNames(controller->leftPane()) == before; }));
    EXPECT_TRUE(processUntil([&] { return cursorName(controller->leftPane()) == "a.txt"; }));
    EXPECT_TRUE(automation.alerts.empty());
}

TEST_F(ToolWindowOperations, QuittingDuringASyncAsksStopsItAndRecordsWhatItDid) {
    ASSERT_TRUE(writeSparseFile(left / "big", 512LL << 20, 1 << 16));
    dir.write("left/small", "s");
    controller->performCommand(app::Commands::syncFolders, {});
    auto* window = SyncWindowController::current();
    ASSERT_TRUE(window);
    app::SyncModel* model = window->model();
    model->compare();
    ASSERT_TRUE(processUntil([&] { return model->compared(); }));
    ASSERT_EQ(model->rows().size(), 2u);

    model->sync();
    ASSERT_TRUE(controller->jobs().anyChangingFiles());
    QSignalSpy closed(controller.get(), &app::MainWindowController::windowClosed);
    controller->window()->close();  // "Stop and Quit"
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Stop the running operations and quit?"});
    // The job has already stopped when close() returns; windowClosed is waited for separately,
    // through the event loop.
    EXPECT_FALSE(controller->jobs().anyChangingFiles());
    ASSERT_TRUE(processUntil([&] { return closed.count() == 1; }));

    // What was copied stays, under its own name, and can be taken back; nothing half-made remains.
    const auto copied = namesIn(right);
    // How far the sync got depends on timing, so the expected history is derived from the disk: an
    // empty right folder means 0 entries and an empty action name, one or two files mean a single
    // "Sync Folders" entry.
    for (const auto& name : copied) EXPECT_TRUE(name == "big" || name == "small") << name;
    EXPECT_EQ(controller->undoCenter().recorded(), copied.empty() ? 0 : 1);
    EXPECT_EQ(controller->undoCenter().undoActionName(), copied.empty() ? "" : "Sync Folders");
}

// A comparison only reads: quitting asks nothing about it and stops it on the way.
TEST_F(ToolWindowOperations, QuittingDuringAComparisonAsksNothingAndStopsIt) {
    dir.write("left/a", "a");
    controller->performCommand(app::Commands::syncFolders, {});
    auto* window = SyncWindowController::current();
    ASSERT_TRUE(window);
    window->model()->compare();
    ASSERT_TRUE(controller->jobs().anyRunning());  // its end has not come: no event was handled since
    EXPECT_FALSE(controller->jobs().anyChangingFiles());

    QSignalSpy closed(controller.get(), &app::MainWindowController::windowClosed);
    controller->window()->close();
    EXPECT_TRUE(automation.alerts.empty());
    EXPECT_FALSE(controller->jobs().anyRunning());
    ASSERT_TRUE(processUntil([&] { return closed.count() == 1; }));
}

}  // namespace
