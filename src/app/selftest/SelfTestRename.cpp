/*
 * Takes the right pane through renaming, creating, duplicating, moving, trashing and pasting, the
 * way a user would with the dialogs answered by the automation. A step queues its answers where a
 * dialog needs them, runs the command, then polls the pane's rows or the disk and records the
 * outcome. The steps form one chain: "renamed.txt", "Created Folder" and "taken 2.txt" come from
 * earlier steps and are needed by later ones, so their order matters. A failed check is only
 * recorded, and the chain goes on.
 */
#include "app/commands/Commands.h"
#include "app/kit/AlertDialog.h"
#include "app/kit/Dialogs.h"
#include "app/kit/SelectingTextField.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/FileCommands.h"
#include "app/window/MainWindowController.h"

#include <QString>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

namespace {

void run(MainWindowController* controller, QLatin1String command) {
    controller->performCommand(QString(command), {});
}

// A set, so a comparison does not depend on the order in which the pane gives its selection.
std::set<std::string> selectedNames(const PaneViewController* pane) {
    std::set<std::string> names;
    for (const auto& item : pane->selectedItems()) names.insert(item.name);
    return names;
}

// Exact matches only. Comparing the count before and after a step tells a new prompt from an older
// one with the same text.
long long count(const std::vector<std::string>& texts, const std::string& text) {
    return std::count(texts.begin(), texts.end(), text);
}

// Lengths in the unit of the text field, whose positions count UTF-16 units, not the UTF-8 bytes
// of the std::string: "é" is two bytes but one unit.
int utf16Length(const std::string& text) { return static_cast<int>(QString::fromStdString(text).size()); }

}  // namespace

Task<> renameChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    DialogAutomation* automation = context.automation;
    const Path leftFolder = context.leftFolder;
    const Path rightFolder = context.rightFolder;
    const Path holding = context.fixture / "FakeTrash";
    // Reads the rows afresh on each call, so a polling wait sees the pane change.
    auto lists = [right](const std::string& name) { return contains(names(right), name); };

    // The commands below act on the active pane, so the right one is made active first. The answer
    // is queued before the command that opens the dialog.
    controller->activate(right, true);
    right->select({"a 2.txt"});
    automation->textResponses = {"A 2.txt"};
    run(controller, Commands::moveToOtherPane);
    check(co_await waitUntil(5, [&] { return lists("A 2.txt"); }), "F6 with a new name renames (case-only change)");

    writeFile(rightFolder / "m.docx", "d\n");
    writeFile(rightFolder / "m.pdf", "p\n");
    right->reload(false);
    // The new files must be rows before they can be selected by name. A timeout is not recorded
    // here; it shows in the check that follows.
    co_await waitUntil(5, [&] { return lists("m.docx") && lists("m.pdf"); });
    right->select({"m.docx", "m.pdf"});
    automation->textResponses = {"masked.*"};
    run(controller, Commands::moveToOtherPane);
    // The mask gives "m.docx" the name "masked.docx" and "m.pdf" the name "masked.pdf". That
    // "m.pdf" is gone tells a rename from a copy.
    check(co_await waitUntil(5, [&] { return lists("masked.docx") && lists("masked.pdf") && !lists("m.pdf"); }),
          "F6 with abc.* renames each selected item, keeping its extension");
    // Waited for separately, since the selection may follow later than the rows.
    check(co_await waitUntil(5, [&] {
              return selectedNames(right) == std::set<std::string>{"masked.docx", "masked.pdf"};
          }),
          "The renamed items are selected");

    automation->textResponses = {"Created Folder"};
    run(controller, Commands::newFolder);
    check(co_await waitUntil(5, [&] { return lists("Created Folder"); }), "F7 creates a folder");
    check(co_await waitUntil(5, [&] {
              const auto selected = right->selectedItems();
              return !selected.empty() && selected.front().name == "Created Folder";
          }),
          "New folder is selected");

    right->select({"a.txt"});
    automation->textResponses = {"renamed.txt"};
    run(controller, Commands::renameItem);
    check(co_await waitUntil(5, [&] { return lists("renamed.txt") && !lists("a.txt"); }), "Rename");

    // Different contents show which file ended up under the name: "new" in taken.txt means that
    // the incoming file took its place.
    writeFile(rightFolder / "taken.txt", "old\n");
    writeFile(rightFolder / "incoming.txt", "new\n");
    right->reload(false);
    co_await waitUntil(5, [&] { return lists("incoming.txt"); });
    right->select({"incoming.txt"});
    automation->textResponses = {"taken.txt"};
    automation->conflictResponses = {ConflictDecision(ConflictChoice::replace, false)};
    run(controller, Commands::renameItem);
    check(co_await waitUntil(5, [&] {
              return readsExactly(rightFolder / "taken.txt", "new\n") && !lists("incoming.txt");
          }),
          "Rename onto an existing name can replace it");
    // The replaced content must turn up in the fixture's own holding folder, which proves it was
    // set aside and not overwritten.
    check(contains(automation->prompts, "Conflict: taken.txt") && readsExactly(holding / "taken.txt", "old\n"),
          "…after asking, with the replaced file in the Trash");

    // taken.txt holds "new" from the step before. Keeping both must leave that content alone and
    // give the incoming file the free name "taken 2.txt".
    writeFile(rightFolder / "incoming.txt", "other\n");
    right->reload(false);
    co_await waitUntil(5, [&] { return lists("incoming.txt"); });
    right->select({"incoming.txt"});
    automation->textResponses = {"taken.txt"};
    automation->conflictResponses = {ConflictDecision(ConflictChoice::keepBoth, false)};
    run(controller, Commands::renameItem);
    const bool keptBoth = co_await waitUntil(5, [&] { return lists("taken 2.txt") && !lists("incoming.txt"); });
    check(keptBoth && readsExactly(rightFolder / "taken.txt", "new\n"), "Rename onto an existing name can keep both");

    // The move dialog for one file proposes the other pane's folder with the file's name, the
    // stem selected so that typing replaces it.
    right->select({"taken 2.txt"});
    const auto items = right->selectedItems();
    // The code below reads items.front(), which needs an item. Throwing ends this group here, as
    // the remaining steps build on this file.
    if (items.size() != 1)
        throw std::system_error(ENOENT, std::generic_category(), "“taken 2.txt” is not the one selected item");
    const std::string suggestion = (leftFolder / items.front().name).native();
    auto alert = Dialogs::transferAlert(TransferAction::move, items, rightFolder, suggestion, *context.settings);
    // Takes ownership of the dialog, so it is freed even if something below throws. alert.field
    // and the selection reference are read only before the reset.
    std::unique_ptr<AlertDialog> dialog(alert.dialog);
    const std::string fieldText = alert.field->text().toStdString();
    const auto& selection = alert.field->initialSelection;
    // The start is the whole length less that of the file name, and 7 is the length of "taken 2".
    // For "/x/left/taken 2.txt" that is 19 - 11 = 8, so the selection covers units 8 to 14 and
    // leaves ".txt" out.
    check(fieldText == suggestion && selection &&
              selection->start == utf16Length(suggestion) - utf16Length(items.front().name) &&
              selection->length == 7,
          "F6 on a file suggests its name, ready to change (" + fieldText + ")");
    dialog.reset();

    // Accepted unchanged, the proposal means the folder itself, even where an item there has the
    // file's name: that is a conflict, not a folder to move into.
    fs::create_directory(leftFolder / "taken 2.txt");
    // Counted beforehand so that only a prompt raised by this move satisfies the wait.
    const long long conflictsBefore = count(automation->prompts, "Conflict: taken 2.txt");
    automation->conflictResponses = {ConflictDecision(ConflictChoice::skip, false)};
    // With no text queued, the dialog's own proposal stands.
    automation->textResponses.clear();
    run(controller, Commands::moveToOtherPane);
    const bool asked =
        co_await waitUntil(5, [&] { return count(automation->prompts, "Conflict: taken 2.txt") > conflictsBefore; });
    // The conflict is answered with skip, so the file must still be in the right folder, and
    // nothing may have landed inside the folder of the same name.
    check(asked && !SelfTest::exists(leftFolder / "taken 2.txt" / "taken 2.txt") && SelfTest::exists(rightFolder / "taken 2.txt"),
          "F6 with the suggestion unchanged targets the other pane's folder");
    // Removes an empty folder only; with something inside, it throws.
    fs::remove(leftFolder / "taken 2.txt");

    right->select({"renamed.txt"});
    controller->fileCommands().duplicate(controller->activePane());
    check(co_await waitUntil(5, [&] { return lists("renamed copy.txt"); }), "Duplicate");
    automation->textResponses = {"New Text File.txt"};
    run(controller, Commands::newTextFile);
    check(co_await waitUntil(5, [&] { return lists("New Text File.txt"); }), "New empty text file");

    // Alerts may have piled up already, so a growing number is what shows the new one.
    const std::size_t alertsBefore = automation->alerts.size();
    right->select({"Created Folder"});
    // The destination is the path of the selected folder itself.
    automation->textResponses = {(rightFolder / "Created Folder").native()};
    run(controller, Commands::moveToOtherPane);
    check(co_await waitUntil(5, [&] { return automation->alerts.size() > alertsBefore; }),
          "Moving a folder into itself is reported");
    check(SelfTest::exists(rightFolder / "Created Folder"), "…and the folder is left in place");

    automation->confirmResponses = {false};
    right->select({"renamed.txt"});
    run(controller, Commands::moveToTrash);
    // Nothing is expected to change, so there is no condition to poll for. The pause gives an
    // unwanted move time to happen before the disk is looked at.
    co_await wait(0.3);
    check(SelfTest::exists(rightFolder / "renamed.txt"), "Declining the Trash confirmation keeps the item");

    // Copying needs the left pane active and pasting the right one, so the active pane changes
    // between the two commands.
    controller->activate(left, true);
    left->select({"b.txt"});
    run(controller, Commands::copy);
    controller->activate(right, true);
    // A command that nothing handles gives no state and counts as disabled here.
    check(commandEnabled(controller->router(), Commands::paste).value_or(false), "Paste enabled with files on the pasteboard");
    run(controller, Commands::paste);
    check(co_await waitUntil(5, [&] { return lists("b.txt"); }), "Ctrl+C / Ctrl+V copies files via the clipboard");
}

}  // namespace varomel::app::SelfTest
