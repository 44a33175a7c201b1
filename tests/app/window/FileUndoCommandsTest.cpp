/*
 * Checks who answers undo and redo: a focused text field while it has typing to take back or bring
 * back, otherwise the recorded file operations. The window's handler is registered with the
 * router, which the first test asks directly, while the second goes through real key presses and
 * the menu's actions. Both rely on the field holding the keyboard focus before a command is sent.
 */
#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/shell/MainMenu.h"
#include "app/window/FileUndoCommands.h"
#include "core/settings/Preferences.h"
#include "support/UndoTestSupport.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

namespace {

class FileUndoCommandsTest : public varomel::test::UndoCenterTest {};

TEST_F(FileUndoCommandsTest, TextBeingEditedIsUndoneBeforeFilesAndTheMenuTitleFollows) {
    FileUndoCommands commands(undo);
    CommandRouter router;
    QWidget window;
    auto* field = new QLineEdit;
    (new QVBoxLayout(&window))->addWidget(field);
    router.setWindowHandler(&window, &commands);

    window.show();
    window.activateWindow();
    field->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(router.validate(Commands::undo).enabled);  // nothing typed, nothing recorded

    copy("b");
    QTest::keyClicks(field, "xy");
    auto state = router.validate(Commands::undo);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.title.has_value());  // the plain "Undo" of the text field
    // The field may split the typing into several undo steps, so this repeats until none is left,
    // at most three times for two characters. Checking isUndoAvailable() first keeps a further
    // dispatch from reaching the copy.
    for (int i = 0; i < 3 && field->isUndoAvailable(); ++i) ASSERT_TRUE(router.dispatch(Commands::undo));
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(undo.canUndo());  // typing went first

    state = router.validate(Commands::undo);
    EXPECT_TRUE(state.enabled);
    // With the field's history used up, the same command now carries the title of the file
    // operation.
    EXPECT_EQ(state.title, QStringLiteral("Undo Copy"));
    ASSERT_TRUE(router.dispatch(Commands::undo));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/b"));
}

// The keys, typed in a text field, go where the Edit menu's items go: to the field while it has
// typing to take back or bring back, else to the files.
TEST_F(FileUndoCommandsTest, UndoAndRedoKeysInATextFieldWithNothingToTakeBackReachTheFiles) {
    FileUndoCommands commands(undo);
    CommandRouter router;
    QMainWindow window;
    CommandActions actions(router, &window);
    // The key sequences below need actions that carry them as shortcuts, and this menu puts those
    // actions in the window.
    window.setMenuBar(MainMenu::build(actions, std::make_shared<Settings>()));
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    router.setWindowHandler(&window, &commands);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    copy("b");
    const QKeySequence undoKey = QKeySequence::fromString(QStringLiteral("Ctrl+Z"));
    const QKeySequence redoKey = QKeySequence::fromString(QStringLiteral("Ctrl+Shift+Z"));

    // The field is still empty, so this pair of keys takes the copy back and then makes it again.
    QTest::keySequence(field, undoKey);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(std::filesystem::exists(dir / "dst/b"));
    QTest::keySequence(field, redoKey);
    ASSERT_TRUE(idle());
    EXPECT_EQ(varomel::test::contents(dir / "dst/b"), "data b");

    // Now both the field and the files have something to undo, so the same keys must stop at the
    // field.
    QTest::keyClicks(field, "xy");
    QTest::keySequence(field, undoKey);
    EXPECT_EQ(field->text(), QString());
    QTest::keySequence(field, redoKey);
    EXPECT_EQ(field->text(), QStringLiteral("xy"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(varomel::test::contents(dir / "dst/b"), "data b");  // the typing went, not the copy
}

}  // namespace
