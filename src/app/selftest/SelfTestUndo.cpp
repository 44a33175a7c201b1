/*
 * Takes the window's file undo history through copy, rename, New Folder with Selection and a copy
 * edited afterwards, comparing file names on disk after each undo or redo. The history and the
 * trash folder are shared by all steps, so each starts from what the one before left behind. File
 * work ends later than the call that starts it, so a wait follows each transfer, undo and redo
 * before anything is read. The trash is a folder inside the fixture, which lets the checks count
 * what was thrown away.
 */
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/DialogAutomation.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestHolding.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/FileCommands.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/operations/ItemActions.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

#include <algorithm>
#include <filesystem>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

namespace {

// The names on disk, hidden ones left out, in code point order; none when unreadable.
std::vector<std::string> diskNames(const Path& folder) {
    auto names = folderEntries(folder);
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns a copy, which stays valid when the pane reloads its rows. The link to the parent folder
// is skipped, as it is no item to rename.
std::optional<FileItem> rowNamed(PaneViewController* pane, const std::string& name) {
    for (auto& item : pane->rows())
        if (!item.isParentLink && item.name == name) return item;
    return std::nullopt;
}

// Puts back, on every way out, what the group changes in the window: the undo center's trash and
// the window's dialog answers.
class Restore {
public:
    // Remembers the trash and the dialogs as they are now, so it has to be made before either is
    // replaced.
    Restore(MainWindowController* controller)
        : controller_(controller), trash_(controller->undoCenter().trash()), dialogs_(controller->dialogs()) {}
    ~Restore() {
        controller_->undoCenter().setTrash(trash_);
        // The dialogs are set back only if their answerer was changed; the trash is set back in
        // any case.
        if (controller_->dialogs().answerer() != dialogs_.answerer()) controller_->setDialogs(dialogs_);
    }
    // A copy would put the same things back a second time, at the end of its own life.
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    // Borrowed: the controller must outlive this object, whose destructor still uses it.
    MainWindowController* controller_;
    TrashFunction trash_;
    Dialogs dialogs_;
};

// A copy or move through the operation runner, as the window's commands start them; resumes once
// its job has ended (and its undo entry is recorded), or after 5 s.
Task<> transferAndWait(MainWindowController* controller, TransferAction action, Path source, Path into,
                       std::optional<std::string> undoName, std::vector<UndoChange> before) {
    // The flag is shared with the signal handler, because a job that outlasts the five seconds
    // ends after this coroutine's variables are gone.
    auto done = std::make_shared<bool>(false);
    Job* job = OperationRunner::transfer(controller->services(),
                                         {.action = action,
                                          .sources = {source},
                                          .destination = into,
                                          .undoName = undoName,
                                          .undoBefore = std::move(before)},
                                         controller->window());
    QObject::connect(job, &Job::ended, [done] { *done = true; });
    co_await waitUntil(5, [&] { return *done; });
}

Task<> waitForUndoCenter(FileUndoCenter* center) {
    // If the center is still busy after ten seconds the task goes on all the same, and the check
    // that follows judges what it finds.
    co_await waitUntil(10, [&] { return center->isIdle(); });
    co_await wait(0.2);
}

}  // namespace

Task<> undoChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    FileUndoCenter* center = &controller->undoCenter();
    QWidget* window = context.window;

    const Path root = context.fixture / "undo";
    const Path a = root / "A", b = root / "B", trash = root / "Trash";
    std::error_code ec;
    for (const Path& folder : {a, b, trash}) fs::create_directories(folder, ec);
    try {
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) writeFile(a / name, name);
    } catch (const std::exception&) {
        // The checks that need the files fail on their own.
    }

    DialogAutomation answers;  // outlives the restore below
    Restore restore(controller);
    center->setTrash(trashInto(trash));
    // Starts from an empty history, so the action names read below can come from this group's own
    // operations.
    center->removeAllActions();

    left->navigate(a);
    right->navigate(b);
    co_await waitUntil(5, [&] { return paneShows(left, a) && paneShows(right, b); });

    window->raise();
    window->activateWindow();
    co_await transferAndWait(controller, TransferAction::copy, a / "one.txt", b, std::nullopt, {});

    QAction* undoItem = menuItem(window, Commands::undo);
    controller->activate(left, true);
    left->focusTable();
    // The menu is not opened here, so the item's state and title are brought up to date by hand
    // before they are read.
    if (undoItem) controller->router().validateAction(undoItem);
    check(undoItem && undoItem->isEnabled() && center->undoActionName() == L("Copy") &&
              menuTitle(undoItem) == center->undoMenuTitle(),
          "Undo: Edit › Undo is enabled and named “" + (undoItem ? menuTitle(undoItem) : std::string("-")) + "”");

    // Edit › Undo takes back typing in the filter first, and leaves the file history alone.
    left->focusFilter();
    // Null if the focus is not in a line edit. `typed` is then false, and it stands first in the
    // check below so that the filter is not touched.
    auto* filter = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    key(window, Qt::Key_X);
    const bool typed = filter && filter->text() == "x";
    // Noted before Undo is triggered; the same value afterwards shows that the file history was
    // left alone.
    const auto recorded = center->recorded();
    if (undoItem) undoItem->trigger();
    co_await waitForUndoCenter(center);
    check(typed && filter->text().isEmpty() && center->canUndo() && center->undoActionName() == L("Copy") &&
              center->recorded() == recorded && contains(diskNames(b), "one.txt"),
          "Undo: file operations have their own history, apart from typing");

    // Once the list has the focus, the same item undoes the copy.
    left->focusTable();
    if (undoItem) undoItem->trigger();
    co_await waitForUndoCenter(center);
    // The copy has left B and is the one item in the trash, while A still has its three files.
    check(diskNames(b).empty() && diskNames(trash).size() == 1 && diskNames(a).size() == 3,
          "Undo: the copy goes to the Trash; the original stays");
    check(center->canRedo(), "Undo: Redo is available");

    center->redo();
    co_await waitForUndoCenter(center);
    check(diskNames(b) == std::vector<std::string>{"one.txt"} && diskNames(trash).empty(),
          "Redo: the copy comes back from the Trash");

    // renameInPlace needs the item as the pane lists it, so each rename waits until the row with
    // the current name has appeared: two.txt becomes 2.txt, then second.txt.
    co_await waitUntil(5, [&] { return rowNamed(left, "two.txt").has_value(); });
    controller->activate(left, true);
    if (auto item = rowNamed(left, "two.txt")) controller->fileCommands().renameInPlace(*item, "2.txt");
    co_await waitUntil(5, [&] { return rowNamed(left, "2.txt").has_value(); });
    if (auto item = rowNamed(left, "2.txt")) controller->fileCommands().renameInPlace(*item, "second.txt");
    co_await waitUntil(5, [&] { return rowNamed(left, "second.txt").has_value(); });

    // Undo goes backwards through the renames: this one turns second.txt into 2.txt, the next
    // turns 2.txt into two.txt.
    center->undo();
    co_await waitForUndoCenter(center);
    auto names = diskNames(a);
    check(contains(names, "2.txt") && !contains(names, "second.txt"),
          "Undo: the last rename is undone first (" + listText(names) + ")");
    center->undo();
    co_await waitForUndoCenter(center);
    names = diskNames(a);
    check(contains(names, "two.txt") && !contains(names, "2.txt"), "Undo: a second Ctrl+Z undoes the rename before it");

    // New Folder with Selection: the folder made first, then the move into it, as one entry.
    std::optional<Path> bundle;
    try {
        bundle = ItemActions::createDirectory("Bundle", a);
    } catch (const std::exception& error) {
        fail(std::string("Undo: the folder “Bundle” could not be made (") + error.what() + ")");
    }
    if (bundle) {
        // The folder is stamped while it is still empty. Passed as a change that came before the
        // move, its creation joins the move in one entry, and a single undo takes back both in
        // reverse order.
        std::vector<UndoChange> before{UndoChange{UndoChange::Created{*bundle, ItemStamp::of(*bundle)}}};
        co_await transferAndWait(controller, TransferAction::move, a / "three.txt", *bundle,
                                 L("New Folder with Selection"), std::move(before));
        check(center->undoActionName() == L("New Folder with Selection"), "Undo: New Folder with Selection is one step");
        center->undo();
        co_await waitForUndoCenter(center);
        names = diskNames(a);
        const auto trashed = diskNames(trash);
        const bool bundleTrashed = std::any_of(trashed.begin(), trashed.end(), [](const std::string& name) {
            // Looks for a name that ends in the eight characters "__Bundle" with at least one
            // before them: for a nine-character name the comparison starts at position 1.
            return name.size() > 8 && name.compare(name.size() - 8, 8, "__Bundle") == 0;
        });
        check(contains(names, "three.txt") && !contains(names, "Bundle") && bundleTrashed,
              "Undo: the items move back, then the empty folder goes to the Trash (" + listText(names) + ")");
    }

    // The undo above has put three.txt back into A, so it can be copied from there.
    co_await transferAndWait(controller, TransferAction::copy, a / "three.txt", b, std::nullopt, {});
    try {
        // The copy held its own name, nine bytes; now it holds six, so it differs from what was
        // recorded in size as well as in content.
        writeFile(b / "three.txt", "edited");
    } catch (const std::exception&) {
        // Unchanged, the copy may go: the check below shows it.
    }
    // Undo refuses to take away the changed copy, and says so in an alert: something must answer it.
    if (!controller->dialogs().answerer()) controller->setDialogs(Dialogs(&answers));
    center->undo();
    co_await waitForUndoCenter(center);
    check(contains(diskNames(b), "three.txt"), "Undo: a copy edited afterwards is not thrown away");

    // The remaining entries speak of files in this group's folders, so they are dropped, and both
    // panes leave those folders.
    center->removeAllActions();
    left->navigate(context.fixture);
    right->navigate(context.fixture);
}

}  // namespace varomel::app::SelfTest
