/*
 * Runs the file commands on real folders and checks what they leave on disk, what the pane selects
 * afterwards, and what Undo and Redo offer. A test writes its files, refreshes the panes so that
 * they can be selected, runs a command and waits for its job to end. Prompts are mostly answered
 * by the automation object; where the dialog itself matters, real dialogs are switched in and the
 * automation is put back afterwards. The last test calls the window's file handler directly.
 */
#include "CommandTestSupport.h"

#include "app/commands/Commands.h"
#include "app/window/FileCommands.h"

#include "app/kit/AlertDialog.h"
#include "core/operations/ConflictChoice.h"
#include "core/settings/Preferences.h"
#include "core/zip/ZipWriter.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>

using namespace varomel;
using namespace varomel::test;

namespace {

// Adds the two ways of meeting a prompt: prompt() opens the real one to read it, and answer() lets
// the automation reply.
class FileCommandsTest : public CommandWindowTest {
protected:
    // What a prompt offers before anything is typed. The selected part is what the first keystroke
    // would replace.
    struct Prompt {
        std::string title;
        std::string text;
        std::string selected;
    };
    // Runs the command with the real prompt, reads what it proposes, and cancels it.
    Prompt prompt(QLatin1String id) {
        // Real dialogs stay in place only until the end of this helper. Left on, they would make
        // the next command wait for a user who isn't there.
        controller->setDialogs(app::Dialogs());
        controller->performCommand(QString(id), {});
        Prompt shown;
        // If no prompt appears, the failure is recorded and an empty Prompt is returned, so the
        // caller's comparisons fail as well but the test can go on.
        if (!processUntil([] { return !shownAlerts().empty(); }, 3000)) {
            ADD_FAILURE() << "no prompt for " << id.data();
        } else {
            auto* alert = shownAlerts().front();
            auto* field = alert->findChild<QLineEdit*>();
            // Text and selection are read once the field has the focus, the state in which the
            // user would start typing.
            EXPECT_TRUE(processUntil([&] { return field->hasFocus(); }, 3000));
            shown = {alert->message().toStdString(), field->text().toStdString(), field->selectedText().toStdString()};
            press(alert, QStringLiteral("Cancel"));
            // Waits until the prompt is gone; otherwise the next call could take this one for its
            // own, as it reads the first alert shown.
            processUntil([] { return shownAlerts().empty(); }, 3000);
        }
        controller->setDialogs(app::Dialogs(&automation));
        return shown;
    }
    // The command with the prompt answered by `text`.
    void answer(QLatin1String id, const std::optional<std::string>& text) {
        // Replaces any answers left from before with this single one. No value stands for Cancel,
        // while an empty string is a name that was really entered.
        automation.textResponses = {text};
        command(id);
    }
    // Files written straight to disk can't be selected until the panes have listed them, so tests
    // call this after preparing their folders.
    void refreshed() { waitBoth([&] { controller->refreshPanes(); }); }
    app::PaneViewController* leftPane() { return controller->leftPane(); }
    app::PaneViewController* rightPane() { return controller->rightPane(); }
};

TEST_F(FileCommandsTest, NewFolderAndNewTextFileProposeNamesAndRefuseTakenOnes) {
    dir.mkdir("left/New Folder");
    dir.mkdir("left/New Folder 2");
    dir.write("left/New Text File.txt");
    dir.write("left/New Text File 2.txt");
    refreshed();
    const auto before = namesIn(left);

    EXPECT_EQ(prompt(app::Commands::newFolder).text, "New Folder 2");  // offered without looking further
    const auto file = prompt(app::Commands::newTextFile);
    // The text file prompt does look for a free name: the plain one and the one with 2 are taken,
    // so it arrives at 3. The selection stops before ".txt", so typing keeps the extension.
    EXPECT_EQ(file.text, "New Text File 3.txt");
    EXPECT_EQ(file.selected, "New Text File 3");

    // A taken name, an empty one and the parent's name must each be refused. Clearing the alerts
    // every round lets the comparison demand exactly one new alert.
    for (const char* name : {"New Folder 2", "", ".."}) {
        automation.alerts.clear();
        answer(app::Commands::newFolder, name);
        EXPECT_EQ(automation.alerts, std::vector<std::string>{"The folder couldn’t be created."}) << name;
    }
    answer(app::Commands::newTextFile, "New Text File.txt");
    EXPECT_EQ(automation.alerts.back(), "The file couldn’t be created.");
    answer(app::Commands::newFolder, std::nullopt);  // Cancel
    // One comparison covers every refused name and the cancelled prompt: none may have left
    // anything on disk, nor an entry in Undo.
    EXPECT_EQ(namesIn(left), before);
    EXPECT_FALSE(controller->undoCenter().canUndo());

    answer(app::Commands::newTextFile, "notes.txt");
    EXPECT_EQ(contents(left / "notes.txt"), "");
    EXPECT_EQ(selected(leftPane()), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(controller->undoCenter().undoActionName(), "New Text File");
    answer(app::Commands::newFolder, "Fresh");
    EXPECT_TRUE(std::filesystem::is_directory(left / "Fresh"));
    EXPECT_EQ(selected(leftPane()), std::vector<std::string>{"Fresh"});
    EXPECT_EQ(controller->undoCenter().undoActionName(), "New Folder");
    // Undo takes back the latest entry, which is the folder and not the text file made before it.
    undo();
    EXPECT_FALSE(std::filesystem::exists(left / "Fresh"));
}

TEST_F(FileCommandsTest, ARefusedNameBringsItsPromptBackHoldingTheName) {
    dir.write("left/a.txt", "a");
    refreshed();
    const auto before = namesIn(left);
    // The alert that says why, as a message box.
    const auto alert = []() -> QMessageBox* {
        // The refusal is a QMessageBox, separate from the prompts that shownAlerts() returns, so
        // it is looked up among the top-level windows. Hidden boxes are passed over.
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
        return nullptr;
    };
    controller->setDialogs(app::Dialogs());
    for (const auto id : {app::Commands::newFolder, app::Commands::newTextFile, app::Commands::newFolderWithSelection,
                          app::Commands::renameItem, app::Commands::compressItems}) {
        // Renaming, compressing and making a folder from the selection need an item. Selecting
        // again for every command keeps the rounds independent.
        selectNames(leftPane(), {"a.txt"});
        controller->performCommand(QString(id), {});
        // Typed, refused, said, and offered again for as long as the user corrects nothing.
        for (int round = 0; round < 2; ++round) {
            // The condition asks for exactly one alert and for a text field in it, so the test
            // goes on only when the prompt stands alone.
            ASSERT_TRUE(processUntil([] { return shownAlerts().size() == 1 && shownAlerts().front()->findChild<QLineEdit*>(); }, 5000))
                << id.data();
            auto* prompt = shownAlerts().front();
            auto* field = prompt->findChild<QLineEdit*>();
            // The second prompt must hold the refused text, not the proposal the first one opened
            // with.
            if (round == 1) {
                EXPECT_EQ(field->text(), QStringLiteral("a/b")) << id.data();
            }
            field->setText(QStringLiteral("a/b"));
            prompt->button(0)->click();
            ASSERT_TRUE(processUntil([&] { return alert() != nullptr; }, 5000)) << id.data();
            // The reason may stand in either the main or the informative text, so both are
            // searched for the slash that made the name invalid.
            EXPECT_TRUE((alert()->text() + alert()->informativeText()).contains(QStringLiteral("“/”"))) << id.data();
            alert()->defaultButton()->click();
        }
        // Two refusals lead to a third prompt. It has to be cancelled, since the command would go
        // on asking and the next one would meet a prompt already open.
        ASSERT_TRUE(processUntil([] { return shownAlerts().size() == 1; }, 5000));
        press(shownAlerts().front(), QStringLiteral("Cancel"));
        processUntil([&] { return shownAlerts().empty() && !alert(); }, 3000);
    }
    controller->setDialogs(app::Dialogs(&automation));
    EXPECT_EQ(namesIn(left), before);
}

TEST_F(FileCommandsTest, NewFolderWithSelectionMovesTheItemsInAndOneUndoTakesBothBack) {
    dir.write("left/a.txt", "a");
    dir.write("left/b.txt", "b");
    dir.write("left/stays.txt", "s");
    refreshed();
    selectNames(leftPane(), {});
    command(app::Commands::newFolderWithSelection);
    EXPECT_TRUE(automation.prompts.empty());  // nothing selected: nothing asked

    selectNames(leftPane(), {"a.txt", "b.txt"});
    EXPECT_EQ(prompt(app::Commands::newFolderWithSelection).text, "New Folder With Items");
    // "a.txt" is itself one of the items to be moved. Its name still counts as taken, because the
    // folder has to exist before anything can move into it.
    answer(app::Commands::newFolderWithSelection, "a.txt");  // taken by one of the items: nothing moves
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"The folder couldn’t be created."});
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt", "stays.txt"}));

    selectNames(leftPane(), {"a.txt", "b.txt"});
    answer(app::Commands::newFolderWithSelection, "Bundle");
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"Bundle", "stays.txt"}));
    EXPECT_EQ(namesIn(left / "Bundle"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(selected(leftPane()), std::vector<std::string>{"Bundle"});
    EXPECT_EQ(controller->undoCenter().undoActionName(), "New Folder with Selection");

    // A single undo both moves the items back and removes the folder. That nothing is left to undo
    // shows the command recorded one entry, not two.
    undo();
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt", "stays.txt"}));
    EXPECT_FALSE(controller->undoCenter().canUndo());
}

TEST_F(FileCommandsTest, DuplicateNamesEachCopyFreely) {
    dir.write("left/a.txt", "a");
    dir.write("left/a copy.txt", "older copy");
    dir.write("left/archive.tar.gz", "z");
    dir.write("left/.profile", "p");
    dir.write("left/Photos/p.jpg", "j");
    // ".profile" can be selected only while hidden files are listed.
    settings->setShowHiddenFiles(true);
    refreshed();
    struct Case {
        std::set<std::string> selection;
        std::vector<std::string> made;
    };
    // "a copy.txt" exists, so "a.txt" becomes "a copy 2.txt", while "a copy.txt" gets its own
    // suffix and becomes "a copy copy.txt". Only the last extension is split off, as in
    // "archive.tar copy.gz", and a leading dot doesn't start one, so ".profile" gets the suffix at
    // its end.
    const Case cases[] = {
        {{"a.txt"}, {"a copy 2.txt"}},
        {{"a.txt", "a copy.txt"}, {"a copy 2.txt", "a copy copy.txt"}},
        {{"archive.tar.gz"}, {"archive.tar copy.gz"}},
        {{".profile"}, {".profile copy"}},
        {{"Photos"}, {"Photos copy"}},
    };
    for (const auto& c : cases) {
        const auto before = namesIn(left);
        selectNames(leftPane(), c.selection);
        command(app::Commands::duplicateItems);
        auto after = namesIn(left);
        std::vector<std::string> made;
        // What the command made is the names present now and not before. set_difference needs both
        // lists sorted in the same order, which namesIn() has to supply.
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(made));
        EXPECT_EQ(made, c.made);
        auto shown = selected(leftPane());
        // The pane reports its selection in its own order, so it is sorted to match the expected
        // names, which are written in sorted order.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.made);
        // Named after the command, in Undo and then in Redo.
        EXPECT_EQ(controller->undoCenter().undoMenuTitle(), "Undo Duplicate");
        // Undoing within the loop gives every case the same starting folder; a copy left behind
        // would shift the next free number.
        undo();
        EXPECT_EQ(namesIn(left), before);
        EXPECT_EQ(controller->undoCenter().redoMenuTitle(), "Redo Duplicate");
    }
    EXPECT_EQ(contents(left / "Photos/p.jpg"), "j");

    // The pane given, not the active one: its folder, its selection.
    dir.write("right/r.txt", "r");
    refreshed();
    selectNames(rightPane(), {"r.txt"});
    // Called directly rather than through command(), so the test has to wait for the job itself.
    controller->fileCommands().duplicate(rightPane());
    settle();
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"r copy.txt", "r.txt"}));
    EXPECT_EQ(selected(rightPane()), std::vector<std::string>{"r copy.txt"});
}

TEST_F(FileCommandsTest, RenamePromptsWithTheStemAndRenamesThroughOneEntry) {
    dir.write("left/notes.txt", "n");
    dir.mkdir("left/Photos.2024");
    refreshed();
    selectNames(leftPane(), {"notes.txt"});
    const auto shown = prompt(app::Commands::renameItem);
    EXPECT_EQ(shown.text, "notes.txt");
    // A file offers its name up to the extension for replacement. The folder "Photos.2024" is
    // selected whole, since its dot doesn't begin an extension.
    EXPECT_EQ(shown.selected, "notes");
    selectNames(leftPane(), {"Photos.2024"});
    EXPECT_EQ(prompt(app::Commands::renameItem).selected, "Photos.2024");

    selectNames(leftPane(), {"notes.txt"});
    answer(app::Commands::renameItem, "notes.txt");  // unchanged: nothing to undo
    EXPECT_FALSE(controller->undoCenter().canUndo());
    EXPECT_EQ(selected(leftPane()), std::vector<std::string>{"notes.txt"});

    // On a volume that ignores case the new name would seem taken by the item itself, so a change
    // of case alone must not be refused as a conflict.
    answer(app::Commands::renameItem, "NOTES.txt");  // only the letter case changes
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"NOTES.txt", "Photos.2024"}));
    EXPECT_EQ(selected(leftPane()), std::vector<std::string>{"NOTES.txt"});
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Rename");
    // The two prompts are the two answered renames. Those opened by prompt() used real dialogs and
    // left no trace in the automation.
    EXPECT_TRUE(automation.prompts.size() == 2 && automation.alerts.empty());

    selectNames(leftPane(), {"NOTES.txt", "Photos.2024"});
    automation.prompts.clear();
    command(app::Commands::renameItem);  // two items: nothing asked
    EXPECT_TRUE(automation.prompts.empty());

    undo();
    // Capital letters sort before small ones here, so "notes.txt" follows "Photos.2024" although
    // "NOTES.txt" came before it.
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"Photos.2024", "notes.txt"}));
}

TEST_F(FileCommandsTest, APromptShortensANameOf255BytesToFitAndKeepsItWholeInItsFieldAndTooltip) {
    // 251 letters and the four characters of ".txt" make 255 bytes, the longest name common file
    // systems accept.
    const std::string name = std::string(251, 'L') + ".txt";
    dir.write("left/" + name, "x");
    refreshed();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    // Takes out the invisible direction marks and isolation characters the dialog puts around
    // names; with them inside, a search for the visible text would miss.
    auto plain = [](const QString& text) {
        return app::Dialogs::withoutIsolation(QString(text).remove(QChar(0x200E)).toStdString());
    };
    // Renaming proposes the name itself. Compressing swaps the extension for ".zip", which is just
    // as long, so that proposal is 255 bytes too.
    const std::pair<QLatin1String, std::string> prompts[] = {{app::Commands::renameItem, name},
                                                             {app::Commands::compressItems, name.substr(0, 251) + ".zip"}};
    for (const auto& [id, proposal] : prompts) {
        selectNames(leftPane(), {name});
        controller->setDialogs(app::Dialogs());
        controller->performCommand(QString(id), {});
        ASSERT_TRUE(processUntil([] { return !shownAlerts().empty(); }, 3000)) << id.data();
        auto* alert = shownAlerts().front();
        const std::string shown = plain(alert->informativeText());
        // The dialog's preferred width must not exceed the usable width of the screen, which an
        // unbroken name of this length would otherwise push it past.
        EXPECT_LE(alert->sizeHint().width(), screen) << id.data();
        EXPECT_NE(shown.find("…"), std::string::npos) << shown;
        EXPECT_NE(shown.find("LLLL.txt”"), std::string::npos) << shown;  // the extension stays
        EXPECT_EQ(shown.find(name), std::string::npos) << id.data();
        std::string tips;
        // The whole name may be in the tooltip of any label, so all are joined. Each is turned
        // from rich text to plain, and zero-width spaces are removed, because they would split the
        // name and defeat the search.
        for (const QLabel* label : alert->findChildren<QLabel*>())
            tips += QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText().remove(QChar(0x200B)).toStdString();
        EXPECT_NE(plain(QString::fromStdString(tips)).find("“" + name + "”"), std::string::npos) << id.data();
        // The shortening is for display only. The field keeps every character, or accepting the
        // proposal would give the item a truncated name.
        EXPECT_EQ(alert->findChild<QLineEdit*>()->text().toStdString(), proposal);
        press(alert, QStringLiteral("Cancel"));
        processUntil([] { return shownAlerts().empty(); }, 3000);
        controller->setDialogs(app::Dialogs(&automation));
    }
}

TEST_F(FileCommandsTest, NewItemsAndRenamesRunAsJobsAndUndoAsBefore) {
    dir.write("left/notes.txt", "n");
    refreshed();
    // What one command is given and must leave: the prompt's answer, the folder's names
    // afterwards, one file with its contents, and the name Undo shows.
    struct Case {
        QLatin1String id;
        std::string answer;
        std::vector<std::string> after;
        std::string file, content;  // a file there afterwards and what it holds
        std::string undoName;
    };
    const Case cases[] = {
        {app::Commands::newFolder, "Made", {"Made", "notes.txt"}, "notes.txt", "n", "New Folder"},
        {app::Commands::newTextFile, "todo.txt", {"notes.txt", "todo.txt"}, "todo.txt", "", "New Text File"},
        {app::Commands::renameItem, "renamed.txt", {"renamed.txt"}, "renamed.txt", "n", "Rename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.data());
        selectNames(leftPane(), {"notes.txt"});
        automation.textResponses = {c.answer};
        // Started without command(), which would wait for the job to finish and leave nothing
        // running for the next check to see.
        controller->performCommand(c.id, {});
        // The window has handed the change to a job and is free at once, whatever the volume does.
        EXPECT_TRUE(controller->jobs().anyRunning());
        settle();
        EXPECT_EQ(namesIn(left), c.after);
        EXPECT_EQ(selected(leftPane()), std::vector<std::string>{c.answer});
        EXPECT_EQ(contents(left / c.file), c.content);
        EXPECT_EQ(controller->undoCenter().undoActionName(), c.undoName);
        undo();
        EXPECT_EQ(namesIn(left), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(contents(left / "notes.txt"), "n");
        // Only a rename has an item that lives on after Undo. The new folder and the new file are
        // gone by then, so there is no cursor to follow.
        if (c.id != app::Commands::renameItem) continue;
        // The cursor stays on the item under its old name again, never on "..", and follows it
        // to the new name on Redo.
        EXPECT_EQ(cursorName(leftPane()), "notes.txt");
        redo();
        EXPECT_EQ(cursorName(leftPane()), c.answer);
        undo();
        EXPECT_EQ(cursorName(leftPane()), "notes.txt");
    }
    EXPECT_TRUE(automation.alerts.empty());
}

TEST_F(FileCommandsTest, TrashAsksMovesToTheTrashAndUndoPutsBack) {
    dir.write("left/a.txt", "a");
    dir.write("left/b.txt", "b");
    refreshed();
    selectNames(leftPane(), {"a.txt", "b.txt"});
    // The user declines first: both files have to stay, and the selection is then made afresh for
    // the confirmed run.
    automation.confirmResponses = {false};
    command(app::Commands::moveToTrash);
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt"}));

    selectNames(leftPane(), {"a.txt", "b.txt"});
    command(app::Commands::moveToTrash);
    EXPECT_TRUE(namesIn(left).empty());
    // The fixture points XDG_DATA_HOME at "data" in the test's folder, so the Trash is found
    // there. It keeps each item under "files" and a matching ".trashinfo" record under "info".
    const Path trash = dir / "data/Trash";
    EXPECT_EQ(namesIn(trash / "files"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(namesIn(trash / "info"), (std::vector<std::string>{"a.txt.trashinfo", "b.txt.trashinfo"}));
    EXPECT_TRUE(selected(leftPane()).empty());
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Move to Trash");

    undo();
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(contents(left / "b.txt"), "b");
    EXPECT_TRUE(namesIn(trash / "files").empty());
    // Putting the items back must remove their records too, or the Trash would go on listing items
    // it no longer holds.
    EXPECT_TRUE(namesIn(trash / "info").empty());
}

TEST_F(FileCommandsTest, CompressProposesAFreeArchiveNameAndWritesWhatIsTyped) {
    dir.write("left/report.txt", "report");
    dir.write("left/Photos/p.jpg", "j");
    dir.write("left/other.txt", "o");
    refreshed();
    struct Case {
        std::set<std::string> selection;
        const char* existing;  // already in the other pane, or none
        const char* proposal;
        const char* stem;
    };
    // A single item lends the archive its name without the extension, as "report.txt" gives
    // "report.zip"; several items get "Archive.zip". A taken name is counted up, so "report.zip"
    // leads to "report 2.zip".
    const Case cases[] = {
        {{"report.txt"}, nullptr, "report.zip", "report"},
        {{"report.txt"}, "report.zip", "report 2.zip", "report 2"},
        {{"Photos"}, nullptr, "Photos.zip", "Photos"},
        {{"report.txt", "Photos", "other.txt"}, nullptr, "Archive.zip", "Archive"},
        {{"report.txt", "Photos", "other.txt"}, "Archive.zip", "Archive 2.zip", "Archive 2"},
    };
    for (const auto& c : cases) {
        // The occupied name is placed in the right folder because the archive is written to the
        // other pane, not beside the items.
        if (c.existing) dir.write(std::string("right/") + c.existing);
        refreshed();
        selectNames(leftPane(), c.selection);
        const auto shown = prompt(app::Commands::compressItems);
        EXPECT_EQ(shown.text, c.proposal);
        EXPECT_EQ(shown.selected, c.stem);
        // Removed again so that the next case starts with an empty right folder, which the check
        // after the refused name relies on as well.
        if (c.existing) std::filesystem::remove(right / c.existing);
    }

    selectNames(leftPane(), {"report.txt", "Photos"});
    answer(app::Commands::compressItems, "a/b");
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Invalid archive name."});
    EXPECT_TRUE(namesIn(right).empty());

    selectNames(leftPane(), {"report.txt", "Photos"});
    // No ".zip" is added to a name typed without one, although the proposal carried it.
    answer(app::Commands::compressItems, "bundle");  // taken as typed
    EXPECT_EQ(namesIn(right), std::vector<std::string>{"bundle"});
    EXPECT_EQ(selected(rightPane()), std::vector<std::string>{"bundle"});
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Compression");
    // The one alert is the earlier refusal of "a/b"; the successful run added none.
    EXPECT_EQ(automation.alerts.size(), 1u);
}

TEST_F(FileCommandsTest, ExtractingBesideATakenNameSelectsTheNextFreeOne) {
    dir.write("src/top/inner.txt", "inside");
    // A genuine archive with "top" as its only top-level item. The upper-case extension also
    // checks that extraction, and not just its validation, accepts it.
    ASSERT_TRUE(ZipWriter::compress({dir / "src/top"}, left / "X.ZIP", {}).failures.empty());
    dir.write("left/Y.zip", "not an archive");
    dir.mkdir("right/top");
    refreshed();

    selectNames(leftPane(), {"X.ZIP"});
    command(app::Commands::extractArchive);
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"top", "top 2"}));
    EXPECT_EQ(contents(right / "top 2/inner.txt"), "inside");
    // The pane must select the name really used. Selecting "top", as the archive calls it, would
    // point at the folder that was there before.
    EXPECT_EQ(selected(rightPane()), std::vector<std::string>{"top 2"});
    EXPECT_EQ(controller->undoCenter().undoActionName(), "Extraction");

    // A damaged archive ends in the report's alert and leaves nothing behind.
    selectNames(leftPane(), {"Y.zip"});
    command(app::Commands::extractArchive);
    EXPECT_EQ(automation.alerts.size(), 1u);
    // The same two folders as after the first extraction, so the failed one left no partly filled
    // folder.
    EXPECT_EQ(namesIn(right), (std::vector<std::string>{"top", "top 2"}));
}

}  // namespace

// The handler on its own, as the window hands it its commands: what it leaves on disk and shows.
TEST_F(FileCommandsTest, TheFileHandlerMakesRenamesDuplicatesAndTrashesInTheActivePane) {
    // A reference to the window's own handler, so its jobs, undo entries and selections are the
    // ones the fixture waits for and reads.
    app::FileCommands& files = controller->fileCommands();
    // Commands that ask for no name use the default of no answer. Waiting at the end lets the next
    // call work on the finished result.
    auto run = [&](QLatin1String id, std::optional<std::string> text = std::nullopt) {
        automation.textResponses = {text};
        files.performCommand(id, {});
        settle();
    };
    run(app::Commands::newFolder, "made");
    EXPECT_TRUE(std::filesystem::is_directory(left / "made"));
    EXPECT_EQ(selected(leftPane()), std::vector<std::string>{"made"});
    ASSERT_TRUE(files.validateCommand(app::Commands::renameItem, {}).enabled);
    EXPECT_FALSE(files.validateCommand(app::Commands::extractArchive, {}).enabled);  // a folder is no archive

    // Nothing is selected by hand here: the rename works on "made" because the previous command
    // left it selected, and the duplicate below relies on "kept" in the same way.
    run(app::Commands::renameItem, "kept");
    EXPECT_EQ(namesIn(left), std::vector<std::string>{"kept"});
    EXPECT_EQ(selected(leftPane()), std::vector<std::string>{"kept"});
    run(app::Commands::duplicateItems);
    EXPECT_EQ(namesIn(left), (std::vector<std::string>{"kept", "kept copy"}));

    // Duplicating moved the selection to the copy, so the original has to be selected again or the
    // copy would go to the Trash.
    selectNames(leftPane(), {"kept"});
    run(app::Commands::moveToTrash);
    EXPECT_EQ(namesIn(left), std::vector<std::string>{"kept copy"});
    EXPECT_EQ(namesIn(dir / "data/Trash/files"), std::vector<std::string>{"kept"});
}
