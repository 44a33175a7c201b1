/*
 * Drives a file pane through its loads and checks what the user is left with: the folder shown,
 * its rows, selection, scroll position, history, spinner, alerts and status text. The pane tests
 * build folders in a temporary directory and, where needed, replace parts of the pane's system
 * (slow reads, refused folders, home folders, the mount table) before the load that should meet
 * them. They start loads through go or waitLoads and look at the pane afterwards. Two tests need
 * no pane: one feeds a tab's history directly, the other parses a mount table given as text.
 */
#include "PaneTestSupport.h"

#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "app/platform/MountTable.h"
#include "core/listing/DirectoryReader.h"
#include "core/localization/DisplayText.h"
#include "core/model/Error.h"

#include <QLabel>
#include <QScrollBar>
#include <QToolButton>

#include <cerrno>
#include <filesystem>

using namespace varomel;
using namespace varomel::test;
using app::HistoryEntry;
using app::HistoryMode;
using app::PaneTab;

namespace {

// A folder of `count` files named file-000 …, enough to scroll.
Path manyFiles(const TempDir& dir, const std::string& name, int count) {
    Path folder = dir.mkdir(name);
    for (int i = 0; i < count; ++i) {
        char file[32];
        // The leading zeros make the order of the names that of the numbers for up to 1000 files.
        // With ".." in row 0 of a list sorted by name, row 1 is file-000 and row 20 is file-019.
        std::snprintf(file, sizeof file, "file-%03d", i);
        dir.write(name + "/" + file);
    }
    return folder;
}

}  // namespace

TEST(PaneTab, HistoryFollowsTheModeOfASuccessfulLoad) {
    PaneTab tab("/a");
    EXPECT_EQ(tab.sort, (SortSpec{SortColumn::name, true}));
    EXPECT_TRUE(tab.filter.empty());
    const HistoryEntry here{"/a", "x", 12};

    tab.recordHistory(HistoryMode::push, here, "/b");  // never loaded: nothing to go back to
    EXPECT_TRUE(tab.back.empty());
    tab.hasLoaded = true;
    tab.forward = {{"/f", std::nullopt, 0}};
    // A push to the folder already shown must leave both lists alone, or opening it again would
    // lose the way forward.
    tab.recordHistory(HistoryMode::push, here, "/a");  // the same folder again
    EXPECT_TRUE(tab.back.empty());
    EXPECT_EQ(tab.forward.size(), 1u);
    // A push to another folder stores the entry being left and empties the forward list.
    tab.recordHistory(HistoryMode::push, here, "/b");
    EXPECT_EQ(tab.back, std::vector<HistoryEntry>{here});
    EXPECT_TRUE(tab.forward.empty());
    tab.recordHistory(HistoryMode::reload, here, "/a");
    EXPECT_EQ(tab.back.size(), 1u);

    const HistoryEntry atB{"/b", std::nullopt, 0};
    // Going back moves one step between the lists: "here" comes off the back list, and the entry
    // being left, atB, goes onto the forward list.
    tab.recordHistory(HistoryMode::back, atB, "/a");
    EXPECT_TRUE(tab.back.empty());
    EXPECT_EQ(tab.forward, std::vector<HistoryEntry>{atB});
    tab.recordHistory(HistoryMode::back, atB, "/a");  // nothing left to go back to
    EXPECT_EQ(tab.forward.size(), 1u);
    // The mirror of going back: the entry for /b comes off the forward list and "here" returns to
    // the back list.
    tab.recordHistory(HistoryMode::forward, here, "/b");
    EXPECT_EQ(tab.back, std::vector<HistoryEntry>{here});
    EXPECT_TRUE(tab.forward.empty());
}

TEST_F(PaneTest, TwoQuickNavigationsShowOnlyTheSecondAndGainOneHistoryEntry) {
    Path start = dir.mkdir("start");
    Path slow = dir.mkdir("slow");
    Path fast = dir.mkdir("fast");
    dir.write("fast/only-in-fast");
    dir.write("slow/only-in-slow");
    go(start);
    // The delay keeps the first read running while the second navigation starts and ends, so its
    // result arrives last and would replace the newer folder if it were accepted.
    leftSystem.slowReadsOf(slow, 0.4);
    left->navigate(slow);
    go(fast);
    QTest::qWait(600);  // the slow read has finished by now and must have been dropped
    EXPECT_EQ(left->directory(), fast);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "only-in-fast"}));
    // The step to the slow folder never landed, so the only entry is the folder that was on screen
    // when the fast one loaded.
    ASSERT_EQ(left->activeTab().back.size(), 1u);
    EXPECT_EQ(left->activeTab().back[0].url, start);
    EXPECT_FALSE(left->header()->spinner()->isSpinning());
}

TEST_F(PaneTest, AReloadWhileANavigationReadsKeepsTheNavigation) {
    Path start = dir.mkdir("start");
    Path next = dir.mkdir("next");
    dir.write("next/inside");
    leftSystem.slowReadsOf(next, 0.3);
    for (bool quiet : {true, false}) {
        go(start);
        // What the folder watcher does when the folder being left changes meanwhile.
        waitLoads([&] {
            // The order matters: the reload is asked for while the pane still shows the start
            // folder, and must not bring that folder back in place of the one being read.
            left->navigate(next);
            left->reload(quiet);
        });
        EXPECT_EQ(left->directory(), next) << quiet;
        EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "inside"})) << quiet;
        ASSERT_FALSE(left->activeTab().back.empty());
        // The second turn starts from the folder the first one reached, so the back list grows
        // between turns; only its last entry is the same in both.
        EXPECT_EQ(left->activeTab().back.back().url, start) << quiet;
    }
}

TEST_F(PaneTest, BackAndForwardRestoreTheFocusedRowAndTheScrollOffset) {
    Path many = manyFiles(dir, "many", 300);
    dir.mkdir("many/zz-sub");
    go(many);
    left->tableView()->verticalScrollBar()->setValue(2000);
    // The scroll bar limits a value to its range, so the position is read back instead of taking
    // 2000 for granted.
    const int scrolled = left->tableView()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // A row from the middle of the visible part can be selected without the list scrolling to show
    // it, which would spoil the position just noted.
    const int inSight = left->tableView()->rowAt(left->tableView()->viewport()->height() / 2);
    const std::string focused = left->row(inSight).name;
    left->tableView()->selectRows({inSight});

    go(many / "zz-sub");
    ASSERT_EQ(left->activeTab().back.size(), 1u);
    EXPECT_EQ(left->activeTab().back[0].selectedName, std::optional<std::string>(focused));

    waitLoads([&] { left->goBack(); });
    EXPECT_EQ(left->directory(), many);
    EXPECT_EQ(selected(), std::vector<std::string>{focused});
    EXPECT_EQ(left->tableView()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(left->activeTab().forward.size(), 1u);

    waitLoads([&] { left->goForward(); });
    EXPECT_EQ(left->directory(), many / "zz-sub");
    waitLoads([&] { left->goUp(); });  // the folder left is selected in its parent
    EXPECT_EQ(selected(), std::vector<std::string>{"zz-sub"});
}

TEST_F(PaneTest, AReloadKeepsTheSelectionAndScrollOfItsStart) {
    Path many = manyFiles(dir, "many", 300);
    go(many);
    left->tableView()->verticalScrollBar()->setValue(1500);
    const int scrolled = left->tableView()->verticalScrollBar()->value();
    const int inSight = left->tableView()->rowAt(left->tableView()->viewport()->height() / 2);
    const std::vector<std::string> kept{left->row(inSight).name, left->row(inSight + 1).name};
    left->tableView()->selectRows({inSight, inSight + 1});
    dir.write("many/file-new");
    // The slow read leaves the reload unfinished while the selection and scroll position change,
    // so the checks below tell the state at its start from the state at its end.
    leftSystem.slowReadsOf(many, 0.3);
    waitLoads([&] {
        left->reload(false);
        left->tableView()->selectRows({3});  // what the user does while the reload runs is undone
        left->tableView()->verticalScrollBar()->setValue(0);
    });
    // The rows are compared by name, as a new file in the list may shift row numbers.
    EXPECT_EQ(selected(), kept);
    EXPECT_EQ(left->tableView()->verticalScrollBar()->value(), scrolled);
    EXPECT_NE(rowNamed("file-new"), -1);
    EXPECT_TRUE(left->activeTab().back.empty());
}

// The item under the cursor gone (an Undo took back the Duplicate it stood on), the cursor stays
// at its place, on the item after it, and the list where it was: not on ".." at the top.
TEST_F(PaneTest, AReloadWithoutTheItemUnderTheCursorKeepsTheCursorAtItsPlace) {
    Path many = manyFiles(dir, "many", 300);
    go(many);
    left->tableView()->verticalScrollBar()->setValue(1500);
    const int scrolled = left->tableView()->verticalScrollBar()->value();
    const int inSight = left->tableView()->rowAt(left->tableView()->viewport()->height() / 2);
    const std::string gone = left->row(inSight).name, after = left->row(inSight + 1).name;
    left->tableView()->selectRows({inSight});
    std::filesystem::remove(many / gone);
    waitLoads([&] { left->reload(true); });
    EXPECT_EQ(selected(), std::vector<std::string>{after});
    // The following item moves up into the gap: if row 70 held file-069, then after its removal
    // row 70 holds file-070. The row number therefore stays while the name changes.
    EXPECT_EQ(left->selectionSummary().focusedRow, inSight);
    EXPECT_EQ(left->tableView()->verticalScrollBar()->value(), scrolled);
}

TEST_F(PaneTest, AQuietReloadOfAnUnchangedFolderLeavesTheListAlone) {
    Path many = manyFiles(dir, "many", 100);
    go(many);
    left->tableView()->selectRows({10});
    waitLoads([&] {
        left->reload(true);
        left->tableView()->selectRows({20});
    });
    // Row 20 was selected after the reload began and is still selected, so a quiet reload that
    // finds nothing new does not put back the selection of its start.
    EXPECT_EQ(selected(), std::vector<std::string>{"file-019"});
    EXPECT_FALSE(left->header()->spinner()->isSpinning());
}

TEST_F(PaneTest, ParentRowAndRoot) {
    Path sub = dir.mkdir("sub");
    go(sub);
    EXPECT_EQ(rowNames(), std::vector<std::string>{".."});
    EXPECT_EQ(selected(), std::vector<std::string>{".."});
    left->tableView()->selectAll();  // only ".." is there: the selection stays
    EXPECT_EQ(selected(), std::vector<std::string>{".."});

    go("/");
    EXPECT_FALSE(left->canGoUp());
    ASSERT_GT(left->rowCount(), 0);
    EXPECT_FALSE(left->row(0).isParentLink);
    left->tableView()->selectAll();
    // The root has no ".." row, so each row is a real item and the selection covers them all.
    EXPECT_EQ(static_cast<int>(selected().size()), left->rowCount());
    left->goUp();  // nothing happens at the root
    EXPECT_FALSE(left->isLoading());
}

TEST_F(PaneTest, RevealShowsAFileInItsFolder) {
    dir.write("docs/report.txt");
    waitLoads([&] { left->reveal(dir / "docs/report.txt"); });
    EXPECT_EQ(left->directory(), dir / "docs");
    EXPECT_EQ(selected(), std::vector<std::string>{"report.txt"});
    // A folder given to reveal is shown itself; the pane does not go to its parent to select it
    // there.
    waitLoads([&] { left->reveal(dir / "docs"); });
    EXPECT_EQ(left->directory(), dir / "docs");
}

TEST_F(PaneTest, AFailedLoadChangesNothingAndShowsOneAlert) {
    Path a = dir.mkdir("a");
    go(a);
    go(dir / "missing");
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(left->directory(), a);
    // The first successful load of a tab adds no entry, and the failed one must not add the folder
    // that is still shown.
    EXPECT_TRUE(left->activeTab().back.empty());
    EXPECT_EQ(rowNames(), std::vector<std::string>{".."});

    // The same failure in a quiet load says nothing.
    left->navigate(dir / "missing", std::nullopt, HistoryMode::push, std::nullopt, true);
    // An alert that should not come can't be waited for, so a fixed time lets the load fail first.
    QTest::qWait(300);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(PaneTest, ANeverLoadedTabTriesEachHomeOnceThenStaysEmpty) {
    // Folders that exist but refuse to be listed (root reads any folder, so the refusal is made
    // at the pane's reading seam).
    for (auto* system : {&leftSystem, &rightSystem}) {
        system->readFolder.set([](const Path& folder, bool includeHidden) {
            // Searching from position 0 only makes this a test of the name's beginning; folders
            // with other names are read for real.
            if (folder.filename().native().rfind("locked", 0) == 0) throw SystemError(EACCES, folder);
            return DirectoryReader::read(folder, includeHidden);
        });
    }
    leftSystem.homeDirectory.set([home = dir.mkdir("locked-home")] { return home; });
    leftSystem.userHomeDirectory.set([home = dir.mkdir("locked-user-home")] { return home; });
    // Three loads are expected, each with its own alert: the restored folder, the home folder and
    // the user's home folder, all refused.
    waitLoads([&] { left->tabs().start(dir.mkdir("locked-restored")); }, 3);
    QTest::qWait(300);  // no further attempts
    EXPECT_EQ(alerts.size(), 3u);
    EXPECT_FALSE(left->activeTab().hasLoaded);
    EXPECT_EQ(left->rowCount(), 0);

    // When the home folder works, the tab falls back to it.
    alerts.clear();
    rightSystem.homeDirectory.set([home = dir.mkdir("home")] { return home; });
    // Two loads but one alert: the restored folder is refused, then the home folder opens.
    waitLoads([&] { right->tabs().start(dir / "locked-restored"); }, 2, right);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(right->directory(), dir / "home");
}

TEST_F(PaneTest, AFolderWhoseVolumeWentAwayMovesHomeWithANotice) {
    Path home = dir.mkdir("home");
    leftSystem.homeDirectory.set([home] { return home; });
    Path volume = dir.mkdir("Stick 1");
    Path inside = dir.mkdir("Stick 1/photos");
    // The table writes a space as the octal escape \040. Its three digits end before the 1, so
    // "Stick\0401" reads as "Stick 1".
    const std::string mounted = "36 25 8:17 / " + dir.path().native() + "/Stick\\0401 rw - vfat /dev/no-such-device rw\n";
    const std::string root = "1 0 8:1 / / rw - ext4 /dev/root rw\n";
    leftSystem.mounts.set([table = root + mounted] { return app::MountTable::parse(table); });
    go(inside);
    std::filesystem::remove_all(volume);
    // The folder and its line in the table both have to go: the read then fails, and the table
    // shows that the volume is no longer mounted.
    leftSystem.mounts.set([root] { return app::MountTable::parse(root); });
    // The first load is the failing reload, the second the one of the home folder. The lost folder
    // still enters the history, as the last check shows.
    waitLoads([&] { left->reload(true); }, 2);
    EXPECT_EQ(left->directory(), home);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(left->statusView()->selectionLabel()->text().toStdString(), "“Stick 1” is no longer connected. · 0 items");
    ASSERT_FALSE(left->activeTab().back.empty());
    EXPECT_EQ(left->activeTab().back.back().url, inside);
}

TEST(MountTable, ReadsTheKernelsTableAndNamesVolumes) {
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/me/My\\040Disk rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "41 22 0:5 / /media/me/My\\040Disk/inner rw - tmpfs tmpfs rw\n"
        "not a mount line\n";
    auto entries = app::MountTable::parse(table);
    // Four lines give three entries, as the malformed one is skipped. The lines carry one, two and
    // no optional fields before the lone dash, so the file system and source have to be found from
    // the dash, not by a fixed position.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].mountPoint, "/media/me/My Disk");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
    EXPECT_EQ(entries[1].fileSystem, "vfat");
    EXPECT_EQ(app::MountTable::containing("/media/me/My Disk/a/b", entries)->mountPoint, "/media/me/My Disk");
    // Whole path components count: "My Diskette" starts with the text "My Disk" but lies outside
    // it, which leaves the root.
    EXPECT_EQ(app::MountTable::containing("/media/me/My Diskette", entries)->mountPoint, "/");
    // Three mount points contain this path, and the deepest wins; a mount point belongs to its own
    // volume.
    EXPECT_EQ(app::MountTable::containing("/media/me/My Disk/inner", entries)->source, "tmpfs");

    // The label comes from the links that name the device; else the mount point's last name.
    TempDir dir;
    Path device = dir.write("sdb1");
    Path labels = dir.mkdir("by-label");
    // The target is relative to the by-label folder and so leads to the device file written above.
    // The link's name holds a literal \x20, which the volume name turns into a space.
    std::filesystem::create_symlink("../sdb1", labels / "Holiday\\x20Photos");
    EXPECT_EQ(app::MountTable::volumeName({"/media/me/My Disk", device.native(), "vfat"}, labels), "Holiday Photos");
    EXPECT_EQ(app::MountTable::volumeName({"/media/me/My Disk", "/dev/other", "vfat"}, labels), "My Disk");
}
