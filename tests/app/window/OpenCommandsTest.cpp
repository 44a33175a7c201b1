/*
 * Runs the window's opening, clipboard, selection, reveal, search and preview commands on a
 * two-pane window over a small test folder. Tests call prepare, which writes the files, swaps the
 * application launchers for recorders that refuse, and only then makes the window and shows the
 * folders. Commands go through the window's controller with scripted prompt answers, and their
 * effects are read back from the panes, the clipboard, the recorded alerts or the tool windows.
 * The last test builds a handler of its own over the same panes instead.
 */
#include "WindowTestSupport.h"

#include "app/access/FolderAccess.h"
#include "app/commands/Commands.h"
#include "app/pane/ContextMenu.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PreviewWindow.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/ViewerWindowController.h"
#include "app/window/OpenCommands.h"

#include "core/localization/DisplayText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

using namespace varomel;
using namespace varomel::app;
using varomel::test::WindowTest;

namespace {

// The launchers write into the two vectors through a captured this, so a command's outcome can be
// checked without starting an application.
struct OpenCommandsTest : WindowTest {
    // One entry for each launch, with the files it was handed together, so the size tells one
    // launch of three files from three launches.
    std::vector<std::pair<std::string, std::vector<Path>>> launches;
    // One entry for each file, since the default launcher takes a single path per call.
    std::vector<Path> opened;

    // A test that needs other files or its own application list sets them up before calling this,
    // because the window is made and the folders are shown here.
    void prepare() {
        // The mixed case and the near miss d.jpeg serve the pattern test: "*.jpg" has to take
        // b.JPG and leave d.jpeg.
        for (const char* name : {"a.txt", "b.JPG", "c.png", "d.jpeg", "e.txt"}) dir.write(std::string("one/") + name, "x");
        dir.mkdir("one/folder");
        dir.mkdir("two");
        // Refusing with an error drives the failure path, so the tests can count the alerts as
        // well as the launches.
        launchers.application = [this](const std::string& app, const std::vector<Path>& files, std::string& error) {
            launches.emplace_back(app, files);
            error = "the application refused";
            return false;
        };
        launchers.defaultApplication = [this](const Path& file, std::string& error) {
            opened.push_back(file);
            error = "no application";
            return false;
        };
        // Comes after the launchers are replaced, so the window is never built around the real
        // ones.
        make();
        show(dir / "one", dir / "two");
    }
    // The sender carries what a menu item would: the find command reads the tag and Open With
    // reads the application's id from the object. No pane is named in it, so the command falls to
    // the active one.
    void run(QLatin1String id, int tag = 0, const QVariant& object = {}) {
        app::CommandSender sender;
        sender.tag = tag;
        sender.object = object;
        controller->performCommand(id, sender);
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
};

}  // namespace

TEST_F(OpenCommandsTest, NamesAndPathsGoToTheClipboardOnePerLine) {
    // The byte FF never occurs in valid UTF-8, so this name cannot become text without loss. The
    // escape ends before the n, which is not a hex digit.
    dir.write("one/bad\xFFname", "x");
    dir.write("one/two\nlines.txt", "x");
    // U+202E reverses the way the text after it is displayed. The clipboard must still get the
    // characters in their stored order.
    dir.write("one/evil\u202Etxt.exe", "x");
    prepare();
    auto* pane = controller->leftPane();
    selectNames(pane, {"a.txt", "c.png", "folder"});
    run(Commands::copyItemNames);
    // In table order, folders first.
    EXPECT_EQ(clipboard(), QStringLiteral("folder\na.txt\nc.png"));
    run(Commands::copyItemPaths);
    EXPECT_EQ(clipboard().toStdString(),
              (dir / "one/folder").native() + "\n" + (dir / "one/a.txt").native() + "\n" + (dir / "one/c.png").native());

    // The name itself where it is UTF-8, whatever it holds; the file's URI, which keeps the bytes,
    // where it is not.
    const std::string one = (dir / "one").native();
    // For the name that is not UTF-8 both commands give the same full URI, with the byte FF
    // written as %FF, so even copying names yields a location there.
    struct Case {
        std::string name, copiedName, copiedPath;
    } cases[] = {
        {"two\nlines.txt", "two\nlines.txt", one + "/two\nlines.txt"},
        {"evil\u202Etxt.exe", "evil\u202Etxt.exe", one + "/evil\u202Etxt.exe"},
        {"bad\xFFname", "file://" + one + "/bad%FFname", "file://" + one + "/bad%FFname"},
    };
    for (const auto& c : cases) {
        selectNames(pane, {c.name});
        run(Commands::copyItemNames);
        // The failure message goes through visibleName because the raw names hold a line break, a
        // direction mark or a byte that is not text.
        EXPECT_EQ(clipboard().toStdString(), c.copiedName) << DisplayText::visibleName(c.name);
        run(Commands::copyItemPaths);
        EXPECT_EQ(clipboard().toStdString(), c.copiedPath) << DisplayText::visibleName(c.name);
    }

    // Nothing selected: names leave the clipboard alone, paths give the folder.
    selectNames(pane, {});
    // The clipboard still holds the URI from the loop's last case, so the expectation below
    // depends on the order of the cases.
    run(Commands::copyItemNames);
    EXPECT_EQ(clipboard().toStdString(), "file://" + one + "/bad%FFname");
    run(Commands::copyItemPaths);
    EXPECT_EQ(clipboard().toStdString(), one);
}

TEST_F(OpenCommandsTest, PatternsAddToOrTakeFromTheSelectionButNeverTheParentRow) {
    prepare();
    auto* pane = controller->leftPane();
    selectNames(pane, {"a.txt"});
    // One answer is used up per prompt, in this order: four for selecting, where nullopt stands
    // for Cancel, and the last for deselecting. Inverting and deselecting everything ask nothing.
    automation.textResponses = {"*.jpg;*.PNG", "*.txt;a*", ";", std::nullopt, "*.txt"};
    run(Commands::selectByPattern);  // the lone row under the cursor is not counted as chosen
    // Matching ignores case in both directions: "*.jpg" takes b.JPG and "*.PNG" takes c.png. The
    // row a.txt drops out because it was only the cursor's row.
    EXPECT_EQ(selected(pane), (std::vector<std::string>{"b.JPG", "c.png"}));
    run(Commands::selectByPattern);
    // With two rows chosen, the selection is now added to. The file a.txt matches both "*.txt" and
    // "a*" and is still listed once.
    EXPECT_EQ(selected(pane), (std::vector<std::string>{"a.txt", "b.JPG", "c.png", "e.txt"}));
    run(Commands::selectByPattern);  // only separators
    run(Commands::selectByPattern);  // Cancel
    EXPECT_EQ(selected(pane), (std::vector<std::string>{"a.txt", "b.JPG", "c.png", "e.txt"}));
    run(Commands::deselectByPattern);
    EXPECT_EQ(selected(pane), (std::vector<std::string>{"b.JPG", "c.png"}));

    // From b.JPG and c.png the inversion gives the other four items, the folder included, while
    // row 0 stays out of it.
    run(Commands::invertSelection);
    EXPECT_EQ(selected(pane), (std::vector<std::string>{"folder", "a.txt", "d.jpeg", "e.txt"}));
    EXPECT_FALSE(pane->tableView()->selectionModel()->isRowSelected(0, {}));  // ".."
    run(Commands::deselectAll);
    EXPECT_TRUE(selected(pane).empty());
}

TEST_F(OpenCommandsTest, OpeningWithAnApplicationIsOneLaunchAndOneAlert) {
    prepare();
    selectNames(controller->leftPane(), {"a.txt", "b.JPG", "e.txt"});
    run(Commands::openWithApplication, 0, QStringLiteral("org.example.Viewer.desktop"));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].first, "org.example.Viewer.desktop");
    EXPECT_EQ(launches[0].second, (std::vector<Path>{dir / "one/a.txt", dir / "one/b.JPG", dir / "one/e.txt"}));
    EXPECT_EQ(automation.alerts, std::vector<std::string>{L("Couldn’t open the selection.")});

    // Cleared so that the next comparison counts only the alert of the second command.
    automation.alerts.clear();
    run(Commands::openWithDefaultApp);
    // A refusal does not stop the run: the three files are each tried, yet the failures are
    // gathered into a single alert.
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(automation.alerts, std::vector<std::string>{L("Couldn’t open the selection.")});
}

// With the keyboard: the context menu key, Down to Open With, Right into it, Return.
TEST_F(OpenCommandsTest, OpenWithWorksFromTheKeyboard) {
    // Offers the same two applications whatever the file, and is set before prepare makes the
    // window.
    system.panes.applications = [](const Path&, std::size_t) {
        return std::vector<OpenWith::Application>{{"org.example.Viewer.desktop", "Viewer", "", true},
                                                  {"org.example.Editor.desktop", "Editor", "", false}};
    };
    prepare();
    selectNames(controller->leftPane(), {"a.txt"});
    controller->leftPane()->focusTable();
    // What the context menu key sends, at the cursor's row.
    auto* table = controller->leftPane()->tableView();
    // The search relies on prepare having written a.txt. The parent row and the folder come before
    // it, so it ends at row 2.
    int file = 0;
    while (controller->leftPane()->row(file).name != "a.txt") ++file;
    const QPoint row = table->visualRect(table->model()->index(file, 0)).center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, row, table->viewport()->mapToGlobal(row));
    // sendEvent returns only when the event has been handled, so the menu must open without
    // waiting for a choice or the test would stop here.
    QApplication::sendEvent(table->viewport(), &key);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    menu->setFocus();  // a menu walked by the keyboard has the focus
    // The loop keeps the last entry that has a submenu, so Open With has to be the only such entry
    // or the last one.
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu()) item = action;
    ASSERT_TRUE(item);
    menu->setActiveAction(item);  // where Down, Down lands
    QTest::keyClick(menu, Qt::Key_Right);
    auto* openWith = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // The active popup must have changed, otherwise Return would be sent to the first menu.
    ASSERT_TRUE(openWith && openWith != menu);
    ASSERT_EQ(openWith->actions().size(), 2);
    EXPECT_TRUE(openWith->actions()[0]->isEnabled());
    EXPECT_TRUE(openWith->actions()[1]->isEnabled());
    // No arrow key is sent in the submenu, so Return takes the entry that Right left current, the
    // Viewer.
    QTest::keyClick(openWith, Qt::Key_Return);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], (std::pair<std::string, std::vector<Path>>{"org.example.Viewer.desktop", {dir / "one/a.txt"}}));
}

TEST_F(OpenCommandsTest, ViewRevealAndFindActOnTheActivePane) {
    prepare();
    auto* pane = controller->leftPane();
    // Find… goes to the filter field; Find Next is not the window's.
    app::CommandSender filterItem;
    filterItem.tag = 2;
    EXPECT_FALSE(controller->validateCommand(Commands::performFindPanelAction, filterItem).enabled);
    run(Commands::performFindPanelAction, 1);
    EXPECT_TRUE(pane->header()->filterField()->hasFocus());

    selectNames(pane, {"folder"});
    EXPECT_FALSE(controller->validateCommand(Commands::viewFile, {}).enabled);
    // Performed although it is disabled, to show that the command itself also turns a folder down.
    run(Commands::viewFile);
    EXPECT_TRUE(ViewerWindowController::openViewers().empty());
    selectNames(pane, {"e.txt"});
    run(Commands::viewFile);
    ASSERT_EQ(ViewerWindowController::openViewers().size(), 1u);
    EXPECT_EQ(ViewerWindowController::openViewers()[0]->url(), dir / "one/e.txt");
    // The list of viewers is static, so one left open could be counted by a later test.
    delete ViewerWindowController::openViewers()[0];

    // Reveal shows the item in the other pane, selected, and makes that pane active.
    waitBoth([&] { controller->rightPane()->navigate(dir / "two"); pane->reload(false); });
    // Set up after the navigation above has settled, so that load is not taken for the reveal's.
    QSignalSpy loaded(controller->rightPane(), &PaneViewController::loadFinished);
    selectNames(pane, {"c.png"});
    run(Commands::revealInPane);
    // The load may finish inside the command or after it. Waiting alone would miss a signal that
    // had already come, so the count is looked at first.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    EXPECT_EQ(controller->activePane(), controller->rightPane());
    EXPECT_EQ(controller->rightPane()->directory(), dir / "one");
    EXPECT_EQ(selected(controller->rightPane()), std::vector<std::string>{"c.png"});

    run(Commands::findFiles);
    ASSERT_NE(SearchWindowController::shared(), nullptr);
    // The reveal has made the right pane active and moved it to "one", so that is the root
    // although this pane began in "two".
    EXPECT_EQ(SearchWindowController::shared()->model().root, (dir / "one").native());
    // Removed so that the window looked at below is the one the tag search brings up.
    delete SearchWindowController::shared();

    // A tag row's search names the tag and shows the home folder it looks in, whatever the pane.
    controller->findFilesTagged("Project");
    ASSERT_NE(SearchWindowController::shared(), nullptr);
    EXPECT_EQ(SearchWindowController::shared()->model().root, FolderAccess::homeDirectory().native());
    EXPECT_EQ(SearchWindowController::shared()->model().tag(), std::optional<std::string>("Project"));
    delete SearchWindowController::shared();
}

TEST_F(OpenCommandsTest, QuickLookShowsThenHidesThePreviewAndIgnoresTheParentRow) {
    prepare();
    auto* pane = controller->leftPane();
    selectNames(pane, {});
    // The cursor is put on the parent row with nothing selected, the case where a preview could
    // fall back to the cursor's row.
    pane->tableView()->setCurrentIndex(pane->model()->index(0, 0));  // ".."
    ASSERT_TRUE(pane->row(0).isParentLink);
    EXPECT_FALSE(controller->validateCommand(Commands::quickLook, {}).enabled);
    run(Commands::quickLook);
    // An earlier test may have left a hidden preview behind, so both no window and a hidden one
    // will do.
    EXPECT_TRUE(PreviewWindow::existing() == nullptr || !PreviewWindow::existing()->isVisible());

    selectNames(pane, {"a.txt"});
    run(Commands::quickLook);
    ASSERT_NE(PreviewWindow::existing(), nullptr);
    EXPECT_TRUE(PreviewWindow::existing()->isVisible());
    run(Commands::quickLook);
    // The second run only hides the window; the object is still there to be asked.
    EXPECT_FALSE(PreviewWindow::existing()->isVisible());
}

// The handler on its own, over the window's panes: what the panes show and what was opened.
TEST_F(OpenCommandsTest, TheOpenHandlerOpensRevealsAndChangesTheSelectionOfTheActivePane) {
    prepare();
    // It shares the window's context and the recording launchers, so its work shows up in the same
    // panes, alerts and vectors.
    OpenCommands commands(controller->commandContext(), launchers, [this] { return controller->searchOwner(); },
                          controller->sharedSettings());
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    selectNames(left, {"a.txt"});
    EXPECT_TRUE(commands.validateCommand(Commands::viewFile, {}).enabled);
    commands.performCommand(Commands::openWithDefaultApp, {});
    EXPECT_EQ(opened, std::vector<Path>{dir / "one/a.txt"});
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Couldn’t open the selection."});

    commands.performCommand(Commands::invertSelection, {});
    EXPECT_EQ(selected(left), (std::vector<std::string>{"folder", "b.JPG", "c.png", "d.jpeg", "e.txt"}));
    selectNames(left, {"folder"});
    EXPECT_FALSE(commands.validateCommand(Commands::viewFile, {}).enabled);  // a folder is not viewed

    selectNames(left, {"c.png"});
    QSignalSpy loaded(right, &PaneViewController::loadFinished);
    commands.performCommand(Commands::revealInPane, {});
    ASSERT_TRUE(loaded.wait(2000));
    EXPECT_EQ(right->directory(), dir / "one");
    EXPECT_EQ(selected(right), std::vector<std::string>{"c.png"});
    // The handler reaches the active pane through the context, so its change is seen by the
    // window's controller too.
    EXPECT_EQ(controller->activePane(), right);
}
