#include "WindowTestSupport.h"

#include "app/commands/CommandRouter.h"
#include "app/kit/Mnemonics.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneHeaderView.h"
#include "app/platform/FileClipboard.h"
#include "app/shell/MainMenu.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

using namespace varomel;
using namespace varomel::test;

namespace {

// A pane on a folder with a file, a folder, a folder "x.ZIP" and a file "y.ZIP" (and its ".."
// row), the other pane on a folder of its own.
class CommandValidationTest : public WindowTest {
protected:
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

    app::CommandState state(const char* id, int tag = 0) {
        app::CommandSender sender;
        sender.tag = tag;
        return controller->validateCommand(QString::fromLatin1(id), sender);
    }
    bool on(const char* id, int tag = 0) { return state(id, tag).enabled; }
    // As the menus see it: through the router, from wherever the focus is.
    static bool routed(const char* id) { return app::CommandRouter::instance().validate(QString::fromLatin1(id)).enabled; }
    void select(const std::set<std::string>& names) { selectNames(controller->leftPane(), names); }
};

struct Expectation {
    std::set<std::string> selected;
    const char* id;
    bool enabled;
};

TEST_F(CommandValidationTest, SelectionRules) {
    const Expectation cases[] = {
        {{}, "closeTab:", true},  // one tab: closes the window
        {{}, "nextPaneTab:", false},
        {{}, "previousPaneTab:", false},
        {{}, "newFolder:", true},
        {{}, "newTextFile:", true},
        {{}, "copyItemPaths:", true},
        {{}, "copyToOtherPane:", false},
        {{}, "moveToTrash:", false},
        {{}, "duplicateItems:", false},
        {{}, "newFolderWithSelection:", false},
        {{}, "renameItem:", false},
        {{}, "calculateFolderSizes:", true},  // the listing holds folders
        {{"a.txt"}, "copyToOtherPane:", true},
        {{"a.txt"}, "moveToTrash:", true},
        {{"a.txt"}, "renameItem:", true},
        {{"a.txt"}, "viewFile:", true},
        {{"a.txt"}, "calculateFolderSizes:", false},
        {{"a.txt"}, "extractArchive:", false},
        {{"a.txt", "b.txt"}, "renameItem:", false},
        {{"a.txt", "b.txt"}, "viewFile:", false},
        {{"a.txt", "folder"}, "calculateFolderSizes:", true},
        {{"folder"}, "renameItem:", true},
        {{"folder"}, "viewFile:", false},
        {{"folder"}, "editFile:", false},
        {{"folder"}, "addSelectionToFavorites:", true},
        {{"folder", "a.txt"}, "addSelectionToFavorites:", false},
        {{"y.ZIP"}, "extractArchive:", true},
        {{"x.ZIP"}, "extractArchive:", false},
        {{"y.ZIP", "a.txt"}, "extractArchive:", false},
        {{"a.txt"}, "showPackageContents:", false},
    };
    for (const auto& c : cases) {
        select(c.selected);
        EXPECT_EQ(on(c.id), c.enabled) << c.id << " with " << c.selected.size() << " selected";
    }

    EXPECT_FALSE(on(""));
    EXPECT_TRUE(on("performFindPanelAction:", 1));
    EXPECT_FALSE(on("performFindPanelAction:", 2));
    // Nobody handles it: the window says no, and so does the router.
    EXPECT_FALSE(on("noSuchCommand:"));
    EXPECT_FALSE(routed("noSuchCommand:"));
    EXPECT_FALSE(routed("showPackageContents:"));
}

TEST_F(CommandValidationTest, OpenFollowsTheCursorAndTabCyclingTheTabCount) {
    auto* pane = controller->leftPane();
    ASSERT_TRUE(pane->row(0).isParentLink);
    select({});
    pane->tableView()->selectionModel()->setCurrentIndex(pane->model()->index(0, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(pane->selectedItems().empty());
    EXPECT_TRUE(on("openSelection:"));
    EXPECT_FALSE(on("copyToOtherPane:"));

    pane->tabs().newTab();
    EXPECT_TRUE(on("nextPaneTab:"));
    EXPECT_TRUE(on("previousPaneTab:"));
}

TEST_F(CommandValidationTest, FolderSizesNeedAFolderInTheListing) {
    dir.write("files/only.txt", "x");
    waitBoth([&] {
        controller->leftPane()->navigate(dir / "files");
        controller->rightPane()->reload(false);
    });
    select({});
    EXPECT_FALSE(on("calculateFolderSizes:"));
}

TEST_F(CommandValidationTest, WhileAFieldIsEditedOnlyCommandsThatIgnoreTheSelectionStayOn) {
    select({"a.txt"});
    QLineEdit* filter = controller->leftPane()->header()->filterField();
    filter->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter->hasFocus(); }));
    for (const char* id : {"refresh:", "goHome:", "goDocuments:", "goToFolder:", "newTab:", "findFiles:", "closeTab:",
                           "swapPanes:", "sortByName:", "toggleHiddenFiles:"})
        EXPECT_TRUE(on(id)) << id;
    for (const char* id : {"viewFile:", "editFile:", "copyToOtherPane:", "moveToOtherPane:", "newFolder:", "moveToTrash:",
                           "renameItem:", "duplicateItems:", "compressItems:", "switchPane:", "nextPaneTab:"})
        EXPECT_FALSE(on(id)) << id;
    // The menus ask through the router, which leaves the decision to the window.
    EXPECT_TRUE(routed("refresh:"));
    EXPECT_TRUE(routed("closeTab:"));
    EXPECT_FALSE(routed("moveToTrash:"));

    controller->leftPane()->focusTable();
    EXPECT_TRUE(routed("moveToTrash:"));
}

TEST_F(CommandValidationTest, SyncFoldersNeedsTwoDifferentFoldersAndNoBreakdown) {
    EXPECT_TRUE(on("syncFolders:"));
    std::filesystem::create_directory_symlink(dir / "fixture", dir / "link");
    waitBoth([&] {
        controller->leftPane()->reload(false);
        controller->rightPane()->navigate(dir / "link");
    });
    ASSERT_EQ(controller->rightPane()->directory(), dir / "link");
    // A quiet reload of either pane may finish first; the state follows once both loads are in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !on("syncFolders:"); }, 5000));

    waitBoth([&] {
        controller->leftPane()->reload(false);
        controller->rightPane()->navigate(dir / "other");
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return on("syncFolders:"); }, 5000));
    controller->rightPane()->showBreakdown(dir / "fixture");
    EXPECT_FALSE(on("syncFolders:"));
    controller->rightPane()->closeBreakdown();
}

TEST_F(CommandValidationTest, EnclosingFolderFollowsABreakdownOfTheRoot) {
    auto* pane = controller->leftPane();
    EXPECT_TRUE(on("goToParent:"));
    pane->showBreakdown("/");
    controller->activate(pane, true);
    EXPECT_FALSE(on("goToParent:"));
    pane->closeBreakdown();
    EXPECT_TRUE(on("goToParent:"));
}

TEST_F(CommandValidationTest, SortsCarryOneCheckMarkAndPasteFollowsTheClipboard) {
    auto marks = [&] {
        std::vector<std::string> checked;
        for (const char* id : {"sortByName:", "sortBySize:", "sortByDate:", "sortByKind:"})
            if (state(id).checked.value_or(false)) checked.push_back(id);
        return checked;
    };
    EXPECT_EQ(marks(), std::vector<std::string>{"sortByName:"});
    controller->performCommand(QStringLiteral("sortBySize:"), {});
    EXPECT_EQ(marks(), std::vector<std::string>{"sortBySize:"});
    controller->performCommand(QStringLiteral("sortBySize:"), {});  // the other direction
    EXPECT_EQ(marks(), std::vector<std::string>{"sortBySize:"});

    app::FileClipboard::write({dir / "fixture/a.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return on("paste:"); }));
    EXPECT_TRUE(on("pasteByMoving:"));
    QGuiApplication::clipboard()->setText(QString::fromStdString((dir / "fixture/a.txt").native()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !on("paste:"); }));
}

// Menus filled as they open are validated at their very first opening too, the way the user sees
// them: a rename preset is offered only for a selection, a recent location always.
TEST_F(CommandValidationTest, MenusFilledOnOpeningShowTheirItemsStateFromTheFirstOpening) {
    Presets::save(std::vector<RenamePreset>{{Uuid::random(), "Holiday", {}}}, Preferences::renamePresetsKey);
    Preferences::addRecent(dir / "other");
    controller->setMenuBar(app::MainMenu::build());
    auto submenu = [&](const std::string& title) -> QMenu* {
        for (QMenu* menu : controller->window()->findChildren<QMenu*>())
            if (app::Mnemonics::plain(menu->title()).toStdString() == title) return menu;
        return nullptr;
    };
    QMenu* presets = submenu("Rename Presets");
    QMenu* recents = submenu("Recent Locations");
    ASSERT_TRUE(presets && recents);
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
    select({"a.txt"});
    EXPECT_TRUE(enabledWhenOpened(presets));
}

}  // namespace
