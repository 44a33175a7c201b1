/*
 * Drives the window's folder, tab, sort and sidebar commands and checks what the panes then show.
 * The first tests send commands through the window's router, while the last calls the navigation
 * handler directly on the same panes. Folder loads finish from the event loop, so a test issues a
 * command, waits for the pane's loadFinished signal and only then reads directory or selection.
 * Prompts and alerts go through the fixture's automation object, which supplies the typed answers
 * and records what was shown.
 */
#include "WindowTestSupport.h"

#include "app/access/FolderAccess.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/pane/PaneHeaderView.h"
#include "app/window/NavigationCommands.h"
#include "app/sidebar/SidebarModel.h"
#include "app/sidebar/SidebarOutlineView.h"

#include <QLineEdit>

using namespace varomel;
using namespace varomel::test;

namespace {

// As the menus send it: through the window's router, from wherever the focus is.
bool command(app::MainWindowController& window, QLatin1String id, const app::CommandSender& sender = {}) {
    return window.router().dispatch(QString(id), sender);
}

}  // namespace

TEST_F(WindowTest, GoToFolderTakesAHomeARelativePathOrAFileAndRefusesWhatIsNotThere) {
    const Path a = dir.mkdir("a");
    dir.mkdir("a/Documents");
    dir.write("a/Documents/report.txt", "x");
    show(a, a);
    auto* left = controller->leftPane();
    // Queues one answer for the prompt, with nullopt standing for Cancel, and returns whether a
    // load finished within a second. QSignalSpy::wait counts only signals that arrive after it is
    // called, so the load must not complete inside the dispatch itself.
    auto go = [&](std::optional<std::string> answer) {
        automation.textResponses = {answer};
        QSignalSpy loaded(left, &app::PaneViewController::loadFinished);
        EXPECT_TRUE(command(*controller, app::Commands::goToFolder));
        return loaded.wait(1000);
    };
    EXPECT_TRUE(go("Documents"));
    EXPECT_EQ(left->directory(), a / "Documents");
    // The pane is already in Documents, yet naming a file there must still bring a load, after
    // which the file is selected.
    EXPECT_TRUE(go((a / "Documents/report.txt").native()));
    EXPECT_EQ(left->directory(), a / "Documents");
    EXPECT_EQ(selected(left), (std::vector<std::string>{"report.txt"}));
    EXPECT_TRUE(go("~"));
    EXPECT_EQ(left->directory(), app::FolderAccess::homeDirectory());
    // One prompt for each of the three calls so far: the relative name, the file's full path and
    // the tilde.
    EXPECT_EQ(automation.prompts, (std::vector<std::string>(3, "Go to Folder")));

    left->navigate(a);
    ASSERT_TRUE(QSignalSpy(left, &app::PaneViewController::loadFinished).wait(2000));
    go((a / "nowhere").native());  // the pane stays: only a quiet reload may come meanwhile
    EXPECT_EQ(automation.alerts, (std::vector<std::string>{"The folder can’t be found."}));
    EXPECT_EQ(left->directory(), a);
    // Only the prompts are emptied. The alert from the missing folder stays in its list, so a size
    // of 1 below shows that Cancel added none.
    automation.prompts.clear();
    go(std::nullopt);  // Cancel
    EXPECT_EQ(left->directory(), a);
    EXPECT_EQ(automation.prompts, (std::vector<std::string>{"Go to Folder"}));
    EXPECT_EQ(automation.alerts.size(), 1u);
}

TEST_F(WindowTest, SameFolderInOtherPaneSelectsTheCursorsNameAndKeepsTheFocus) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b");
    dir.write("a/one.txt");
    dir.write("a/two.txt");
    show(a, b);
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    left->focusTable();
    // Row 0 is the \"..\" entry, so with one.txt in row 1 the cursor lands on two.txt in row 2.
    left->tableView()->setCurrentIndex(left->model()->index(2, 0));
    ASSERT_EQ(left->focusedItem()->name, "two.txt");
    QSignalSpy loaded(right, &app::PaneViewController::loadFinished);
    ASSERT_TRUE(command(*controller, app::Commands::sameFolderInOtherPane));
    ASSERT_TRUE(loaded.wait(2000));
    EXPECT_EQ(right->directory(), a);
    EXPECT_EQ(selected(right), (std::vector<std::string>{"two.txt"}));
    EXPECT_EQ(controller->activePane(), left);
    EXPECT_EQ(QApplication::focusWidget(), left->tableView());

    // On "..": nothing is selected there.
    left->tableView()->setCurrentIndex(left->model()->index(0, 0));
    // Moves the right pane off folder a first, so that the command has to bring it back and the
    // earlier selection of two.txt cannot pass for a new result.
    right->navigate(b);
    ASSERT_TRUE(loaded.wait(2000));
    ASSERT_TRUE(command(*controller, app::Commands::sameFolderInOtherPane));
    ASSERT_TRUE(loaded.wait(2000));
    EXPECT_EQ(right->directory(), a);
    EXPECT_TRUE(selected(right).empty());
}

TEST_F(WindowTest, SwapPanesAndTabCommands) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b"), c = dir.mkdir("c");
    make();
    waitBoth([&] {
        // The left pane starts with two tabs and the second active, so it shows b. After the swap
        // the right pane must hold both tabs with index 1 still active, which shows that the whole
        // tab list moves and not just the visible folder.
        controller->leftPane()->tabs().start({a, b}, 1);
        controller->rightPane()->tabs().start(c);
    });
    showWindow();
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    ASSERT_TRUE(command(*controller, app::Commands::swapPanes));
    ASSERT_EQ(left->tabs().size(), 1u);
    EXPECT_EQ(left->directory(), c);
    ASSERT_EQ(right->tabs().size(), 2u);
    EXPECT_EQ(right->directory(), b);
    EXPECT_EQ(right->tabs().activeIndex(), 1);
    EXPECT_TRUE(controller->window()->windowTitle().contains(QStringLiteral("c")));

    // The tab and sort commands below act on the active pane, so the right one, which now has two
    // tabs, is made active first.
    controller->activate(right, true);
    ASSERT_TRUE(command(*controller, app::Commands::nextPaneTab));  // from the last tab to the first
    EXPECT_EQ(right->tabs().activeIndex(), 0);
    // Wraps the other way, from index 0 back to index 1, which leaves b as the folder the new tab
    // opens on.
    ASSERT_TRUE(command(*controller, app::Commands::previousPaneTab));
    EXPECT_EQ(right->tabs().activeIndex(), 1);
    ASSERT_TRUE(command(*controller, app::Commands::newTab));  // after the active one, on its folder
    ASSERT_EQ(right->tabs().size(), 3u);
    EXPECT_EQ(right->tabs().activeIndex(), 2);
    EXPECT_EQ(right->directory(), b);

    // Sorting: the same column turns the order round; size starts descending.
    ASSERT_TRUE(command(*controller, app::Commands::sortBySize));
    EXPECT_EQ(right->activeTab().sort, (SortSpec{SortColumn::size, false}));
    ASSERT_TRUE(command(*controller, app::Commands::sortBySize));
    EXPECT_EQ(right->activeTab().sort, (SortSpec{SortColumn::size, true}));
    ASSERT_TRUE(command(*controller, app::Commands::sortByName));
    EXPECT_EQ(right->activeTab().sort, (SortSpec{SortColumn::name, true}));
}

TEST_F(WindowTest, PlacesOpenInTheActivePaneWithoutActivatingIt) {
    const Path a = dir.mkdir("a");
    show(a, a);
    auto* right = controller->rightPane();
    // With the right pane active, a command that opened the place in the left one would leave this
    // spy without a signal and fail the wait.
    controller->activate(right, false);
    QSignalSpy loaded(right, &app::PaneViewController::loadFinished);
    ASSERT_TRUE(command(*controller, app::Commands::goHome));
    ASSERT_TRUE(loaded.wait(2000));
    EXPECT_EQ(right->directory(), app::FolderAccess::homeDirectory());
    EXPECT_EQ(controller->activePane(), right);

    // A location from a menu opens there and takes the keyboard.
    app::CommandSender location;
    // The sender carries the path as bytes, here with a trailing slash, and the pane's directory
    // must still equal a.
    location.object = QByteArray::fromStdString(a.native() + "/");
    ASSERT_TRUE(command(*controller, app::Commands::openLocation, location));
    ASSERT_TRUE(loaded.wait(2000));
    EXPECT_EQ(right->directory(), a);
    EXPECT_EQ(QApplication::focusWidget(), right->tableView());
}

TEST_F(WindowTest, FocusSidebarShowsItAndSelectsTheFirstPlace) {
    const Path a = dir.mkdir("a");
    show(a, a);
    // Collapsed beforehand, so that the focus command has to reveal the sidebar as well as focus
    // it.
    controller->toggleSidebar();
    ASSERT_TRUE(controller->isSidebarCollapsed());
    ASSERT_TRUE(command(*controller, app::Commands::focusSidebar));
    EXPECT_FALSE(controller->isSidebarCollapsed());
    auto* outline = controller->sidebar()->outlineView();
    EXPECT_EQ(QApplication::focusWidget(), outline);
    const auto rows = outline->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    // The model is a tree: the selected row is the first child of the first top-level row, not
    // that top-level row itself.
    EXPECT_EQ(rows.first(), controller->sidebar()->model()->index(0, 0, controller->sidebar()->model()->index(0, 0)));
    // Escape hands the keyboard back to the active pane.
    QTest::keyClick(outline, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), controller->leftPane()->tableView());
}

// The handler on its own, over the window's panes: what each pane shows after each command.
TEST_F(WindowTest, NavigationHandlerMovesThroughHistoryUpAndAcrossTabs) {
    const Path a = dir.mkdir("a");
    dir.mkdir("a/sub");
    show(a, a);
    auto* left = controller->leftPane();
    app::NavigationCommands commands(controller->commandContext(), {});
    // Each command passed here must end in a load of the left pane. Closing a tab and switching
    // panes are called directly further down, with no load awaited.
    auto run = [&](QLatin1String id) {
        QSignalSpy loaded(left, &app::PaneViewController::loadFinished);
        commands.performCommand(id, {});
        EXPECT_TRUE(loaded.wait(2000)) << QString(id).toStdString();
    };
    auto enabled = [&](QLatin1String id) { return commands.validateCommand(id, {}).enabled; };
    // A freshly shown pane has no earlier folder and a single tab, so both commands start
    // disabled.
    EXPECT_FALSE(enabled(app::Commands::goBack));
    EXPECT_FALSE(enabled(app::Commands::nextPaneTab));

    left->navigate(a / "sub");
    ASSERT_TRUE(QSignalSpy(left, &app::PaneViewController::loadFinished).wait(2000));
    run(app::Commands::goToParent);  // up, on the folder it came from
    EXPECT_EQ(left->directory(), a);
    EXPECT_EQ(selected(left), (std::vector<std::string>{"sub"}));
    // Going up adds a step to the history instead of taking one back. The visits are a, sub, a, so
    // Back leads to sub and Forward returns to a.
    ASSERT_TRUE(enabled(app::Commands::goBack));
    run(app::Commands::goBack);
    EXPECT_EQ(left->directory(), a / "sub");
    ASSERT_TRUE(enabled(app::Commands::goForward));
    run(app::Commands::goForward);
    EXPECT_EQ(left->directory(), a);

    run(app::Commands::newTab);
    EXPECT_EQ(left->tabs().size(), 2u);
    EXPECT_TRUE(enabled(app::Commands::nextPaneTab));
    commands.performCommand(app::Commands::closeTab, {});
    EXPECT_EQ(left->tabs().size(), 1u);
    EXPECT_TRUE(controller->window()->isVisible());  // only the last tab's Close Tab closes the window

    commands.performCommand(app::Commands::switchPane, {});
    EXPECT_EQ(controller->activePane(), controller->rightPane());
    EXPECT_EQ(app::NavigationCommands::placeFolder(app::Commands::goHome), app::FolderAccess::homeDirectory());
    // Back depends on the pane's history and names no fixed place, so the result is empty.
    EXPECT_FALSE(app::NavigationCommands::placeFolder(app::Commands::goBack));
}
