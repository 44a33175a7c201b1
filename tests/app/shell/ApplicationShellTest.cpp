/*
 * Drives a launched application shell and checks that its commands, windows and command table
 * agree. The fixture builds an AppDelegate on settings it shares, waits for the main window, and
 * after each test hides what is still open. Helpers gather the commands placed in menus, bars and
 * context menus into one set, which a test then holds against the table and the router's live
 * handlers. The key tests depend on which window is active and which widget has the focus, so they
 * put both in place before each press or lookup.
 */
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/kit/DialogAutomation.h"
#include "app/pane/ContextMenu.h"
#include "app/settings/SettingsView.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationCommands.h"
#include "app/shell/HelpWindow.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/EditorWindowController.h"
#include "app/tools/FeedbackWindowController.h"
#include "app/tools/SyncWindowController.h"
#include "app/window/FunctionKeyBar.h"
#include "app/window/MainToolbar.h"
#include "app/window/MainWindowController.h"
#include "app/pane/PaneViewController.h"
#include "app/sidebar/SidebarViewController.h"
#include "app/sidebar/SidebarModel.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QMenu>
#include <QLineEdit>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <fstream>

#include <sys/stat.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::TempDir;

namespace {

// The order looks at id and tag only, so a set keeps one entry for each pair and `where` names the
// first place it was met. A command found in the menu bar and then in the toolbar is reported
// under the menu bar.
struct Placed {
    QString id;
    int tag = 0;
    std::string where;
    bool operator<(const Placed& o) const { return std::tie(id, tag) < std::tie(o.id, o.tag); }
};

// Walks the submenus depth first, extending `where` with each title, as in "menu bar › File › …".
// The action that opens a submenu is not recorded itself, and an action without a command id, such
// as a separator, is passed over.
void collect(const QList<QAction*>& actions, const std::string& where, std::set<Placed>& into) {
    for (QAction* a : actions) {
        if (QMenu* sub = a->menu()) {
            Q_EMIT sub->aboutToShow();  // the menus filled from stored lists fill now
            collect(sub->actions(), where + " › " + a->text().toStdString(), into);
            continue;
        }
        const QString id = a->property("command").toString();
        // An action without a commandTag property reads as 0, which is also the tag Placed starts
        // with, so untagged commands compare equal wherever they stand.
        if (!id.isEmpty()) into.insert({id, a->property("commandTag").toInt(), where + " › " + a->text().toStdString()});
    }
}

// Describes a file without creating one: the menus are built from the item's name, URL and folder
// flag alone.
FileItem listed(const char* name, bool folder = false) {
    FileItem item;
    item.name = name;
    item.setUrl(Path("/data") / item.name);
    item.isDirectory = folder;
    return item;
}

// A launched application shell: its menu bar, its commands, its main window.
class ApplicationShellTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so no test sees settings that another
    // one changed. The delegate and the tool windows opened by the tests work on this same object.
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    // The language is set before the delegate exists, so text looked up during launch is English.
    // The wait at the end is an assertion because a fatal failure here keeps the test body from
    // running without a main window.
    void SetUp() override {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        auto system = AppDelegate::System::defaults();
        system.window.settings = settings;
        app = std::make_unique<AppDelegate>(std::vector<std::string>{"varomel"}, system);
        app->applicationDidFinishLaunching();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    }
    // Tests may leave Help, settings or tool windows open. Hiding them all before the delegate
    // goes keeps a leftover window from being the active one when the next test starts.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
        app.reset();
    }
    // Returns whether the window became active before the wait ran out. Qt matches window
    // shortcuts against the active window, so a key pressed after a false result could be answered
    // by another window or by none.
    static bool bringToFront(QWidget* window) {
        window->show();
        window->raise();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // Every placed command of the running application, with where it was found.
    std::set<Placed> placedCommands() {
        // The places are visited from the menu bar to the tab menu, and that order decides which
        // one a repeated command is reported under.
        std::set<Placed> placed;
        QMainWindow* window = app->mainWindow();
        collect(window->menuBar()->actions(), "menu bar", placed);
        auto* toolbar = window->findChild<MainToolbar*>();
        EXPECT_NE(toolbar, nullptr);
        if (toolbar) collect(toolbar->actions(), "toolbar", placed);
        // The function keys carry no tag, so they are entered under 0 and must match a row with
        // that tag.
        for (const auto& key : FunctionKeyBar::keys()) placed.insert({key.command, 0, "function key " + key.key.toStdString()});
        // Offers the same made-up program for any file, so the menus don't vary with what is
        // installed on the machine.
        const ContextMenu::ApplicationLister editor = [](const Path&, std::size_t) {
            return std::vector<OpenWith::Application>{{"editor.desktop", "Editor", "", true}};
        };
        // What a context menu holds depends on the selection, so it is built for an empty one, a
        // plain file, an archive and a folder, and the results are merged.
        for (const auto& selection : std::vector<std::vector<FileItem>>{
                 {}, {listed("notes.txt")}, {listed("a.zip")}, {listed("folder", true)}}) {
            // The menu is deleted at the end of each round. What was collected outlives it,
            // because Placed holds copies of the strings and no pointer to an action.
            std::unique_ptr<QMenu> menu(ContextMenu::build(app->mainWindowController()->commandActions(), selection, std::nullopt, editor, *settings));
            collect(menu->actions(), "context menu", placed);
        }
        MainWindowController* controller = app->mainWindowController();
        SidebarModel* places = controller->sidebar()->model();
        // The model has two levels, groups with their places below. A menu is asked for each
        // place, not for the group rows themselves.
        for (int g = 0; g < places->rowCount(); ++g)
            for (int r = 0; r < places->rowCount(places->index(g, 0)); ++r) {
                std::unique_ptr<QMenu> menu(controller->sidebar()->contextMenu(places->index(r, 0, places->index(g, 0))));
                collect(menu->actions(), "sidebar menu", placed);
            }
        std::unique_ptr<QMenu> tab(controller->leftPane()->tabMenu(0, controller->leftPane()));
        collect(tab->actions(), "tab menu", placed);
        return placed;
    }

    std::unique_ptr<AppDelegate> app;
};

}  // namespace

// Each step starts from a window other than the one it should affect, so passing means the key was
// answered from there and not by the main window's own menu bar.
TEST_F(ApplicationShellTest, TheApplicationsCommandsAnswerFromEveryWindow) {
    app->commands().helpWindow().show();
    QWidget* help = app->commands().helpWindow().window();
    ASSERT_TRUE(bringToFront(help));
    QTest::keyClick(help, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(app->settingsWindow(), nullptr);
    QWidget* settingsWindow = app->settingsWindow()->window();
    EXPECT_TRUE(settingsWindow->isVisible());

    // The main window closed, Help in front: the main window comes back from there.
    app->mainWindow()->close();
    // Closing the main window may hand the activation to the settings window, which is still open,
    // so Help is put in front again before the next key.
    ASSERT_TRUE(bringToFront(help));
    QTest::keyClick(help, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(app->mainWindow()->isVisible());

    // F1 from the settings window shows the shortcuts; Ctrl+Shift+W closes the window in front.
    help->hide();
    ASSERT_TRUE(bringToFront(settingsWindow));
    QTest::keyClick(settingsWindow, Qt::Key_F1);
    EXPECT_TRUE(help->isVisible());
    ASSERT_TRUE(bringToFront(help));
    QTest::keyClick(help, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(help->isVisible());
}

// The tool windows built on a dialog answer the application's keys like every other window.
TEST_F(ApplicationShellTest, ToolWindowsAnswerTheApplicationsKeys) {
    // Takes the key from the running menu bar, so the test follows a changed shortcut. Actions
    // without a key are skipped, since the same command may also stand somewhere without one. If
    // nothing is found the failure is recorded and an empty sequence returned, which lets the test
    // go on.
    auto keyOf = [this](QLatin1String command) {
        for (QMenu* menu : app->mainWindow()->menuBar()->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->property("command").toString() == command && !a->shortcuts().isEmpty())
                    return a->shortcuts().constFirst();
        ADD_FAILURE() << "no key for " << command.data();
        return QKeySequence();
    };
    TempDir dir;
    ToolWindowHost host(settings);
    const Path file = dir.write("a.txt", "a");
    // Holds a function and not a window, so each tool is opened only when its turn comes.
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    } cases[] = {
        {"Sync Folders",
         [&]() -> QWidget* {
             SyncWindowController::show(dir.mkdir("left"), dir.mkdir("right"), host);
             return SyncWindowController::current();
         }},
        {"Batch Rename", [&]() -> QWidget* { return BatchRenameWindowController::show({file}, dir.path(), host); }},
        {"Feedback",
         [&]() -> QWidget* {
             auto system = FeedbackWindowController::System::defaults();
             system.settings = settings;
             FeedbackWindowController::show(FeedbackReport::Kind::bug, system);
             return FeedbackWindowController::window();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A QPointer turns null when its widget is deleted. That matters at the end of the round,
        // where the close command may hide the window or destroy it.
        QPointer<QWidget> tool = c.open();
        ASSERT_TRUE(tool && bringToFront(tool));
        QTest::keySequence(tool, keyOf(Commands::showSettings));
        ASSERT_NE(app->settingsWindow(), nullptr);
        EXPECT_TRUE(app->settingsWindow()->window()->isVisible());
        // Hidden again so that the next tool's check proves something: left open, the window would
        // count as visible in the following round even if the key had done nothing.
        app->settingsWindow()->window()->hide();

        ASSERT_TRUE(bringToFront(tool));
        QTest::keySequence(tool, keyOf(Commands::showKeyboardShortcuts));
        ASSERT_NE(app->commands().helpWindow().window(), nullptr);
        EXPECT_TRUE(app->commands().helpWindow().window()->isVisible());
        app->commands().helpWindow().window()->hide();

        // With the main window hidden, its being visible afterwards can only come from the key.
        // The menu bar still exists while hidden, so keyOf can go on reading from it.
        app->mainWindow()->hide();
        ASSERT_TRUE(bringToFront(tool));
        QTest::keySequence(tool, keyOf(Commands::showMainWindow));
        EXPECT_TRUE(app->mainWindow()->isVisible());

        ASSERT_TRUE(bringToFront(tool));
        QTest::keySequence(tool, keyOf(Commands::performClose));
        // Waits because a window may close or be deleted only once control is back in the event
        // loop. Either outcome counts as closed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tool || !tool->isVisible(); }));
    }
}

// The opener is replaced by one that notes the address and returns false, as when no browser could
// be started, and the automation records the alert in place of a dialog. The second dispatch, with
// an opener that succeeds, must leave the count of alerts at one.
TEST_F(ApplicationShellTest, APrivacyPolicyNoBrowserCouldShowIsToldToTheUser) {
    DialogAutomation automation;
    app->setDialogAnswerer(&automation);
    std::vector<QUrl> asked;
    app->setUrlOpener([&](const QUrl& url) {
        asked.push_back(url);
        return false;
    });
    app->router().dispatch(Commands::showPrivacyPolicy);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].toString().toStdString(), AppDelegate::privacyPolicyURL());
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"The privacy policy couldn’t be opened."});

    app->setUrlOpener([](const QUrl&) { return true; });  // a browser started: nothing to say
    app->router().dispatch(Commands::showPrivacyPolicy);
    EXPECT_EQ(automation.alerts.size(), 1u);
}

// The shell was launched in English and the language changes afterwards, so Spanish text in the
// box shows that it is looked up when the box is made.
TEST_F(ApplicationShellTest, TheAboutBoxHasAPlainTitleItsIconAndTranslatedButton) {
    L10n::setBundle(L10n::Bundle::forLanguage("es"));
    QMessageBox* about = app->commands().showAbout();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Acerca de Varomel"));  // no isolation marks
    ASSERT_EQ(about->buttons().size(), 1);
    EXPECT_EQ(about->buttons()[0]->text(), QString::fromStdString(L("OK")));
    // The line before would also pass if the Spanish table simply repeated "OK"; this one demands
    // a real translation.
    EXPECT_NE(about->buttons()[0]->text(), QStringLiteral("OK"));
    EXPECT_FALSE(about->iconPixmap().isNull());
    EXPECT_GE(about->width(), 380);
    EXPECT_EQ(app->commands().showAbout(), about);  // one at a time
    about->buttons()[0]->click();
}

// The folder holds a script made executable with mode 0755, a text file without that bit, and a
// subfolder. Only the script and the subfolder may be offered.
TEST_F(ApplicationShellTest, TheEditorChooserListsTheProgramsOfAFolder) {
    TempDir dir;
    auto tool = dir.write("tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    dir.write("notes.txt", "text");
    dir.mkdir("bin");
    SettingsModel model(settings);
    SettingsView view(&model);
    QFileDialog* chooser = view.chooseEditor();
    auto* files = chooser->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    // QFileSystemModel reads folders in the background. The signal is connected before the folder
    // is set so that it can't be missed, and the path is compared because the folder the dialog
    // started in reports itself too.
    bool loaded = false;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
        loaded = loaded || path == QString::fromStdString(dir.path().native());
    });
    chooser->setDirectory(QString::fromStdString(dir.path().native()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }));
    auto* shown = chooser->proxyModel();
    ASSERT_NE(shown, nullptr);
    // The file model knows the rows before the filter, the proxy only those the user sees. The
    // folder's index therefore has to be mapped to the proxy before its rows are counted.
    QModelIndex root = shown->mapFromSource(files->index(QString::fromStdString(dir.path().native())));
    QStringList names;
    for (int row = 0; row < shown->rowCount(root); ++row) names << shown->index(row, 0, root).data().toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("bin"), QStringLiteral("tool")}));
    chooser->reject();
}

// The one table of commands against everything that places a command: each id that a menu, the
// toolbar, the function key bar or a context menu carries is a row of the table, and the handler
// the row names answers it in the running application.
TEST_F(ApplicationShellTest, EveryPlacedCommandIsARowThatItsHandlerAnswers) {
    ASSERT_TRUE(bringToFront(app->mainWindow()));
    const auto placed = placedCommands();
    // Guards the loop below: had the collecting found next to nothing, every check in it would
    // pass without testing anything.
    ASSERT_GT(placed.size(), 50u);
    // The main window's list has the focus: the router's chain is the one the user's keys meet.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Lives on the stack although the main window is its parent. It is destroyed when the test
    // body ends, before TearDown deletes the window, and takes itself off the parent's list of
    // children.
    QLineEdit field(app->mainWindow());
    field.show();
    test::TempDir dir;
    std::ofstream(dir.path() / "notes.txt") << "text\n";
    EditorWindowController::edit(dir.path() / "notes.txt", nullptr, EditorServices(settings));
    ASSERT_FALSE(EditorWindowController::openEditors().empty());
    // The newest editor is the last in the list. The pointer takes it over, so the editor is gone
    // before the fixture shuts the shell down.
    std::unique_ptr<EditorWindowController> editor(EditorWindowController::openEditors().back());
    // Opening the editor may have taken the activation. Both the active window and its focus are
    // put back, since the router's answer depends on them.
    app->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    focus->setFocus();
    for (const auto& p : placed) {
        SCOPED_TRACE(p.where);
        const Command* row = Commands::find(p.id, p.tag);
        ASSERT_NE(row, nullptr) << p.id.toStdString() << " has no row in the table";
        // Checked apart from the lookup, so that a row found under the same id but another tag
        // counts as a failure.
        EXPECT_EQ(row->tag, p.tag) << p.id.toStdString();
        switch (row->owner) {
        case CommandOwner::editor:
            // Only an editor's window answers these.
            EXPECT_TRUE(editor->handlesCommand(p.id)) << p.id.toStdString();
            break;
        case CommandOwner::focusWidget: {
            // A text field answers the editing commands.
            field.setFocus();
            EXPECT_NE(app->router().target(p.id), nullptr) << p.id.toStdString();
            focus->setFocus();
            break;
        }
        default:
            EXPECT_NE(app->router().target(p.id), nullptr) << p.id.toStdString() << " has no handler";
        }
    }
}

TEST_F(ApplicationShellTest, EveryRowIsAnsweredByTheHandlerItNamesAndFollowsItsRule) {
    ASSERT_TRUE(bringToFront(app->mainWindow()));
    for (const auto& row : Commands::all()) {
        const QString id = row.id;
        SCOPED_TRACE(id.toStdString());
        if (row.owner == CommandOwner::editor || row.owner == CommandOwner::focusWidget ||
            row.owner == CommandOwner::findFiles)
            continue;
        // A window's command reaches a handler only through a case that carries it out.
        CommandHandler* handler = app->router().target(id);
        EXPECT_NE(handler, nullptr) << "no handler serves " << id.toStdString();
        if (!handler) continue;
        const bool isApplication = row.owner == CommandOwner::application;
        // The application's commands reach its own handler, never the window's, and the reverse.
        EXPECT_EQ(dynamic_cast<MainWindowController*>(handler) == nullptr, isApplication);
    }
    // While a text field of the window is edited, the rule decides: commands that never act on the
    // selection stay on, the others are off, and check marks keep showing their setting.
    QLineEdit field(app->mainWindow());
    field.show();
    field.setFocus();
    // Fatal because the expectations below hold only while the router sees text being edited.
    ASSERT_TRUE(app->router().isEditingText());
    for (const auto& row : Commands::all()) {
        if (row.owner == CommandOwner::application || row.owner == CommandOwner::editor ||
            row.owner == CommandOwner::focusWidget || row.owner == CommandOwner::findFiles)
            continue;
        SCOPED_TRACE(QString(row.id).toStdString());
        // The field itself answers its editing commands (Copy, Paste).
        if (!dynamic_cast<MainWindowController*>(app->router().target(row.id))) continue;
        CommandSender sender;
        // Rows may share an id and differ by tag, so the sender carries the tag for validation to
        // judge this very row.
        sender.tag = row.tag;
        const CommandState state = app->router().validate(row.id, sender);
        // Rows whose rule is `own` get no expectation here, as no general statement covers them.
        switch (row.rule) {
        case CommandRule::always: EXPECT_TRUE(state.enabled); break;
        case CommandRule::checkmark:
            EXPECT_TRUE(state.enabled);
            EXPECT_TRUE(state.checked.has_value());
            break;
        case CommandRule::unlessEditing:
        case CommandRule::selection: EXPECT_FALSE(state.enabled); break;
        case CommandRule::own: break;
        }
    }
}

TEST_F(ApplicationShellTest, TitlesAreInEveryStringTable) {
    for (const auto& language : L10n::interfaceLanguages()) {
        const auto table = L10n::rawTable(language);
        // A row's texts are themselves the keys of the string table. A null one is skipped, since
        // a row may do without a bar title or bar help.
        for (const auto& row : Commands::all())
            for (const char* text : {row.title, row.barTitle, row.barHelp})
                if (text) {
                    EXPECT_TRUE(table.count(text)) << language << " lacks " << text;
                }
    }
}

// insert reports false for a pair already present. Two rows with one id pass under tags 1 and 2
// and fail under the same tag, where a lookup by id and tag could not tell them apart.
TEST_F(ApplicationShellTest, IdsAreUniqueUnlessTheirTagsTellThemApart) {
    std::set<std::pair<QString, int>> seen;
    for (const auto& row : Commands::all()) EXPECT_TRUE(seen.insert({row.id, row.tag}).second) << QString(row.id).toStdString();
}
