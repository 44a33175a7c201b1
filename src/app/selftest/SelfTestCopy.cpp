/*
 * Copies files from the left pane to the right one through the real command, with a
 * DialogAutomation giving the answers a user would, and checks the files, the prompts and the
 * dialogs. The steps of copyChecks build on each other: the right folder starts empty, holds two
 * files after the first copy and four after Keep Both, and keeps four through Skip and Replace.
 * Answers are set before each copy command and the results are polled, since the copying goes on
 * after the command returns. Some dialogs are built without being shown, only to read and picture
 * them.
 */
#include "app/commands/Commands.h"
#include "app/kit/AlertDialog.h"
#include "app/kit/Dialogs.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestHolding.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

namespace {

// Takes its source from the active pane and its selection, so the callers select in the left pane
// first.
void copyCommand(MainWindowController* controller) {
    controller->performCommand(Commands::copyToOtherPane, {});
}

// The prompt log keeps growing during a run. The check after Keep Both expects exactly one, so no
// conflict may have been logged before it; the later check compares with a count taken beforehand.
long long conflictPrompts(const DialogAutomation* automation) {
    return std::count_if(automation->prompts.begin(), automation->prompts.end(),
                         [](const std::string& prompt) { return prompt.rfind("Conflict", 0) == 0; });
}

// Titles as shown, with the no-break spaces that some languages put before punctuation read as
// blanks, so a translation's spacing is not taken for another title.
std::string plainSpaces(std::string text) {
    // Each space is replaced as a whole byte sequence, two bytes for U+00A0 and three for U+202F
    // in UTF-8, by one blank. The search resumes where the blank now stands, so it cannot find the
    // same one twice.
    for (const char* space : {"\u00A0", "\u202F"})
        for (auto at = text.find(space); at != std::string::npos; at = text.find(space, at))
            text.replace(at, std::string(space).size(), " ");
    return text;
}

std::vector<std::string> buttonTitles(const AlertDialog* dialog) {
    std::vector<std::string> titles;
    for (int i = 0; i < dialog->buttonCount(); ++i) titles.push_back(dialog->button(i)->text().toStdString());
    return titles;
}

// Whether anything in the folder, hidden names included, is left under a replacement's
// temporary name.
bool holdsReplacementLeftovers(const Path& folder) {
    // A folder that cannot be opened gives no entries, and so the answer is false.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().native().find("vm-replacing") != std::string::npos) return true;
    return false;
}

// What the conflict dialog shows of an item, read as the engine reads it; an item that is not
// there shows as it was described.
void describe(NameConflict::Item& item, const Path& url) {
    // lstat looks at a symbolic link itself, so a link to a folder is described as a file. A
    // folder gets size 0, as its own st_size says nothing about its contents, and the time is cut
    // to whole seconds.
    struct stat status;
    if (::lstat(url.c_str(), &status) != 0) return;
    item.kind = S_ISDIR(status.st_mode) ? NameConflict::Item::Kind::folder : NameConflict::Item::Kind::file;
    item.size = S_ISDIR(status.st_mode) ? 0 : status.st_size;
    item.modified = std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec));
}

// Lets a unique_ptr own the dialogs built here, so they are freed when the coroutine ends.
// Deleting through QWidget is sound because its destructor is virtual.
struct DialogDeleter {
    void operator()(QWidget* dialog) const { delete dialog; }
};
using OwnedDialog = std::unique_ptr<AlertDialog, DialogDeleter>;

void writeDialogPicture(AlertDialog* dialog, const char* name) {
    // A dialog that was never shown has not been given its final size, so it is fitted to its
    // contents before the picture is taken.
    dialog->adjustSize();
    snapshot(dialog, outputFolder() / name);
}

}  // namespace

Task<> copyChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    DialogAutomation* automation = context.automation;
    const Path leftFolder = context.leftFolder;
    const Path rightFolder = context.rightFolder;
    const std::string rightPath = rightFolder.native();
    // The copy goes from the active pane to the other, so left has to be active for right to be
    // the destination.
    controller->activate(left, true);

    left->select({"a.txt", "דוח שנתי.txt"});
    // An empty response stands for cancelling the dialog; a path stands for accepting it with that
    // destination.
    automation->textResponses = {std::nullopt};
    copyCommand(controller);
    // That nothing happens cannot be polled for, so a fixed time passes before the right pane is
    // read. Skip below is checked in the same way.
    co_await wait(0.5);
    check(names(right).empty(), "Cancelling the copy dialog copies nothing");

    automation->textResponses = {rightPath};
    copyCommand(controller);
    const auto copied = paneOrder({"a.txt", "דוח שנתי.txt"});
    // Polling ends as soon as both names are listed, so a quick copy costs little time.
    check(co_await waitUntil(5, [&] { return names(right) == copied; }), "F5 copies the selection to the other pane");
    const std::string lastPrompt = automation->prompts.empty() ? std::string() : automation->prompts.back();
    check(lastPrompt == L("Copy %lld items", 2LL), "Copy dialog names the operation (" + lastPrompt + ")");

    // The same two files again: each meets its own copy.
    automation->textResponses = {rightPath};
    // The true means apply to all: two files conflict, but one answer is supplied and one prompt
    // expected. Two originals and two numbered copies make the four names awaited below.
    automation->conflictResponses = {ConflictDecision(ConflictChoice::keepBoth, true)};
    copyCommand(controller);
    const bool keptBoth = co_await waitUntil(5, [&] { return names(right).size() == 4; });
    check(keptBoth, "Conflicting copy with Keep Both creates collision-free names (" + listText(names(right)) + ")");
    check(contains(names(right), "a 2.txt") && contains(names(right), "דוח שנתי 2.txt"), "Keep Both names");
    check(conflictPrompts(automation) == 1, "Apply-to-all asked once");

    automation->textResponses = {rightPath};
    automation->conflictResponses = {ConflictDecision(ConflictChoice::skip, true)};
    copyCommand(controller);
    co_await wait(1);
    check(names(right).size() == 4, "Skip leaves the destination unchanged");

    // Replaced items go to a folder of the fixture, never to the Trash.
    const Path holding = context.fixture / "FakeTrash";
    fs::create_directories(holding);
    // The planted fault destroys the old file and reports no new place for it. Replacing still
    // seems to work then, and only the check for the old content in the holding folder can tell
    // the difference.
    if (plantedFault() == Fault::replaceDeletes) {
        controller->setReplacedItemDisposer([](const Path& item) -> std::optional<Path> {
            fs::remove_all(item);
            return std::nullopt;
        });
    } else {
        // The folder is captured by value, so the closure does not depend on this coroutine's
        // frame, which is gone once the group ends.
        controller->setReplacedItemDisposer([holding](const ItemToTrash& item) { return holdReplacedItem(item, holding); });
    }

    // The order counts: choices and button titles are compared as whole lists, and a button's
    // position has to match its choice.
    const std::vector<ConflictChoice> fileChoices{ConflictChoice::keepBoth,           ConflictChoice::replace,
                                                  ConflictChoice::replaceIfOlder,     ConflictChoice::replaceIfDifferent,
                                                  ConflictChoice::renameExisting,     ConflictChoice::skip,
                                                  ConflictChoice::cancel};
    std::vector<std::string> fileTitles;
    for (const char* title : {"Keep Both", "Replace", "Replace if Older", "Replace if Different", "Rename Existing",
                              "Skip", "Cancel"})
        fileTitles.push_back(L(title));
    NameConflict fileConflict;
    fileConflict.source = leftFolder / "a.txt";
    fileConflict.existing = rightFolder / "a.txt";
    // Both items are described from the disk, as a.txt is by now in both folders.
    describe(fileConflict.sourceItem, fileConflict.source);
    describe(fileConflict.existingItem, fileConflict.existing);
    auto fileAlert = Dialogs::conflictAlert(fileConflict, TransferAction::copy);
    OwnedDialog fileDialog(fileAlert.dialog);
    const auto shownTitles = buttonTitles(fileDialog.get());
    check(fileAlert.choices == fileChoices && shownTitles == fileTitles,
          "Conflict dialog offers every choice for a file (" + listText(shownTitles) + ")");
    writeDialogPicture(fileDialog.get(), "snapshot-conflict.png");

    NameConflict folderConflict;
    folderConflict.source = leftFolder / "Sub";
    folderConflict.existing = rightFolder / "Sub";
    // Nothing here has put a Sub into the right folder, so the conflict is described by hand
    // instead of being read from the disk.
    folderConflict.sourceIsDirectory = folderConflict.existingIsDirectory = folderConflict.canMerge = true;
    folderConflict.sourceItem.kind = folderConflict.existingItem.kind = NameConflict::Item::Kind::folder;
    auto folderAlert = Dialogs::conflictAlert(folderConflict, TransferAction::copy);
    OwnedDialog folderDialog(folderAlert.dialog);
    const auto folderTitles = buttonTitles(folderDialog.get());
    // Only the first choice and the first button are compared; whatever else is offered for
    // folders is left open.
    check(!folderAlert.choices.empty() && folderAlert.choices.front() == ConflictChoice::merge && !folderTitles.empty() &&
              folderTitles.front() == L("Merge"),
          "Folder conflict offers Merge as the default (" + listText(folderTitles) + ")");

    // The new text differs from the old one only in case, but that is enough to tell which file
    // ended up where: capitals at the destination, small letters in the holding folder.
    writeFile(leftFolder / "a.txt", "CONTENT OF A.TXT\n");
    left->select({"a.txt"});
    automation->textResponses = {rightPath};
    automation->conflictResponses = {ConflictDecision(ConflictChoice::replace, false)};
    copyCommand(controller);
    check(co_await waitUntil(5, [&] { return readsExactly(rightFolder / "a.txt", "CONTENT OF A.TXT\n"); }),
          "Replace puts the new file in place of the existing one");
    check(readsExactly(holding / "a.txt", "content of a.txt\n"), "Replace moves the old file to the Trash");
    // The new content can be on disk before the pane lists it, so the count gets its own wait.
    // Four names means that the replacement took the old file's place and added none.
    co_await waitUntil(5, [&] { return names(right).size() == 4; });
    check(names(right).size() == 4 && !holdsReplacementLeftovers(rightFolder),
          "Replace leaves no temporary files (" + listText(names(right)) + ")");

    // The copy dialog, built as F5 builds it and never shown.
    const auto policies = Dialogs::transferPolicies();
    std::vector<std::string> policyTitles;
    for (const auto& row : policies) policyTitles.push_back(plainSpaces(row.title));
    auto first = Dialogs::transferAlert(TransferAction::copy, left->selectedItems(), leftFolder, rightPath, *context.settings);
    OwnedDialog firstDialog(first.dialog);
    std::vector<std::string> shownPolicies;
    for (int i = 0; i < first.policy->count(); ++i) shownPolicies.push_back(first.policy->itemText(i).toStdString());
    // Titles are compared with plain spaces on both sides, while the report prints them as they
    // were shown.
    std::vector<std::string> comparedPolicies;
    for (const auto& title : shownPolicies) comparedPolicies.push_back(plainSpaces(title));
    check(comparedPolicies == policyTitles && first.policy->currentIndex() == 0,
          "Copy dialog offers existing-item choices, Ask Me selected (" + listText(shownPolicies) + ")");
    check(first.merge->isChecked(), "Copy dialog merges folders by default");

    // The choices are stored in the settings first and the dialog built afterwards, so a second
    // dialog is needed to see them; the first one keeps the state it was built with.
    context.settings->setTransferConflictPolicy(ConflictChoice::replaceIfDifferent);
    context.settings->setMergeFolders(false);
    auto again = Dialogs::transferAlert(TransferAction::copy, left->selectedItems(), leftFolder, rightPath, *context.settings);
    OwnedDialog againDialog(again.dialog);
    // A combo box without a selection has index -1, so the range is tested before the index is
    // used on the policies.
    const int index = again.policy->currentIndex();
    const bool remembered = index >= 0 && static_cast<std::size_t>(index) < policies.size() &&
                            policies[static_cast<std::size_t>(index)].policy == ConflictChoice::replaceIfDifferent;
    check(remembered && !again.merge->isChecked(), "Copy dialog starts with the choices made last time");
    // Goes back to asking and merging, so the stored choices do not decide the copy that follows
    // or leak into later groups.
    context.settings->setTransferConflictPolicy(std::nullopt);
    context.settings->setMergeFolders(true);
    writeDialogPicture(firstDialog.get(), "snapshot-copy-dialog.png");

    // A policy chosen in the dialog answers the conflict without asking.
    writeFile(leftFolder / "a.txt", "PRESET\n");
    // The destination is dated a day back, which makes it clearly older than the source just
    // written. Without this the two times could be too close for Replace if Older to replace
    // anything.
    fs::last_write_time(rightFolder / "a.txt", fs::file_time_type::clock::now() - std::chrono::hours(24));
    const long long promptsBefore = conflictPrompts(automation);
    left->select({"a.txt"});
    automation->textResponses = {rightPath};
    // The policy belongs to this one copy. If it were ignored, a conflict prompt would be logged
    // and the count would rise above promptsBefore.
    automation->transferPolicyResponses = {ConflictChoice::replaceIfOlder};
    copyCommand(controller);
    check(co_await waitUntil(5, [&] { return readsExactly(rightFolder / "a.txt", "PRESET\n"); }),
          "Replace if Older chosen in the Copy dialog replaces an older file");
    check(conflictPrompts(automation) == promptsBefore, "A choice made in the Copy dialog doesn't ask again");
}

}  // namespace varomel::app::SelfTest
