/*
 * Exercises the folder breakdown, a view one pane shows in place of its list for a folder picked
 * in the other pane. The left pane supplies the cursor, and the right pane's breakdown is checked
 * after each step. The first two tests send commands through the window's router, and the last
 * drives a handler built directly on the window's command context. The show command is a toggle
 * whose title tells which way it will go, and the follow setting decides whether an open breakdown
 * moves along with the cursor.
 */
#include "WindowTestSupport.h"

#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/pane/BreakdownTable.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/window/BreakdownCommands.h"

#include <QToolButton>

using namespace varomel;
using namespace varomel::test;

namespace {

bool command(app::MainWindowController& window, QLatin1String id) { return window.router().dispatch(QString(id)); }
// A command validated without a title reads as an empty string here, so a missing title fails the
// comparison instead of breaking the test.
QString title(app::MainWindowController& window, QLatin1String id) {
    return window.router().validate(QString(id)).title.value_or(QString());
}

}  // namespace

TEST_F(WindowTest, BreakdownCommandsShowGoUpAndHide) {
    dir.write("work/project/file", "12345");
    show(dir / "work", dir.path());
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    // The later check that the list keeps the focus means something only if the list had it before
    // the command ran.
    left->focusTable();
    selectNames(left, {"project"});
    // Moves the cursor alone: NoUpdate leaves the selection as selectNames made it. The assertion
    // below confirms that row 1 is "project", since the command goes by the cursor.
    left->tableView()->selectionModel()->setCurrentIndex(left->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(left->focusedItem()->name, "project");

    // The folder under the cursor, in the other pane; the list keeps the focus.
    EXPECT_EQ(title(*controller, app::Commands::showFolderBreakdown), "Folder Breakdown in Other Pane");
    ASSERT_TRUE(command(*controller, app::Commands::showFolderBreakdown));
    EXPECT_TRUE(right->showsBreakdown());
    EXPECT_EQ(*right->breakdownView()->folder(), dir / "work/project");
    EXPECT_TRUE(left->tableView()->hasFocus());
    EXPECT_EQ(title(*controller, app::Commands::showFolderBreakdown), "Hide Folder Breakdown");

    // Going up while the breakdown is the active pane's goes up in the breakdown, not the list.
    controller->activate(right, true);
    ASSERT_TRUE(right->breakdownView()->tableView()->hasFocus());
    // Taken before going up, so the test can tell a move in the breakdown from a move of the list
    // hidden behind it.
    const Path listed = right->directory();
    ASSERT_TRUE(command(*controller, app::Commands::goToParent));
    EXPECT_EQ(*right->breakdownView()->folder(), dir / "work");
    EXPECT_EQ(right->directory(), listed);
    EXPECT_EQ(title(*controller, app::Commands::showFolderBreakdown), "Hide Folder Breakdown");
    // The breakdown now belongs to the active pane itself, and the same command still closes it
    // rather than opening one in the left pane.
    ASSERT_TRUE(command(*controller, app::Commands::showFolderBreakdown));
    EXPECT_FALSE(right->showsBreakdown());
    EXPECT_TRUE(right->tableView()->hasFocus());

    // The follow setting flips through its command, and the breakdown's button shows it.
    const bool follows = settings->breakdownFollowsCursor();
    // The breakdown is already hidden, but its view and button still exist and work. Both checks
    // compare with the value read before the click, so they hold whatever the setting started as.
    right->breakdownView()->followButton()->click();
    EXPECT_EQ(settings->breakdownFollowsCursor(), !follows);
    EXPECT_EQ(right->breakdownView()->followButton()->isChecked(), !follows);
}

TEST_F(WindowTest, ABreakdownFollowsTheOtherPanesCursor) {
    dir.mkdir("work/one");
    dir.mkdir("work/two");
    show(dir / "work", dir.path());
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    // Finds the row by name because row numbers depend on the sort order and on the ".." row. A
    // name that isn't listed leaves the cursor where it was.
    auto cursorTo = [&](const std::string& name) {
        for (int r = 0; r < left->rowCount(); ++r)
            if (left->row(r).name == name) left->tableView()->selectRows({r});
    };
    cursorTo("one");
    ASSERT_TRUE(command(*controller, app::Commands::showFolderBreakdown));
    ASSERT_EQ(*right->breakdownView()->folder(), dir / "work/one");

    settings->setBreakdownFollowsCursor(true);
    cursorTo("two");
    EXPECT_EQ(*right->breakdownView()->folder(), dir / "work/one");  // not before the cursor rests
    EXPECT_TRUE(QTest::qWaitFor([&] { return *right->breakdownView()->folder() == dir / "work/two"; }, 3000));

    // A fixed folder stays.
    settings->setBreakdownFollowsCursor(false);
    cursorTo("one");
    // The wait must outlast the delay with which the breakdown follows. With a shorter one the
    // check would pass merely because the update had not come yet.
    QTest::qWait(600);
    EXPECT_EQ(*right->breakdownView()->folder(), dir / "work/two");

    // Turned on again, it catches up without the cursor moving; on ".." it means the pane's folder.
    settings->setBreakdownFollowsCursor(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *right->breakdownView()->folder() == dir / "work/one"; }, 3000));
    cursorTo("..");
    EXPECT_TRUE(QTest::qWaitFor([&] { return *right->breakdownView()->folder() == dir / "work"; }, 3000));
}

// The handler on its own, over the window's panes: what the other pane shows.
TEST_F(WindowTest, BreakdownHandlerShowsTheFolderUnderTheCursorInTheOtherPaneAndHidesIt) {
    dir.write("work/project/file", "12345");
    show(dir / "work", dir.path());
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    // This handler is separate from the window's own but shares its context, so its commands act
    // on the same panes and settings that the test reads.
    app::BreakdownCommands commands(controller->commandContext());
    selectNames(left, {"project"});
    left->tableView()->selectionModel()->setCurrentIndex(left->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    // Validates anew at each call, since the title changes with what the other pane shows.
    auto titleNow = [&] { return commands.validateCommand(app::Commands::showFolderBreakdown, {}).title.value_or(QString()); };

    EXPECT_EQ(titleNow(), "Folder Breakdown in Other Pane");
    commands.performCommand(app::Commands::showFolderBreakdown, {});
    ASSERT_TRUE(right->showsBreakdown());
    EXPECT_EQ(*right->breakdownView()->folder(), dir / "work/project");
    EXPECT_EQ(titleNow(), "Hide Folder Breakdown");
    commands.performCommand(app::Commands::showFolderBreakdown, {});
    EXPECT_FALSE(right->showsBreakdown());

    const bool follows = settings->breakdownFollowsCursor();
    commands.performCommand(app::Commands::toggleBreakdownFollowsCursor, {});
    // The check mark is optional, and an empty one equals neither true nor false, so a command
    // that reports no mark fails here too.
    EXPECT_EQ(commands.validateCommand(app::Commands::toggleBreakdownFollowsCursor, {}).checked, !follows);
}
