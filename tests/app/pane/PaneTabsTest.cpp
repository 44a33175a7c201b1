/*
 * Drives the tabs of a pane in a shown window over real folders, and checks the tab list, the
 * shown rows, the tab strip and the pane's own state against each other. Loads run beside the
 * test, so a step that must see a finished listing goes through go() or waitLoads(), which listen
 * for loadFinished before they start anything. Checks placed right after a tab call, with no wait
 * between, require that part to change within the call itself. Folder watching is off here, so
 * files written later show only after another read.
 */
#include "PaneTestSupport.h"

#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneTabBar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <filesystem>

using namespace varomel;
using namespace varomel::test;

namespace {

class PaneTabsTest : public PaneTest {
protected:
    // Folders a, b, c, each with a file named after it.
    PaneTabsTest() {
        // Gives a/in-a, b/in-b and c/in-c, so a row name alone tells which folder is listed.
        for (const char* name : {"a", "b", "c"}) dir.write(std::string(name) + "/in-" + name);
    }
    // Compares by the last part of each path only: two tabs on one folder give the same name
    // twice.
    std::vector<std::string> tabFolders(app::PaneViewController* pane = nullptr) {
        pane = pane ? pane : left;
        std::vector<std::string> out;
        for (const auto& tab : pane->tabs()) out.push_back(tab->directory.filename().native());
        return out;
    }
    std::string activeFolder(app::PaneViewController* pane = nullptr) {
        pane = pane ? pane : left;
        return pane->directory().filename().native();
    }
    // Starts three tabs but waits for one finished load. `active` counts from 0, so startABC(1)
    // shows b.
    void startABC(int active, app::PaneViewController* pane = nullptr) {
        pane = pane ? pane : left;
        waitLoads([&] { pane->tabs().start({dir / "a", dir / "b", dir / "c"}, active); }, 1, pane);
    }
};

// Each case starts a, b and c afresh, so no case depends on what the one before it closed.
TEST_F(PaneTabsTest, ClosingATabKeepsOrMovesTheActiveTabAsTheTableSays) {
    struct Case {
        int active;
        int close;
        std::vector<std::string> left;
        std::string activeAfter;
    };
    const Case cases[] = {
        {1, 0, {"b", "c"}, "b"},  // a tab before the active one
        {1, 1, {"a", "c"}, "c"},  // the active one: the next takes its place
        {2, 2, {"a", "b"}, "b"},  // the active last one: the one before it
        {0, 2, {"a", "b"}, "a"},  // a tab after the active one
        {1, 3, {"a", "b", "c"}, "b"},  // no such tab
        {1, -1, {"a", "b", "c"}, "b"},
    };
    for (const auto& c : cases) {
        startABC(c.active);
        // Not wrapped in waitLoads, since a case such as closing tab 3 of three need not load
        // anything. The tab list and the pane's folder must be right as soon as close() returns.
        left->tabs().close(c.close);
        EXPECT_EQ(tabFolders(), c.left) << c.active << " " << c.close;
        EXPECT_EQ(activeFolder(), c.activeAfter) << c.active << " " << c.close;
        // Gives a load that the close may have started time to end before the next startABC begins
        // to count loads.
        QTest::qWait(50);
    }

    // The only tab is never closed, and the strip hides with one tab.
    go(dir / "a");
    waitLoads([&] { left->tabs().start(std::vector<Path>{dir / "a"}); });
    EXPECT_TRUE(left->tabBar()->isHidden());
    left->tabs().close(0);
    EXPECT_EQ(left->tabs().size(), 1u);
}

TEST_F(PaneTabsTest, ClosingAnotherTabKeepsTheActiveTabsSelectionAndScroll) {
    // Names run from file-1000 to file-1299, enough rows to scroll. They must be written before
    // the tabs start, as nothing watches the folder.
    for (int i = 0; i < 300; ++i) dir.write("b/file-" + std::to_string(1000 + i));
    startABC(1);
    // The scroll bar limits the value to its range, so the position really reached is read back
    // and compared later, not 1500. The assertion above zero keeps the test from passing on a list
    // that never scrolled.
    left->tableView()->verticalScrollBar()->setValue(1500);
    const int scrolled = left->tableView()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // A row in the middle of the view is already visible, so selecting it gives the table no cause
    // to scroll.
    const int inSight = left->tableView()->rowAt(left->tableView()->viewport()->height() / 2);
    const std::string name = left->row(inSight).name;
    left->tableView()->selectRows({inSight});

    // Closes c while b stays active. The wait requires a load to end even so, and selection and
    // scroll are compared only after that load was applied.
    waitLoads([&] { left->tabs().close(2); });
    EXPECT_EQ(selected(), std::vector<std::string>{name});
    EXPECT_EQ(left->tableView()->verticalScrollBar()->value(), scrolled);
}

TEST_F(PaneTabsTest, NextAndPreviousWrapAround) {
    startABC(2);
    // From index 2 of three tabs, one step forward wraps to 0 (a), and one step back from there
    // wraps to 2 (c).
    left->tabs().selectAdjacent(1);
    EXPECT_EQ(activeFolder(), "a");
    left->tabs().selectAdjacent(-1);
    EXPECT_EQ(activeFolder(), "c");
    left->tabs().selectAdjacent(-100);  // far below the first tab: nothing
    EXPECT_EQ(activeFolder(), "c");
    QTest::qWait(50);

    waitLoads([&] { left->tabs().start(std::vector<Path>{dir / "a"}); });
    // With one tab both steps lead back to the same tab, which must not start a load.
    left->tabs().selectAdjacent(1);
    left->tabs().selectAdjacent(-1);
    EXPECT_EQ(left->tabs().activeIndex(), 0);
    EXPECT_FALSE(left->isLoading());
}

TEST_F(PaneTabsTest, ANewTabFollowsTheActiveOneWithItsFolderAndSortOnly) {
    startABC(1);
    // Going to c and back to b fills the back history while the tab ends on b again. With the sort
    // and filter set below, the old tab then differs from a fresh one in everything checked later.
    go(dir / "c");
    go(dir / "b");
    ASSERT_FALSE(left->activeTab().back.empty());
    left->setSort(SortColumn::size);
    left->header()->filterField()->setText("in");
    ASSERT_EQ(left->activeTab().filter, "in");

    // The read lasts long enough that a machine busy with other work still sees the indicator
    // come while it goes on.
    leftSystem.slowReadsOf(dir / "b", 3);
    left->tabs().newTab();
    // The new tab goes in at the active index plus one, 1 + 1 = 2, so b stands twice and c moves
    // to 3.
    EXPECT_EQ(tabFolders(), (std::vector<std::string>{"a", "b", "b", "c"}));
    EXPECT_EQ(left->tabs().activeIndex(), 2);
    EXPECT_TRUE(left->isLoading());  // read from disk, with the busy indicator after a moment
    // The limit of 2.5 seconds is shorter than the 3 seconds the read is held back, so the spinner
    // has to appear while the folder is still being read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->header()->spinner()->isSpinning(); }, 2500));
    EXPECT_TRUE(left->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->isLoading(); }, 10000));
    const auto& tab = left->activeTab();
    // False is the direction setSort gave the size column, largest first; the new tab takes over
    // column and direction alike.
    EXPECT_EQ(tab.sort, (SortSpec{SortColumn::size, false}));
    EXPECT_TRUE(tab.back.empty());
    EXPECT_TRUE(tab.filter.empty());
    EXPECT_TRUE(left->header()->filterField()->text().isEmpty());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "in-b"}));
    EXPECT_EQ(left->tabBar()->count(), 4);
    EXPECT_TRUE(left->tabBar()->isVisibleTo(window.get()));
}

TEST_F(PaneTabsTest, ALoadedTabShowsItsListingAtOnceThenPicksUpChanges) {
    dir.write("a/second");
    startABC(0);
    left->tableView()->selectRows({rowNamed("second")});
    // Both tabs have to be loaded once: the way back to a can show rows at once only because a was
    // listed before.
    waitLoads([&] { left->tabs().selectAdjacent(1); });
    // Written while b is shown, so the remembered listing of a cannot hold it; only a new read
    // brings it in.
    dir.write("a/third");

    leftSystem.slowReadsOf(dir / "a", 0.3);
    left->tabs().selectAdjacent(-1);
    // Before the quiet re-read ends: the remembered listing and selection, and no busy indicator.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "in-a", "second"}));
    EXPECT_EQ(selected(), std::vector<std::string>{"second"});
    // The read of a is held for 300 ms, so after 200 ms it should still be running, and the
    // spinner must stay still.
    QTest::qWait(200);
    EXPECT_FALSE(left->header()->spinner()->isSpinning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed("third") != -1; }, 5000));
    EXPECT_EQ(selected(), std::vector<std::string>{"second"});
}

TEST_F(PaneTabsTest, SwappingExchangesTabsWithTheirSelection) {
    startABC(1);
    // Leaves the panes with different tab counts, two and one, so the swap has to show one strip
    // and hide the other.
    waitLoads([&] { left->tabs().close(0); });  // left: b (active), c
    left->tableView()->selectRows({rowNamed("in-b")});
    waitLoads([&] { right->tabs().start(std::vector<Path>{dir / "a"}); }, 1, right);
    right->tableView()->selectRows({rowNamed("in-a", right)});

    left->tabs().swap(right->tabs());
    // Nothing is waited for after the swap: folders, active tab, rows and selection must all have
    // crossed over when it returns.
    EXPECT_EQ(tabFolders(), std::vector<std::string>{"a"});
    EXPECT_EQ(tabFolders(right), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(activeFolder(right), "b");
    EXPECT_TRUE(left->tabBar()->isHidden());
    EXPECT_FALSE(right->tabBar()->isHidden());
    EXPECT_EQ(selected(), std::vector<std::string>{"in-a"});
    EXPECT_EQ(selected(right), std::vector<std::string>{"in-b"});
    QTest::qWait(100);
}

TEST_F(PaneTabsTest, RestoringRecoversFoldersAndTheActiveIndex) {
    // Neither deep nor gone exists, so the search upwards passes two missing levels before it
    // finds b.
    Path gone = dir / "b/deep/gone";
    PaneSession session;
    session.tabs = {{(dir / "a").native(), {SortColumn::name, true}},
                    {gone.native(), {SortColumn::date, false}},
                    {"/no/such/place/at/all", {SortColumn::kind, true}}};
    struct Case {
        long long saved;
        int active;
    };
    // A saved index is brought into range: with three tabs 7 becomes 2 and -1 becomes 0. The case
    // of 1 has to come last, because the row check after the loop expects b to be showing.
    for (const auto& c : {Case{7, 2}, Case{-1, 0}, Case{1, 1}}) {
        session.activeTab = c.saved;
        waitLoads([&] { left->tabs().restore(session); });
        EXPECT_EQ(left->tabs().activeIndex(), c.active) << c.saved;
    }
    ASSERT_EQ(left->tabs().size(), 3u);
    EXPECT_EQ(left->tabs().at(1).directory, dir / "b");  // the nearest existing parent
    EXPECT_EQ(left->tabs().at(1).sort, (SortSpec{SortColumn::date, false}));
    EXPECT_EQ(left->tabs().at(2).directory, "/");
    EXPECT_EQ(left->tabs().at(2).sort, (SortSpec{SortColumn::kind, true}));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "in-b"}));

    // A session without tabs still gives one tab, sorted by name with the flag true.
    waitLoads([&] { left->tabs().restore(PaneSession{}); });
    ASSERT_EQ(left->tabs().size(), 1u);
    EXPECT_EQ(left->tabs().at(0).sort, (SortSpec{SortColumn::name, true}));
}

TEST_F(PaneTabsTest, TabTitles) {
    // The root has no last part to show, so it stands for itself; a slash at the end of a path
    // must not leave the title empty.
    EXPECT_EQ(app::PaneTabs::title("/"), "/");
    EXPECT_EQ(app::PaneTabs::title("/home/me/"), "me");
    waitLoads([&] { left->tabs().start({Path("/"), dir / "a"}, 0); });
    ASSERT_EQ(left->tabBar()->count(), 2);
    EXPECT_EQ(left->tabBar()->button(0)->text(), "/");
    EXPECT_EQ(left->tabBar()->button(1)->text(), "a");
    EXPECT_TRUE(left->tabBar()->button(0)->isChecked());

    // A click on the other tab shows it.
    waitLoads([&] { left->tabBar()->button(1)->click(); });
    EXPECT_EQ(left->tabs().activeIndex(), 1);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "in-a"}));
}

// Folders whose names differ only in bytes that are no UTF-8 show the bytes on their tabs, each
// escaped once, as the breadcrumb and the window title show them: never two alike "dir��".
TEST_F(PaneTabsTest, TabsOfFoldersWithBytesThatAreNoUtf8ShowThoseBytes) {
    // The bytes FB to FE occur nowhere in valid UTF-8. The third name holds a real ‹, the mark
    // that opens an escape, so it is escaped too and cannot pass for one.
    const Path first = dir / "dir\xFE\xFD", second = dir / "dir\xFC\xFB", own = dir / "a\u2039b & c";
    for (const Path& folder : {first, second, own}) std::filesystem::create_directory(folder);
    waitLoads([&] { left->tabs().start({first, second, own}, 0); });
    ASSERT_EQ(left->tabBar()->count(), 3);
    EXPECT_EQ(left->tabBar()->button(0)->text().toStdString(), "dir‹\\xFE›‹\\xFD›");
    EXPECT_EQ(left->tabBar()->button(1)->text().toStdString(), "dir‹\\xFC›‹\\xFB›");
    // Qt takes a single & in a button's text as the sign of a shortcut key, so the name's own &
    // has to be doubled to show as one.
    EXPECT_EQ(left->tabBar()->button(2)->text().toStdString(), "a‹U+2039›b && c");
    EXPECT_EQ(left->tabBar()->button(0)->toolTip().toStdString(), "dir‹\\xFE›‹\\xFD›");
}

}  // namespace
