/*
 * Copies, moves, renames, pastes and drops files between the two panes of a window and checks the
 * disk, the selection, the prompts and the undo history after each. Questions are answered from
 * queues in the automation object: a test fills textResponses, conflictResponses or
 * confirmResponses before the command, and reads prompts and alerts afterwards. An empty text
 * queue accepts the proposed destination. The dialog fixture works on the real copy dialog
 * instead. Files written directly to disk have to be listed by a refresh before they can be
 * selected in a pane.
 */
#include "CommandTestSupport.h"
#include "app/commands/Commands.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/kit/AlertDialog.h"
#include "app/kit/QuestionBridge.h"
#include "app/platform/FileClipboard.h"
#include "app/window/FileCommands.h"
#include "app/window/TransferCommands.h"
#include "core/operations/ConflictChoice.h"
#include "core/paths/FileUri.h"
#include "core/settings/Preferences.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>

#include <chrono>
#include <functional>
#include <thread>

using namespace varomel;
using namespace varomel::test;
using app::Jobs;

namespace {

class TransferCommandsTest : public CommandWindowTest {};

class TransferDialogTest : public CommandWindowTest {
protected:
    // The true passed to the base is the one difference from TransferCommandsTest; with it the
    // command leaves a real AlertDialog on screen for copyAnswering to find and click.
    TransferDialogTest() : CommandWindowTest(true) {}

    // The copy dialog F5 shows for `name`, answered with the policy row and merge box given
    // (none: Cancel); what it opened on.
    std::pair<std::string, bool> copyAnswering(const std::string& name, std::optional<int> policyRow, bool merge) {
        selectNames(controller->leftPane(), {name});
        command(app::Commands::copyToOtherPane);
        app::AlertDialog* shown = nullptr;
        // The dialog is not handed back by the command, so it is looked up among the top-level
        // widgets. The visibility test leaves out a dialog of an earlier call that is closed but
        // still exists.
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<app::AlertDialog*>(widget); alert && alert->isVisible()) shown = alert;
        // Returning a text no policy has makes the caller's comparison fail with a readable value,
        // instead of using a null dialog below.
        if (!shown) return {"no dialog", false};
        auto* policy = shown->findChild<QComboBox*>();
        auto* box = shown->findChild<QCheckBox*>();
        // Read before the controls are changed: the pair holds copies of what the dialog opened
        // on, not of the answer given to it.
        std::pair opened{policy->currentText().toStdString(), box->isChecked()};
        if (policyRow) policy->setCurrentIndex(*policyRow);
        // The box is set even when the answer is Cancel, so a caller can check that a changed but
        // cancelled choice is not remembered.
        box->setChecked(merge);
        // Button 0 accepts and button 1 cancels; having no policy row is what selects Cancel.
        shown->button(policyRow ? 0 : 1)->click();
        settle();
        return opened;
    }
};

}  // namespace

TEST_F(TransferCommandsTest, CopyingThreeItemsToTheOtherPaneSelectsThemThereAndUndoesAndRedoesExactly) {
    dir.write("left/a.txt", "alpha");
    dir.write("left/b.txt", "beta");
    dir.write("left/sub/c.txt", "gamma");
    dir.write("left/untouched");
    waitBoth([&] { controller->refreshPanes(); });
    selectNames(controller->leftPane(), {"a.txt", "b.txt", "sub"});

    command(app::Commands::copyToOtherPane);
    EXPECT_EQ(automation.prompts, std::vector<std::string>{"Copy 3 items"});
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
    EXPECT_EQ(contents(right / "sub" / "c.txt"), "gamma");
    // The pane lists folders before files, so "sub" leads here, while namesIn gives the same three
    // in plain name order.
    EXPECT_EQ(selected(controller->rightPane()), (std::vector<std::string>{"sub", "a.txt", "b.txt"}));
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Copy");
    EXPECT_TRUE(automation.alerts.empty());

    // Undo has to remove the copies, including the folder with its content, without touching the
    // source; redo then has to bring back both names and contents.
    undo();
    EXPECT_TRUE(namesIn(right).empty());
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt", "sub", "untouched"}));
    redo();
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
    EXPECT_EQ(contents(right / "a.txt"), "alpha");
}

// Each call's expected pair is the answer accepted before it. The first opens on "Ask Me" with
// merging on and is answered with row 2 and merging off, so the second opens on "Skip" and off.
// The second answers with row 0 and on. The third clears the box but cancels, so the fourth still
// opens with it checked.
TEST_F(TransferDialogTest, TheCopyDialogOpensOnTheChoicesTheUserMadeInTheLastOne) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write(std::string("left/") + name, name);
    waitBoth([&] { controller->refreshPanes(); });
    EXPECT_EQ(copyAnswering("a.txt", 2, false), std::pair(std::string("Ask Me"), true));  // "Skip"
    EXPECT_EQ(copyAnswering("b.txt", 0, true), std::pair(std::string("Skip"), false));    // "Ask Me"
    EXPECT_EQ(copyAnswering("c.txt", std::nullopt, false), std::pair(std::string("Ask Me"), true));  // Cancel
    EXPECT_EQ(copyAnswering("c.txt", std::nullopt, false), std::pair(std::string("Ask Me"), true));
    // c.txt is missing because both of its dialogs were cancelled.
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A function key pressed in a file list finds its command in the table of commands: no menu bar
// is made here.
TEST_F(TransferCommandsTest, FunctionKeysPressedInAFileListReachTheirCommandsWithoutAMenuBar) {
    // Without this precondition a menu shortcut could handle the keys, and the test would pass
    // without the file list doing anything.
    ASSERT_EQ(controller->window()->findChild<QMenuBar*>(), nullptr);
    dir.write("left/a.txt", "a");
    waitBoth([&] { controller->refreshPanes(); });
    selectNames(controller->leftPane(), {"a.txt"});
    // F6 takes the single queued answer and F5 finds the queue empty. The order matters: the
    // cancelled move must leave a.txt in place for the copy that follows.
    automation.textResponses = {std::nullopt};  // F6's question cancelled; F5's proposal taken
    QTest::keyClick(controller->leftPane()->tableView(), Qt::Key_F6);
    QTest::keyClick(controller->leftPane()->tableView(), Qt::Key_F5);
    settle();
    EXPECT_EQ(automation.prompts, (std::vector<std::string>{"Move “a.txt”", "Copy “a.txt”"}));
    EXPECT_EQ(contents(left / "a.txt"), "a");
    EXPECT_EQ(contents(right / "a.txt"), "a");
}

TEST_F(TransferCommandsTest, AcceptingTheProposalForOneFileCopiesItIntoTheOtherFolder) {
    dir.write("left/report.txt", "r");
    waitBoth([&] { controller->refreshPanes(); });
    selectNames(controller->leftPane(), {"report.txt"});
    command(app::Commands::copyToOtherPane);  // the empty queue accepts the proposal "…/right/report.txt"
    EXPECT_EQ(namesIn(right), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(selected(controller->rightPane()), std::vector<std::string>{"report.txt"});
}

// After the pane listed its folder, the folder is put aside and another put under its path (as
// another account could, with a link): F5 and F6 take nothing of that other folder's, and bring
// nothing into another folder put in the other pane's place.
TEST_F(TransferCommandsTest, CopyAndMoveWorkOnlyInTheFoldersThePanesListed) {
    for (const bool sourceSwapped : {true, false}) {
        SCOPED_TRACE(sourceSwapped ? "source pane's folder" : "destination pane's folder");
        // With watching on, the pane could reload after the swap and list the new folder; the test
        // needs it to keep the listing of the old one.
        settings->setWatchDirectories(false);
        // Both folders are rebuilt in each round, since the first round leaves a planted file
        // behind in left.
        std::filesystem::remove_all(left);
        std::filesystem::remove_all(right);
        dir.write("left/a.txt", "mine");
        std::filesystem::create_directories(right);
        waitBoth([&] { controller->refreshPanes(); });
        selectNames(controller->leftPane(), {"a.txt"});
        const Path swapped = sourceSwapped ? left : right;
        // Renaming keeps the listed folder itself alive under another path, so only the path now
        // leads elsewhere.
        std::filesystem::rename(swapped, dir / "aside");
        // In the source round the planted file has the name of the selected item, so a move going
        // by path alone would take it. In the destination round it has another name, so a wrongly
        // copied a.txt would show up as a second entry.
        const std::string planted = sourceSwapped ? "a.txt" : "theirs.txt";
        // dir.write takes a path relative to the test folder, and puts the planted file where the
        // renamed folder was.
        dir.write(std::filesystem::relative(swapped / planted, dir.path()).native(), "planted");
        automation.alerts.clear();

        command(sourceSwapped ? app::Commands::moveToOtherPane : app::Commands::copyToOtherPane);
        EXPECT_EQ(namesIn(swapped), std::vector<std::string>{planted});
        EXPECT_EQ(contents(swapped / planted), "planted");
        // The user's own file is untouched in both rounds: in the source round it went aside with
        // its folder, in the destination round it never left the left folder.
        EXPECT_EQ(contents(sourceSwapped ? dir / "aside/a.txt" : left / "a.txt"), "mine");
        // The other folder involved stays empty: the right one when the source was swapped, the
        // one put aside when the destination was.
        EXPECT_EQ(namesIn(sourceSwapped ? right : dir / "aside"), std::vector<std::string>{});
        EXPECT_EQ(automation.alerts.size(), 1u);
        // The next round renames onto "aside" again, which would fail on a folder that is not
        // empty.
        std::filesystem::remove_all(dir / "aside");
    }
}

TEST_F(TransferCommandsTest, ANewNameOrAMaskInTheItemsOwnFolderRenamesThemInPlace) {
    dir.write("left/notes.txt", "n");
    dir.write("left/a.txt", "a");
    dir.write("left/b.txt", "b");
    waitBoth([&] { controller->refreshPanes(); });

    // F6 with a bare name: relative to the source folder, so a rename in place.
    selectNames(controller->leftPane(), {"notes.txt"});
    // The queued text replaces the proposal, which would have pointed into the right folder.
    automation.textResponses = {"renamed.txt"};
    command(app::Commands::moveToOtherPane);
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt", "renamed.txt"}));
    EXPECT_EQ(selected(controller->leftPane()), std::vector<std::string>{"renamed.txt"});
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Rename");

    // The same text with F5 copies beside the item.
    selectNames(controller->leftPane(), {"renamed.txt"});
    automation.textResponses = {"copy.txt"};
    command(app::Commands::copyToOtherPane);
    EXPECT_EQ(contents(left / "copy.txt"), "n");
    EXPECT_TRUE(std::filesystem::exists(left / "renamed.txt"));

    // F6 with a mask whose folder is the source folder, reached through a link to it.
    std::filesystem::create_directory_symlink(left, dir / "link");
    selectNames(controller->leftPane(), {"a.txt", "b.txt"});
    // The star stands for each item's base name, so a.txt becomes a.bak and b.txt becomes b.bak.
    // The link's path differs from the pane's, so the two folders have to be recognised as the
    // same for this to count as a rename in place.
    automation.textResponses = {(dir / "link" / "*.bak").native()};
    command(app::Commands::moveToOtherPane);
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.bak", "b.bak", "copy.txt", "renamed.txt"}));
    EXPECT_EQ(selected(controller->leftPane()), (std::vector<std::string>{"a.bak", "b.bak"}));
    EXPECT_TRUE(namesIn(right).empty());

    undo();  // one entry for both
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt", "copy.txt", "renamed.txt"}));
    EXPECT_TRUE(automation.alerts.empty());
}

TEST_F(TransferCommandsTest, DestinationsThatCannotBeUsedAreRefusedBeforeAnythingMoves) {
    dir.write("left/a.txt", "a");
    dir.write("left/b.txt", "b");
    waitBoth([&] { controller->refreshPanes(); });
    selectNames(controller->leftPane(), {"a.txt", "b.txt"});
    // With two items selected each text fails for its own reason: "same.*" would name both
    // same.txt, "missing-folder" does not exist, the empty text names nothing, and "right/" is
    // relative to the source folder, which has no such subfolder.
    for (const char* text : {"same.*", "missing-folder", "", "right/"}) {
        automation.alerts.clear();
        automation.textResponses = {std::string(text)};
        command(app::Commands::moveToOtherPane);
        EXPECT_EQ(automation.alerts, std::vector<std::string>{"Invalid destination."}) << text;
    }
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt"}));
    // A refusal must leave no entry in the history, or Undo would offer to take back something
    // that was not done.
    EXPECT_FALSE(controller->undoCenter().canUndo());

    automation.textResponses = {std::nullopt};  // Cancel
    command(app::Commands::moveToOtherPane);
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(TransferCommandsTest, ARenameMapDefersTakenNamesToAMoveAndRecordsTwoEntries) {
    dir.write("left/a", "first");
    dir.write("left/ax", "second");
    waitBoth([&] { controller->refreshPanes(); });
    auto items = controller->leftPane()->rows();
    items.erase(items.begin());  // ".."
    // The name ax is wanted for a while the second item still holds it. The second is therefore
    // renamed to axx first, and a follows as a move once ax is free.
    controller->fileCommands().renameInPlace(*controller->leftPane(), items, {{left / "a", "ax"}, {left / "ax", "axx"}});
    settle();
    EXPECT_EQ(contents(left / "ax"), "first");
    EXPECT_EQ(contents(left / "axx"), "second");
    EXPECT_TRUE(automation.prompts.empty());  // no conflict: the name was free by then

    // Two undos are needed for the two entries. The later one goes back first, ax to a, which
    // frees ax for axx to return to.
    undo();
    undo();
    EXPECT_EQ(contents(left / "a"), "first");
    EXPECT_EQ(contents(left / "ax"), "second");
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a", "ax"}));
}

TEST_F(TransferCommandsTest, RenamingOntoATakenNameAsksAndAFailureStopsTheRestButKeepsWhatWasDone) {
    dir.write("left/a.txt", "a");
    dir.write("left/b.txt", "b");
    waitBoth([&] { controller->refreshPanes(); });
    auto rows = controller->leftPane()->rows();
    // Row 0 is "..", so row 1 is a.txt. The item is copied because the pane's rows change on
    // reload, and the same item is used again after the skipped rename.
    const FileItem a = rows[1];

    // Skipping leaves both files as they were and records nothing to undo.
    automation.conflictResponses = {ConflictDecision(ConflictChoice::skip)};
    controller->fileCommands().renameInPlace(a, "b.txt");
    settle();
    EXPECT_EQ(automation.prompts, std::vector<std::string>{"Conflict: b.txt"});
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_FALSE(controller->undoCenter().canUndo());

    // Keeping both gives the incoming item a free name by putting a number before the extension:
    // b.txt is taken, so a.txt becomes "b 2.txt".
    automation.conflictResponses = {ConflictDecision(ConflictChoice::keepBoth)};
    controller->fileCommands().renameInPlace(a, "b.txt");
    settle();
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"b 2.txt", "b.txt"}));
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Rename");

    // A name with a separator and an empty name are both refused. Row 1 is now "b 2.txt", which
    // sorts before b.txt, so the alert names that file.
    for (const char* bad : {"x/y", ""}) {
        automation.alerts.clear();
        controller->fileCommands().renameInPlace(controller->leftPane()->rows()[1], bad);
        settle();
        EXPECT_EQ(automation.alerts, std::vector<std::string>{"“b 2.txt” couldn’t be renamed."}) << bad;
    }
}

TEST_F(TransferCommandsTest, PasteAsksOnEveryConflictWhateverTheDialogStoredAndPlainTextDoesNothing) {
    dir.write("left/a.txt", "new");
    dir.write("right/a.txt", "old");
    // If paste followed the policy stored for the copy dialog, the conflict below would be skipped
    // without a question.
    settings->store().setValue(Preferences::transferConflictPolicyKey, std::string("skip"));
    controller->activate(controller->rightPane(), true);

    // The text is the path of an existing file, so this shows that a path alone, without file data
    // on the clipboard, is not taken as files to paste.
    QGuiApplication::clipboard()->setText(QString::fromStdString((left / "a.txt").native()));
    command(app::Commands::paste);
    EXPECT_TRUE(automation.prompts.empty());
    EXPECT_EQ(contents(right / "a.txt"), "old");

    app::FileClipboard::write({left / "a.txt"});
    automation.conflictResponses = {ConflictDecision(ConflictChoice::keepBoth)};
    command(app::Commands::paste);
    EXPECT_EQ(automation.prompts, std::vector<std::string>{"Conflict: a.txt"});
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"a 2.txt", "a.txt"}));
    EXPECT_EQ(selected(controller->rightPane()), std::vector<std::string>{"a 2.txt"});

    // Move Item Here moves.
    dir.write("left/b.txt", "b");
    app::FileClipboard::write({left / "b.txt"});
    // The clipboard holds b.txt as copied, not cut; the move comes from the command, not from the
    // clipboard's content.
    command(app::Commands::pasteByMoving);
    EXPECT_FALSE(std::filesystem::exists(left / "b.txt"));
    EXPECT_EQ(contents(right / "b.txt"), "b");
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Move");
}

TEST_F(TransferCommandsTest, FilesCutInAnotherFileManagerMoveWhenPastedAndTheClipboardForgetsThem) {
    // Builds clipboard data whose first line is the verb, "cut" or "copy", followed by the file's
    // URI on the next line. The verb alone decides between moving and copying.
    auto gnome = [](const char* first) {
        return [first](const Path& file) {
            auto* data = new QMimeData();
            data->setData(QStringLiteral("x-special/gnome-copied-files"),
                          QByteArray(first) + "\n" + QByteArray::fromStdString(FileUri::fromPath(file)));
            return data;
        };
    };
    // Here the URI list says nothing about cutting; a separate format marks it. A null mark leaves
    // that format out altogether, which stands for a plain copy.
    auto kde = [](const char* mark) {
        return [mark](const Path& file) {
            auto* data = new QMimeData();
            data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(FileUri::fromPath(file)) + "\r\n");
            if (mark) data->setData(QStringLiteral("application/x-kde-cutselection"), QByteArray(mark));
            return data;
        };
    };
    // The clipboard is built by a function because each file's path is known only inside the loop.
    // The QMimeData it returns is passed to setMimeData, which takes ownership, so nothing here
    // deletes it.
    struct Case {
        std::string name;
        std::function<QMimeData*(const Path&)> clipboard;
        bool moves;
    } cases[] = {
        {"gnome-cut", gnome("cut"), true},
        {"kde-cut", kde("1"), true},
        {"gnome-copy", gnome("copy"), false},
        {"kde-copy", kde(nullptr), false},
        {"own-copy", [](const Path& file) { return app::FileClipboard::mimeData({file}); }, false},
    };
    controller->activate(controller->rightPane(), true);
    for (const auto& c : cases) {
        // Each case uses its own name as file name and content, so no paste meets a conflict with
        // the file an earlier one left in the right folder.
        dir.write("left/" + c.name, c.name);
        QGuiApplication::clipboard()->setMimeData(c.clipboard(left / c.name));
        command(app::Commands::paste);
        EXPECT_EQ(contents(right / c.name), c.name);
        EXPECT_EQ(std::filesystem::exists(left / c.name), !c.moves) << c.name;
        // After a move the URLs would point to files that are gone, so the clipboard has to be
        // empty; after a copy it must still offer the file for another paste.
        EXPECT_EQ(app::TransferCommands::pasteboardFileURLs().empty(), c.moves) << c.name;
        EXPECT_EQ(controller->undoCenter().undoActionName(), c.moves ? "Move" : "Copy") << c.name;
    }
    // Varomel's own Copy still offers its files as copied.
    app::FileClipboard::write({right / "gnome-cut"});
    EXPECT_FALSE(app::FileClipboard::read().cut);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\n"));
}

// What a drop brought is selected where it shows, as after a copy of the dialog.
TEST_F(TransferCommandsTest, ADropMovesRefreshesBothPanesAndSelectsWhatItBroughtInThePaneShowingIt) {
    dir.write("left/a.txt", "a");
    waitBoth([&] { controller->refreshPanes(); });
    // Clearing the selection first means that what is selected at the end can only come from the
    // drop.
    selectNames(controller->rightPane(), {});
    // The final true asks for a move, which is why the left folder is expected to lose the file.
    waitBoth([&] { controller->acceptDrop(controller->rightPane(), {left / "a.txt"}, right, true); });
    settle();
    EXPECT_EQ(namesIn(right), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(controller->leftPane()->rowCount(), 1);  // ".." alone: the left pane reloaded too
    EXPECT_EQ(controller->rightPane()->rowCount(), 2);
    EXPECT_TRUE(processUntil([&] { return selected(controller->rightPane()) == std::vector<std::string>{"a.txt"}; }));
}

TEST_F(TransferCommandsTest, QuittingWhileACopyWaitsForAnAnswerStopsItAndLeavesNoTemporaryName) {
    dir.write("left/item", "the new one");
    dir.write("right/item", "the original");
    waitBoth([&] { controller->refreshPanes(); });
    controller->leftPane()->tabs().newTab();
    controller->performCommand(app::Commands::closeTab, {});  // one of two tabs: nothing is asked
    EXPECT_EQ(controller->leftPane()->tabs().size(), 1u);
    EXPECT_TRUE(automation.alerts.empty());
    // Lists the folder afresh, as tabs were opened and closed since the last refresh and "item" is
    // about to be selected.
    waitBoth([&] { controller->refreshPanes(); });
    selectNames(controller->leftPane(), {"item"});
    // The worker asks about "item" and waits; with no events handled here, nobody answers yet.
    automation.conflictResponses = {ConflictDecision(ConflictChoice::replace)};
    // One refusal is queued, for the first quit question. The second finds the queue empty and is
    // accepted.
    automation.confirmResponses = {false};
    // performCommand is called directly, with no settling afterwards: handling events here would
    // let the queued Replace answer the worker's question.
    controller->performCommand(app::Commands::copyToOtherPane, {});
    // Gives the worker time to reach the conflict and block on it, without handling an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Close Tab on the last tab closes the window, through the same questions.
    controller->performCommand(app::Commands::closeTab, {});  // "Cancel": nothing stops, the window stays
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Stop the running operations and quit?"});
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->jobs().anyRunning());

    QSignalSpy closed(controller.get(), &app::MainWindowController::windowClosed);
    controller->window()->close();  // "Stop and Quit"
    // close() itself has to release the waiting worker and end the job; no event was handled in
    // between that could have done it.
    EXPECT_FALSE(controller->jobs().anyRunning());
    ASSERT_TRUE(processUntil([&] { return closed.count() == 1; }));
    // The waiting question was answered with Cancel, never with the Replace queued for it.
    EXPECT_EQ(automation.conflictResponses.size(), 1u);
    EXPECT_EQ(contents(right / "item"), "the original");
    // A single name in the folder shows that the stopped copy left no partly written file beside
    // the original.
    EXPECT_EQ(namesIn(right), std::vector<std::string>{"item"});
    // Quitting this way still saves the session, so it can be loaded from the settings.
    EXPECT_TRUE(SessionStore::load(*settings));
}

// The handler on its own, as the window hands it its commands: what each pane's folder holds.
TEST_F(TransferCommandsTest, TheTransferHandlerCopiesMovesAndPastesBetweenThePanes) {
    dir.write("left/a.txt", "a");
    dir.write("left/b.txt", "b");
    waitBoth([&] { controller->refreshPanes(); });
    // Calling the handler directly leaves out the window's command routing, so run() has to settle
    // by itself before the results are read.
    app::TransferCommands& transfers = controller->transferCommands();
    auto run = [&](QLatin1String id) {
        transfers.performCommand(id, {});
        settle();
    };
    selectNames(controller->leftPane(), {"a.txt"});
    // The text names an existing folder, so the item goes into it and keeps its name.
    automation.textResponses = {right.native()};
    run(app::Commands::copyToOtherPane);
    EXPECT_EQ(namesIn(right), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(selected(controller->rightPane()), std::vector<std::string>{"a.txt"});

    // Moved into its own folder under another name: a rename.
    selectNames(controller->leftPane(), {"b.txt"});
    automation.textResponses = {(left / "c.txt").native()};
    run(app::Commands::moveToOtherPane);
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Rename");

    selectNames(controller->leftPane(), {"c.txt"});
    run(app::Commands::copy);
    // Copy's result reaches the clipboard and then the command's state, so the test waits until
    // Paste is enabled before it goes on.
    ASSERT_TRUE(processUntil([&] { return transfers.validateCommand(app::Commands::paste, {}).enabled; }));
    controller->activate(controller->rightPane(), true);
    run(app::Commands::pasteByMoving);
    EXPECT_EQ(namesIn(left), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"a.txt", "c.txt"}));
    // The content "b" follows the file through both steps: left/b.txt became left/c.txt, and that
    // was moved to right/c.txt.
    EXPECT_EQ(contents(right / "c.txt"), "b");
}
