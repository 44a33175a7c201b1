/*
 * Checks how a command id finds its handler and how menu actions mirror the result. An id goes to
 * the focused widget first, then to the handler of its window, then to the application's, and both
 * `dispatch` and `validateMenu` depend on where the focus is. The tests therefore build real
 * widgets, move the focus, and only then dispatch or validate. `Recorder` plays the handlers and
 * logs what reaches them, so an empty log proves that a command went elsewhere or was refused.
 */
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/kit/Mnemonics.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace varomel::app;

namespace {

// A handler scripted through its fields: `handled` decides which ids it answers for, and
// performing a command only adds to `calls`.
struct Recorder : CommandHandler {
    QStringList handled;
    QStringList calls;
    // Returned for every id alike, so a title or a disabled flag set here applies to all commands
    // of this handler.
    CommandState state;
    bool handlesCommand(const QString& id) const override { return handled.contains(id); }
    void performCommand(const QString& id, const CommandSender& sender) override {
        // Joins id, tag and object without separators: tag 2 and object `/x` turn `saveDocument:`
        // into `saveDocument:2/x`, while a default sender adds just `0`.
        calls << id + QString::number(sender.tag) + sender.object.toString();
    }
    CommandState validateCommand(const QString&, const CommandSender&) const override { return state; }
    QStringList keptOn;
    bool staysEnabledWhileEditingText(const QString& id) const override { return keptOn.contains(id); }
};

// A widget that handles a command itself, as an editor's text view does for Save.
struct HandlingWidget : QWidget, Recorder {};

// A widget gets the application's focus only in an active window, so the window is shown and
// activated first, and the pending events are processed before the test relies on the focus.
void focus(QWidget* w) {
    w->window()->show();
    w->window()->activateWindow();
    w->setFocus();
    QApplication::processEvents();
}

}  // namespace

// `copyToOtherPane` is listed by both the application and the window handler, and only the
// window's may receive it. The other two ids have one handler each, at either end of the chain.
TEST(CommandRouter, DeliversToTheFirstHandlerInTheChain) {
    Recorder app, controller;
    app.handled = {Commands::showSettings, Commands::copyToOtherPane};
    controller.handled = {Commands::copyToOtherPane, Commands::newTab};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Adding it to the layout makes it a child of `window`, which deletes it.
    auto* inner = new HandlingWidget;
    inner->handled = {Commands::saveDocument};
    inner->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(inner);
    CommandRouter router;
    router.setApplicationHandler(&app);
    router.setWindowHandler(&window, &controller);
    focus(inner);

    EXPECT_TRUE(router.dispatch(Commands::copyToOtherPane));
    EXPECT_TRUE(router.dispatch(Commands::showSettings));
    CommandSender sender;
    sender.tag = 2;
    sender.object = QStringLiteral("/x");
    EXPECT_TRUE(router.dispatch(Commands::saveDocument, sender));
    EXPECT_FALSE(router.dispatch("nobodyHandlesThis:"));
    EXPECT_EQ(controller.calls, QStringList{"copyToOtherPane:0"});
    EXPECT_EQ(app.calls, QStringList{"showSettings:0"});
    EXPECT_EQ(inner->calls, QStringList{"saveDocument:2/x"});
    EXPECT_FALSE(router.validate("nobodyHandlesThis:").enabled);

    // The controller does handle `newTab`, but `dispatch` asks for the state first: a disabled
    // command returns false and is not performed, so the log keeps its single entry.
    controller.state.enabled = false;
    EXPECT_FALSE(router.dispatch(Commands::newTab));
    EXPECT_TRUE(controller.calls.size() == 1);
}

TEST(CommandRouter, FileCommandsAreDisabledWhileTypingAndMenusShowTheState) {
    Recorder app, controller;
    app.handled = {Commands::showSettings};
    controller.handled = {Commands::moveToTrash, Commands::toggleHiddenFiles};
    controller.keptOn = {Commands::toggleHiddenFiles};
    controller.state.checked = true;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* other = new QWidget;
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(other);
    CommandRouter router;
    router.setApplicationHandler(&app);
    router.setWindowHandler(&window, &controller);

    QMenu menu;
    QAction* trash = router.addCommand(&menu, "Move to Trash", Commands::moveToTrash, QKeySequence("Ctrl+Backspace"));
    QAction* hidden = router.addCommand(&menu, "Show Hidden Files", Commands::toggleHiddenFiles, QKeySequence());
    QAction* settings = router.addCommand(&menu, "Settings…", Commands::showSettings, QKeySequence("Ctrl+,"));

    focus(other);
    router.validateMenu(&menu);
    EXPECT_TRUE(trash->isEnabled());
    EXPECT_TRUE(hidden->isChecked());

    focus(field);
    // The checks below mean nothing unless the field really took the focus, so the test stops here
    // if it did not.
    ASSERT_TRUE(router.isEditingText());
    router.validateMenu(&menu);
    EXPECT_FALSE(trash->isEnabled());
    EXPECT_TRUE(settings->isEnabled());  // not a file command
    EXPECT_TRUE(hidden->isEnabled());    // the controller keeps it on while typing
    // Greying the menu item is not enough: a direct dispatch must be refused as well while the
    // field is being edited.
    EXPECT_FALSE(router.dispatch(Commands::moveToTrash));
    EXPECT_TRUE(controller.calls.isEmpty());

    controller.state.title = QStringLiteral("Hide Hidden Files");
    focus(other);
    router.validateMenu(&menu);
    EXPECT_EQ(Mnemonics::plain(hidden->text()), QStringLiteral("Hide Hidden Files"));
    // Without a title from the handler the action returns to the text given to `addCommand`, which
    // has to be remembered because the action's own text was overwritten above.
    controller.state.title.reset();
    router.validateMenu(&menu);
    EXPECT_EQ(Mnemonics::plain(hidden->text()), QStringLiteral("Show Hidden Files"));
}

// The controller handles `undo` but neither `selectAll` nor `cut`, so those two can only succeed
// by acting on the field itself.
TEST(CommandRouter, EditMenuReachesAFocusedTextField) {
    Recorder controller;
    controller.handled = {Commands::copy, Commands::undo};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    CommandRouter router;
    router.setWindowHandler(&window, &controller);
    focus(field);
    // Nothing typed yet: undo goes on to the window (the file history), also while typing.
    EXPECT_TRUE(router.dispatch(Commands::undo));
    EXPECT_EQ(controller.calls, QStringList{QStringLiteral("undo:0")});
    controller.calls.clear();
    // `insert` leaves an undo step in the field, whereas `setText` would clear its undo history
    // and send `undo` to the window again.
    field->insert(QStringLiteral("abc"));
    EXPECT_TRUE(router.dispatch(Commands::selectAll));
    // Cuts the selection made just before, which is the whole text. The next undo brings `abc`
    // back from the field's own history.
    EXPECT_TRUE(router.dispatch(Commands::cut));
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(router.dispatch(Commands::undo));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    EXPECT_TRUE(controller.calls.isEmpty());
}

// Only `mainWindow` gets a window handler, so whether Undo is enabled depends on which of the two
// windows holds the focus.
TEST(CommandRouter, ACommandNoHandlerAnswersIsDisabled) {
    Recorder app, controller;
    app.handled = {Commands::showSettings};
    controller.handled = {Commands::undo};
    QWidget mainWindow, toolWindow;
    auto* inMain = new QWidget(&mainWindow);
    auto* inTool = new QWidget(&toolWindow);
    inMain->setFocusPolicy(Qt::StrongFocus);
    inTool->setFocusPolicy(Qt::StrongFocus);
    CommandRouter router;
    router.setApplicationHandler(&app);
    router.setWindowHandler(&mainWindow, &controller);
    QMenu menu;
    QAction* undo = router.addCommand(&menu, "Undo", Commands::undo, QKeySequence("Ctrl+Z"));
    QAction* settings = router.addCommand(&menu, "Settings…", Commands::showSettings, QKeySequence("Ctrl+,"));

    focus(inMain);
    router.validateMenu(&menu);
    EXPECT_TRUE(undo->isEnabled());

    // A window with no handler of its own for Undo in front: nothing would undo.
    focus(inTool);
    router.validateMenu(&menu);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(settings->isEnabled());
    // The controller would handle `undo`, but it belongs to the other window and must not be
    // reached from this one.
    EXPECT_FALSE(router.dispatch(Commands::undo));

    // No window at all: only the application's own commands.
    toolWindow.hide();
    mainWindow.hide();
    QApplication::processEvents();
    router.validateMenu(&menu);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(controller.calls.isEmpty());
}

// While the menu bar has the focus, the router has to go by the widget that had it before, both
// for the state of the actions and for the dispatch that follows.
TEST(CommandRouter, MenusWalkedFromTheMenuBarActOnWhatHadTheFocus) {
    Recorder controller;
    controller.handled = {Commands::undo, Commands::selectAll};
    // Would show up in the menu if the window's handler were asked about Undo while the field has
    // something to take back.
    controller.state.title = QStringLiteral("Undo New Folder");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* menuBar = new QMenuBar;
    layout->setMenuBar(menuBar);
    auto* list = new HandlingWidget;
    list->handled = {Commands::selectAll};
    list->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit;
    layout->addWidget(list);
    layout->addWidget(field);
    CommandRouter router;
    router.setWindowHandler(&window, &controller);
    QMenu edit;
    QAction* undo = router.addCommand(&edit, "Undo", Commands::undo, QKeySequence("Ctrl+Z"));
    QAction* selectAll = router.addCommand(&edit, "Select All", Commands::selectAll, QKeySequence("Ctrl+A"));
    // Walking the menu bar with the keyboard gives it the focus, as Alt or F10 do.
    auto walkMenuBar = [&] {
        menuBar->setFocus(Qt::MenuBarFocusReason);
        QApplication::processEvents();
        // A failure here leaves only the lambda, not the whole test, so the checks after the call
        // still run.
        ASSERT_EQ(QApplication::focusWidget(), menuBar);
        router.validateMenu(&edit);
    };

    focus(list);
    walkMenuBar();
    EXPECT_TRUE(selectAll->isEnabled());
    EXPECT_TRUE(router.dispatch(Commands::selectAll));
    // The controller lists `selectAll` too, so the entry in the list's log shows that the earlier
    // focus decided, not the window.
    EXPECT_EQ(list->calls, QStringList{QStringLiteral("selectAll:0")});

    // Typing in a field: Undo takes back the typing, and says so, not the window's last command.
    focus(field);
    field->insert(QStringLiteral("abc"));
    walkMenuBar();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text().remove(QLatin1Char('&')), QStringLiteral("Undo"));  // not "Undo New Folder"
    EXPECT_TRUE(router.dispatch(Commands::undo));
    // The three characters went in with one `insert`, so a single undo empties the field.
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(controller.calls.isEmpty());
}
