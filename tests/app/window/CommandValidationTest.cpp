/*
 * Checks when menu commands are enabled, checked or refused, without carrying most of them out. A
 * fixture puts the left pane on a folder of mixed items, and each test then changes one
 * circumstance: selection, cursor, focused field, breakdown, clipboard or tab count. Answers come
 * either from the window's own validation or through the router, which is the way the menus ask.
 * The last test opens real menus and reads the state of their first item.
 */
#include "WindowTestSupport.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandRouter.h"
#include "app/kit/Mnemonics.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneHeaderView.h"
#include "app/platform/FileClipboard.h"
#include "app/shell/MainMenu.h"
#include "core/settings/Preferences.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

using namespace varomel;
using namespace varomel::test;
namespace Commands = varomel::app::Commands;

namespace {

// A pane on a folder with a file, a folder, a folder "x.ZIP" and a file "y.ZIP" (and its ".."
// row), the other pane on a folder of its own.
class CommandValidationTest : public WindowTest {
protected:
    // The items are written before show() so that the first listing holds them. The table gets the
    // focus because a focused text field turns many commands off, which would spoil the selection
    // rules.
    CommandValidationTest() {
        dir.write("fixture/a.txt", "a");
        dir.write("fixture/b.txt", "b");
        dir.mkdir("fixture/folder");
        dir.mkdir("fixture/x.ZIP");
        dir.write("fixture/y.ZIP", "not really");
        dir.mkdir("other");
        show(dir / "fixture", dir / "other");
        controller->leftPane()->focusTable();
    }

    // Asks the window directly, past the router. The tag travels in the sender, for commands that
    // share one id and differ only by tag.
    app::CommandState state(QLatin1String id, int tag = 0) {
        app::CommandSender sender;
        sender.tag = tag;
        return controller->validateCommand(QString(id), sender);
    }
    bool on(QLatin1String id, int tag = 0) { return state(id, tag).enabled; }
    // As the menus see it: through the router, from wherever the focus is.
    bool routed(QLatin1String id) const { return controller->router().validate(QString(id)).enabled; }
    void select(const std::set<std::string>& names) { selectNames(controller->leftPane(), names); }
};

// One row of the rule table: the names selected in the left pane, the command asked about, and
// whether it must be enabled.
struct Expectation {
    std::set<std::string> selected;
    QLatin1String id;
    bool enabled;
};

TEST_F(CommandValidationTest, SelectionRules) {
    // The two ZIP names separate the parts of the archive rule. "y.ZIP" is a file holding plain
    // text and is still accepted, so the upper-case extension counts and the contents are not
    // examined; "x.ZIP" has the same extension but is a folder and is refused.
    const Expectation cases[] = {
        {{}, Commands::closeTab, true},  // one tab: closes the window
        {{}, Commands::nextPaneTab, false},
        {{}, Commands::previousPaneTab, false},
        {{}, Commands::newFolder, true},
        {{}, Commands::newTextFile, true},
        {{}, Commands::copyItemPaths, true},
        {{}, Commands::copyToOtherPane, false},
        {{}, Commands::moveToTrash, false},
        {{}, Commands::duplicateItems, false},
        {{}, Commands::newFolderWithSelection, false},
        {{}, Commands::renameItem, false},
        {{}, Commands::calculateFolderSizes, true},  // the listing holds folders
        {{"a.txt"}, Commands::copyToOtherPane, true},
        {{"a.txt"}, Commands::moveToTrash, true},
        {{"a.txt"}, Commands::renameItem, true},
        {{"a.txt"}, Commands::viewFile, true},
        {{"a.txt"}, Commands::calculateFolderSizes, false},
        {{"a.txt"}, Commands::extractArchive, false},
        {{"a.txt", "b.txt"}, Commands::renameItem, false},
        {{"a.txt", "b.txt"}, Commands::viewFile, false},
        {{"a.txt", "folder"}, Commands::calculateFolderSizes, true},
        {{"folder"}, Commands::renameItem, true},
        {{"folder"}, Commands::viewFile, false},
        {{"folder"}, Commands::editFile, false},
        {{"folder"}, Commands::addSelectionToFavorites, true},
        {{"folder", "a.txt"}, Commands::addSelectionToFavorites, false},
        {{"y.ZIP"}, Commands::extractArchive, true},
        {{"x.ZIP"}, Commands::extractArchive, false},
        {{"y.ZIP", "a.txt"}, Commands::extractArchive, false},
        {{"a.txt"}, Commands::showPackageContents, false},
    };
    // Each round replaces the selection, so no case depends on the one before it. The message
    // names the command and the number of selected items, as the table rows have no names of their
    // own.
    for (const auto& c : cases) {
        select(c.selected);
        EXPECT_EQ(on(c.id), c.enabled) << c.id.data() << " with " << c.selected.size() << " selected";
    }

    EXPECT_FALSE(on(QLatin1String("")));
    // One id gets two answers here, so validation has to look at the sender's tag and not at the
    // id alone.
    EXPECT_TRUE(on(Commands::performFindPanelAction, 1));
    EXPECT_FALSE(on(Commands::performFindPanelAction, 2));
    // Nobody handles it: the window says no, and so does the router.
    EXPECT_FALSE(on(QLatin1String("noSuchCommand:")));
    EXPECT_FALSE(routed(QLatin1String("noSuchCommand:")));
    EXPECT_FALSE(routed(Commands::showPackageContents));
}

TEST_F(CommandValidationTest, OpenFollowsTheCursorAndTabCyclingTheTabCount) {
    auto* pane = controller->leftPane();
    ASSERT_TRUE(pane->row(0).isParentLink);
    select({});
    // Selects the ".." row as well as putting the cursor on it. It still doesn't count as a
    // selected item, which is why Open is on, going by the cursor, while copying, which needs
    // items, is off.
    pane->tableView()->selectionModel()->setCurrentIndex(pane->model()->index(0, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(pane->selectedItems().empty());
    EXPECT_TRUE(on(Commands::openSelection));
    EXPECT_FALSE(on(Commands::copyToOtherPane));

    // A second tab is what turns cycling on; with the single tab of SelectionRules both commands
    // are off.
    pane->tabs().newTab();
    EXPECT_TRUE(on(Commands::nextPaneTab));
    EXPECT_TRUE(on(Commands::previousPaneTab));
}

TEST_F(CommandValidationTest, FolderSizesNeedAFolderInTheListing) {
    dir.write("files/only.txt", "x");
    // Both panes load inside the callback, the right one by a plain reload because its folder
    // stays the same.
    waitBoth([&] {
        controller->leftPane()->navigate(dir / "files");
        controller->rightPane()->reload(false);
    });
    // With nothing selected the command looks at the whole listing. The fixture folder enables it
    // through its subfolders, while this one holds a single file.
    select({});
    EXPECT_FALSE(on(Commands::calculateFolderSizes));
}

TEST_F(CommandValidationTest, WhileAFieldIsEditedOnlyCommandsThatIgnoreTheSelectionStayOn) {
    // With "a.txt" selected and the table focused, copying, trashing, renaming and viewing are all
    // on, as SelectionRules shows. When they turn off below, the field's focus is the reason.
    select({"a.txt"});
    QLineEdit* filter = controller->leftPane()->header()->filterField();
    filter->setFocus();
    // The focus may arrive only after events have been processed, and asking earlier would
    // validate against the table.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter->hasFocus(); }));
    for (QLatin1String id : {Commands::refresh, Commands::goHome, Commands::goDocuments, Commands::goToFolder, Commands::newTab,
                             Commands::findFiles, Commands::closeTab, Commands::swapPanes, Commands::sortByName,
                             Commands::toggleHiddenFiles})
        EXPECT_TRUE(on(id)) << id.data();
    // Needing no selection isn't enough to stay on: newFolder is enabled with nothing selected in
    // SelectionRules, yet it is off while the field is edited.
    for (QLatin1String id : {Commands::viewFile, Commands::editFile, Commands::copyToOtherPane, Commands::moveToOtherPane,
                             Commands::newFolder, Commands::moveToTrash, Commands::renameItem, Commands::duplicateItems,
                             Commands::compressItems, Commands::switchPane, Commands::nextPaneTab})
        EXPECT_FALSE(on(id)) << id.data();
    // The menus ask through the router, which leaves the decision to the window.
    EXPECT_TRUE(routed(Commands::refresh));
    EXPECT_TRUE(routed(Commands::closeTab));
    EXPECT_FALSE(routed(Commands::moveToTrash));

    // Only the focus goes back; the selection was never touched, so the item commands return at
    // once.
    controller->leftPane()->focusTable();
    EXPECT_TRUE(routed(Commands::moveToTrash));
}

// One folder on both sides (here through a link) leaves Sync Folders on: its window says why there
// is nothing to sync. Only a breakdown, which shows no folder, turns it off.
TEST_F(CommandValidationTest, SyncFoldersIsOffOnlyForABreakdown) {
    // The link gives the right pane a different path to the very folder the left pane shows.
    std::filesystem::create_directory_symlink(dir / "fixture", dir / "link");
    waitBoth([&] {
        controller->leftPane()->reload(false);
        controller->rightPane()->navigate(dir / "link");
    });
    EXPECT_TRUE(on(Commands::syncFolders));
    // The breakdown opens in the pane that isn't active, and that is enough to turn the command
    // off.
    controller->rightPane()->showBreakdown(dir / "fixture");
    EXPECT_FALSE(on(Commands::syncFolders));
    controller->rightPane()->closeBreakdown();
}

TEST_F(CommandValidationTest, EnclosingFolderFollowsABreakdownOfTheRoot) {
    auto* pane = controller->leftPane();
    EXPECT_TRUE(on(Commands::goToParent));
    pane->showBreakdown("/");
    // The command concerns the active pane, so the pane is activated with its breakdown open. The
    // root has no parent, and after closing, the answer comes from the listed folder again, which
    // has one.
    controller->activate(pane, true);
    EXPECT_FALSE(on(Commands::goToParent));
    pane->closeBreakdown();
    EXPECT_TRUE(on(Commands::goToParent));
}

// Collects the ids of all marked sort commands rather than asking about one, so a second mark left
// behind by a change of order would show up. A command that reports no mark counts as unmarked.
TEST_F(CommandValidationTest, SortsCarryOneCheckMarkAndPasteFollowsTheClipboard) {
    auto marks = [&] {
        std::vector<std::string> checked;
        for (QLatin1String id : {Commands::sortByName, Commands::sortBySize, Commands::sortByDate, Commands::sortByKind})
            if (state(id).checked.value_or(false)) checked.push_back(id.data());
        return checked;
    };
    EXPECT_EQ(marks(), std::vector<std::string>{Commands::sortByName.data()});
    controller->performCommand(Commands::sortBySize, {});
    EXPECT_EQ(marks(), std::vector<std::string>{Commands::sortBySize.data()});
    controller->performCommand(Commands::sortBySize, {});  // the other direction
    EXPECT_EQ(marks(), std::vector<std::string>{Commands::sortBySize.data()});

    app::FileClipboard::write({dir / "fixture/a.txt"});
    // Clipboard changes can reach the application through the event loop, so the state is polled
    // instead of read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return on(Commands::paste); }));
    EXPECT_TRUE(on(Commands::pasteByMoving));
    // The text is the path of an existing file, but text alone is not a file on the clipboard, so
    // Paste must turn off.
    QGuiApplication::clipboard()->setText(QString::fromStdString((dir / "fixture/a.txt").native()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !on(Commands::paste); }));
}

// Menus filled as they open are validated at their very first opening too, the way the user sees
// them: a rename preset is offered only for a selection, a recent location always.
TEST_F(CommandValidationTest, MenusFilledOnOpeningShowTheirItemsStateFromTheFirstOpening) {
    // The preset and the recent location are stored first, so that each menu has an item to show
    // when it opens.
    Presets::save(*settings, std::vector<RenamePreset>{{Uuid::random(), "Holiday", {}}}, Preferences::renamePresetsKey);
    settings->addRecent(dir / "other");
    controller->setMenuBar(app::MainMenu::build(controller->commandActions(), settings));
    // Searches all menus below the window, nested ones included, and compares titles without their
    // mnemonic marks. A null result is caught by the assertion below.
    auto submenu = [&](const std::string& title) -> QMenu* {
        for (QMenu* menu : controller->window()->findChildren<QMenu*>())
            if (app::Mnemonics::plain(menu->title()).toStdString() == title) return menu;
        return nullptr;
    };
    QMenu* presets = submenu("Rename Presets");
    QMenu* recents = submenu("Recent Locations");
    ASSERT_TRUE(presets && recents);
    // popup() returns without waiting for a choice, unlike exec(), so the item can be read while
    // the menu is open. An empty menu counts as disabled, which makes a menu that was never filled
    // fail the positive checks.
    auto enabledWhenOpened = [](QMenu* menu) {
        menu->popup(QPoint(0, 0));
        const bool enabled = !menu->actions().isEmpty() && menu->actions().front()->isEnabled();
        menu->hide();
        return enabled;
    };
    select({});  // only ".." under the cursor
    EXPECT_FALSE(enabledWhenOpened(presets));
    EXPECT_TRUE(enabledWhenOpened(recents));
    EXPECT_FALSE(enabledWhenOpened(presets));
    // The same menu object was disabled at its two earlier openings, so its items have to be
    // validated again each time it opens.
    select({"a.txt"});
    EXPECT_TRUE(enabledWhenOpened(presets));
}

}  // namespace
