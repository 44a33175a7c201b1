/*
 * Drives the Ask panel against a fake server that returns prepared replies, and checks the model,
 * the panes and the disk after each request. askChecks makes two folders, shows one in each pane
 * and runs the phases in a fixed order, because a phase leaves behind what a later one needs. The
 * backup folder that Run creates is the one the breakdown and open requests name, and the file
 * written at the end of runChecks is the conflict that stops the move. Requests go through ask(),
 * which installs the reply, submits and waits; its callers then judge the outcome.
 */
#include "app/selftest/SelfTestAsk.h"
#include "app/commands/Commands.h"

#include "app/access/FolderAccess.h"
#include "app/ask/AskModel.h"
#include "app/ask/AskPanelController.h"
#include "app/ask/AskView.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/ShortcutGuide.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/FakeServers.h"
#include "app/selftest/SelfTestHolding.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/sidebar/SidebarColumn.h"
#include "app/window/AskCommands.h"
#include "app/window/MainWindowController.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

namespace varomel::app::SelfTest {

// Finds the pane by side through Ask's own commands, so the checks and the panel agree on which
// pane is meant. Callers here look it up again at each use instead of holding the pointer across a
// wait.
PaneViewController* paneOnLeft(const MainWindowController* controller) {
    return controller->askCommands().pane(AskContext::Side::left);
}

// Same lookup for the other side. askChecks makes the left pane the active one, so this is the
// pane that "otherPane" replies refer to.
PaneViewController* paneOnRight(const MainWindowController* controller) {
    return controller->askCommands().pane(AskContext::Side::right);
}

// Submits one request and returns when the model stops asking or the wait runs out. A timeout is
// not reported here, so the caller's own check has to catch it. The strings are taken by value
// because a coroutine may resume after the caller's temporaries are gone. `model` must not be
// null.
Task<> ask(StandIns standIns, AskModel* model, std::string request, int status, std::string json) {
    standIns.setAskServer(std::make_shared<FakeAskServer>(status, std::move(json)));
    // The model may be destroyed while this waits. The QPointer then turns null and ends the wait,
    // where the raw pointer would dangle.
    QPointer<AskModel> guard(model);
    model->setRequest(request);
    model->submit();
    co_await waitUntil(5, [&] { return !guard || !guard->isAsking(); });
}

// Saves the window in a light and a dark palette: the stem "snapshot-ask" gives
// snapshot-ask-light.png and snapshot-ask-dark.png. The window is tested again after each wait,
// since it may have been closed meanwhile.
Task<> snapshotPair(QWidget* window, std::string stem) {
    QPointer<QWidget> shown = window;
    for (const char* appearance : {"light", "dark"}) {
        if (!shown) co_return;
        shown->setPalette(std::string(appearance) == "light" ? QPalette() : darkPalette());
        co_await wait(0.4);
        if (shown) snapshot(shown, outputFolder() / (stem + "-" + appearance + ".png"));
    }
    // Takes the dark palette off again, so that later checks and snapshots do not inherit it.
    if (shown) shown->setPalette(QPalette());
}

// Replaces every occurrence and goes on searching behind the inserted text, so a `to` that
// contains `from` cannot loop: "aXb" with X to XX gives "aXXb". `from` must not be empty, as an
// empty string is found again and again. Text without a match comes back unchanged, with no sign
// that nothing was replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Without a plan the list is empty, so a comparison with expected lines fails instead of reading a
// missing plan.
std::vector<std::string> planLines(const AskModel* model) {
    return model->plan() ? model->plan()->lines() : std::vector<std::string>{};
}

namespace {

namespace fs = std::filesystem;

const std::string backupRequest = "Copy all the PDF files to a new folder called backup";

// The names in a folder on disk in byte order; none when it cannot be read.
std::vector<std::string> sortedEntries(const Path& folder) {
    // Sorted so that the result can be compared with a written-out list, whatever order the folder
    // is read in.
    auto entries = folderEntries(folder);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A set, so the order of selection does not matter. A null pane counts as nothing selected, which
// lets a polling caller simply keep waiting.
std::set<std::string> selectedNames(const PaneViewController* pane) {
    std::set<std::string> selected;
    if (pane)
        for (const auto& item : pane->selectedItems()) selected.insert(item.name);
    return selected;
}

// Compares the last path component only, so a folder of the same name elsewhere would also match.
bool showsFolderNamed(PaneViewController* pane, const std::string& name) {
    return pane && pane->directory().filename().native() == name;
}

// The view is asked for its folder only once the pane shows a breakdown, and the folder itself may
// still be unset. Both cases count as not shown yet.
bool breakdownShows(const PaneViewController* pane, const std::string& name) {
    if (!pane || !pane->showsBreakdown()) return false;
    const auto& folder = pane->breakdownView()->folder();
    return folder && folder->filename().native() == name;
}

// Ask's command and its panel: the key, the menu, the switch that turns Ask on, and the room the
// panel is given under the sidebar.
Task<> panelChecks(Context context, AskFolders folders) {
    MainWindowController* controller = context.controller;
    AskModel* model = controller->askPanel()->model();
    const std::string key = KeyTable::linuxKey("⌘K");

    // Each shortcut adds 0 or 1, however often the key occurs among its keys, so a total of 1
    // means exactly one entry in the guide has it.
    long long listed = 0;
    for (const auto& section : ShortcutGuide::sections())
        for (const auto& shortcut : section.shortcuts)
            listed += std::count(shortcut.keys.begin(), shortcut.keys.end(), key) > 0;
    check(listed == 1, key + " is listed once in Help › Keyboard Shortcuts");

    // Every item of every menu in the menu bar, one level deep, that the key reaches.
    const QKeySequence sequence(QString::fromStdString(key), QKeySequence::PortableText);
    std::vector<QString> reached;
    // menuWidget() is tested first because QMainWindow::menuBar() creates an empty menu bar when
    // there is none. In that case `reached` stays empty and the check fails.
    if (auto* window = qobject_cast<QMainWindow*>(context.window); window && window->menuWidget())
        for (QAction* title : window->menuBar()->actions())
            if (QMenu* menu = title->menu())
                for (QAction* item : menu->actions())
                    if (item->shortcuts().contains(sequence)) reached.push_back(item->property("command").toString());
    // Comparing the whole list catches a missing item, a second item with the same key and a key
    // bound to another command.
    check(reached == std::vector<QString>{Commands::ask}, "Commands › Ask… is the only " + key + " menu item");

    check(controller->validateCommand(Commands::ask, CommandSender{}).enabled, "Ask is enabled");

    // Ask is switched off and the panel hidden first, so that the command below has to show the
    // panel by itself and does so in its explaining state.
    context.settings->setAskEnabled(false);
    // What the panel's close button does.
    controller->askCommands().setPanelVisible(false);
    check(!controller->askCommands().isPanelShown() && !context.settings->showAskPanel(),
          "The × button’s action hides the Ask panel and remembers it");

    controller->performCommand(Commands::ask, CommandSender{});
    check(controller->askCommands().isPanelShown() && context.settings->showAskPanel() &&
              !model->isEnabled(),
          key + " shows the Ask panel under the sidebar; while Ask is off it explains what is sent");
    check(model->folder().native() == folders.here.native(), "Ask works on the active pane’s folder");

    context.settings->setAskEnabled(true);
    const bool enabled = co_await waitUntil(5, [&] { return model->isEnabled(); });
    check(enabled, "Turning Ask on shows the request field");

    // The sidebar is collapsed while the panel is still switched on. The toggle is then expected
    // to end with the panel visible, not to switch it off.
    if (!controller->isSidebarCollapsed()) controller->toggleSidebar();
    controller->performCommand(Commands::toggleAskPanel, CommandSender{});
    check(controller->askCommands().isPanelShown(), "View › Show Ask shows the panel, and the sidebar it lives in");

    controller->askColumn()->giveAskRoom(true);
    const int height = controller->askPanel()->view()->height();
    check(height >= SidebarColumn::smallestAsk,
          "Ask starts with room for several lines (" + std::to_string(height) + " px)");
}

// Two refusals, then a plan previewed and its pattern edited; nothing is touched before Run.
Task<> planChecks(Context context, AskFolders folders) {
    AskModel* model = context.controller->askPanel()->model();

    // The expected message comes from AskModel::text and not from a literal, so the check holds in
    // whatever language the run uses.
    co_await ask(context.standIns, model, backupRequest, 403, R"({"error":"off"})");
    check(model->message() == AskModel::text(AskRefusal::off) && !model->plan(),
          "When the server says Ask is off, the panel says so and nothing else happens");
    co_await ask(context.standIns, model, backupRequest, 429, R"({"error":"installLimit"})");
    check(model->message() == AskModel::text(AskRefusal::dailyLimit), "The daily limit is reported");

    // The reply holds only a pattern and a destination; the count comes from the folder. Of the
    // four files there, *.pdf matches the two invoices, hence "2 files" below, after a first line
    // for the new folder.
    co_await ask(context.standIns, model, backupRequest, 200,
                 R"({"intent":{"operation":"copy","patterns":["*.pdf"],"destination":"newFolder",)"
                 R"("folderName":"backup","reason":null}})");
    const std::vector<std::string> expected = withoutIsolates(std::vector<std::string>{
        L("Create folder “%@” (new)", "backup"), L("Copy %@ → %@", L("%lld files", 2LL), L("“%@”", "backup"))});
    const auto lines = planLines(model);
    check(model->plan() && withoutIsolates(lines) == expected && model->actionTitle() == L("Run"),
          "The plan lists the steps with the real files (" + listText(lines) + ")");
    check(!SelfTest::exists(folders.here / "backup"), "Nothing is touched before Run");

    // Typing in the patterns field plans in the background; the preview follows.
    model->setPatterns("*.docx");
    // This waits only for isPlanning to fall, so it depends on setPatterns raising it before
    // returning. Raised later, the checks could read the plan of the previous pattern.
    co_await waitUntil(5, [&] { return !model->isPlanning(); });
    std::vector<std::string> items;
    if (model->plan())
        for (const auto& item : model->plan()->items) items.push_back(item.filename().native());
    check(model->plan() && items == std::vector<std::string>{"Letter.docx"}, "Editing the pattern updates the plan");

    model->setPatterns("*.jpg");
    co_await waitUntil(5, [&] { return !model->isPlanning(); });
    // The format is matched without its arguments, so the pattern is looked for separately.
    check(!model->plan() && matchesFormat(model->message(), "No files match %@ in %@.") &&
              model->message()->find("*.jpg") != std::string::npos,
          "A pattern that matches nothing says so");

    // Brings the copy plan back: the snapshot shows it, and runChecks submits it as it stands.
    model->setPatterns("*.pdf");
    co_await waitUntil(5, [&] { return !model->isPlanning(); });
    co_await snapshotPair(context.window, "snapshot-ask-preview");
}

// Run of the previewed copy, then the panel's Undo and the history's Redo of that run.
Task<> runChecks(Context context, AskFolders folders) {
    MainWindowController* controller = context.controller;
    AskModel* model = controller->askPanel()->model();
    FileUndoCenter* center = &controller->undoCenter();
    const Path backup = folders.here / "backup";
    const std::vector<std::string> copies{"Invoice 1.pdf", "Invoice 2.pdf"};

    // The request is unchanged since it was asked, so Return is Run.
    model->submit();
    // Read without a wait: the field and the plan must be cleared when Run starts, not when the
    // copying ends.
    check(controller->askCommands().isPanelShown() && model->request().empty() && !model->plan(),
          "Run leaves the panel open and ready for the next request");
    // Equality demands both copies and nothing else. Until the folder exists the list is empty and
    // the polling goes on.
    const bool copied = co_await waitUntil(5, [&] { return sortedEntries(backup) == copies; });
    check(copied, "Run creates the folder and copies the matching files into it");
    const bool selected =
        co_await waitUntil(5, [&] { return selectedNames(paneOnLeft(controller)) == std::set<std::string>{"backup"}; });
    check(selected, "The new folder is selected in the pane");

    const Path trash = context.fixture / "AskUndoTrash";
    std::error_code ec;
    fs::create_directories(trash, ec);
    {
        // The guard is created before the center is given another trash, and goes out of scope
        // before that folder is deleted below.
        UndoTrashGuard usualTrash(controller);
        center->setTrash(trashInto(trash));
        // Undo is offered as soon as the run starts, and can be pressed once the run has settled.
        const bool offered = co_await waitUntil(5, [&] { return model->canUndo(); });
        check(offered, "After Run, Ask offers Undo");

        model->undoRun();
        // Idle alone could already be true before the undo gets going, so the folder must be gone
        // as well.
        const bool undone = co_await waitUntil(10, [&] { return center->isIdle() && !SelfTest::exists(backup); });
        check(undone, "Ask’s Undo moves the copies and the new folder to the Trash");

        // Redo is called twice, as the plan had two steps, the new folder and the copy into it.
        // The wait between them keeps the second call from overlapping the first.
        center->redo();
        co_await waitUntil(10, [&] { return center->isIdle(); });
        center->redo();
        const bool redone = co_await waitUntil(10, [&] { return center->isIdle() && sortedEntries(backup) == copies; });
        check(redone, "Redo brings back what Ask did");
    }
    fs::remove_all(trash, ec);
    controller->refreshPanes();
    try {
        // Prepares the conflict for the move. The source files contain their own names, so the
        // text "older" shows whether this one was replaced.
        writeFile(folders.other / "Invoice 1.pdf", "older");
    } catch (const std::exception&) {
        // Nothing conflicts then, and the conflict checks fail on their own.
    }
}

// A move into the other pane that meets a name conflict, answered with Cancel.
Task<> conflictChecks(Context context, AskFolders folders) {
    AskModel* model = context.controller->askPanel()->model();
    DialogAutomation* automation = context.automation;

    // *.pdf still matches the two invoices in the active folder, because Run copied them and left
    // the originals. Only "Invoice 1.pdf" also exists in the other pane.
    co_await ask(context.standIns, model, "move the pdfs to the other pane", 200,
                 R"({"intent":{"operation":"move","patterns":["*.pdf"],"destination":"otherPane",)"
                 R"("folderName":null,"reason":null}})");
    const std::string where = L("%@ in the right pane", AskPlan::displayPath(folders.other, FolderAccess::homeDirectory()));
    check(model->plan() &&
              withoutIsolates(planLines(model)) ==
                  std::vector<std::string>{withoutIsolates(L("Move %@ → %@", L("%lld files", 2LL), where))},
          "A move to the other pane is planned, with its path and side");

    // The answer has to be in place before submit(), which starts the move that meets the
    // conflict.
    automation->conflictResponses = {ConflictDecision(ConflictChoice::cancel, false)};
    model->submit();
    const bool stopped = co_await waitUntil(5, [&] {
        return !automation->alerts.empty() && automation->alerts.back() == L("Ask stopped before finishing.");
    });
    check(stopped, "A plan stopped at a name conflict reports what was done");
    // Cancel must leave both ends alone: the target keeps its old text and the source has not been
    // moved away.
    check(readsExactly(folders.other / "Invoice 1.pdf", "older") && SelfTest::exists(folders.here / "Invoice 1.pdf"),
          "The conflict asked first; nothing was replaced");

    co_await ask(context.standIns, model, "delete everything permanently", 200,
                 R"({"intent":{"operation":"unsupported","patterns":[],"destination":"none","folderName":null,)"
                 R"("reason":"Ask doesn’t delete files."},"unclear":null})");
    // The server's reason is expected inside a longer message, so it is searched for. The button
    // must read Ask again, where a plan waiting to be run makes it read Run.
    check(!model->plan() && model->showsExamples() && model->message() &&
              model->message()->find("Ask doesn’t delete files.") != std::string::npos &&
              model->actionTitle() == L("Ask"),
          "An unsupported request is explained with examples, and nothing can run");
}

// Requests whose plans change nothing run without Run: a breakdown, a folder opened in the other
// pane, a sort.
Task<> atOnceChecks(Context context, AskFolders folders) {
    MainWindowController* controller = context.controller;
    AskModel* model = controller->askPanel()->model();

    // Needs the backup folder that the redo in runChecks brought back.
    co_await ask(context.standIns, model, "show the breakdown of the backup folder", 200,
                 R"({"intent":{"operation":"breakdown","patterns":[],"destination":"existingFolder",)"
                 R"("folderName":"backup","inOtherPane":false,"reason":null}})");
    // ask() returns once the model stops asking; the pane may show the breakdown later, so it gets
    // a wait of its own.
    const bool shown = co_await waitUntil(5, [&] { return breakdownShows(paneOnLeft(controller), "backup"); });
    check(shown && model->message() &&
              withoutIsolates(*model->message()) == withoutIsolates(L("Show the breakdown of “%@”", "backup")),
          "A breakdown request shows it at once, without Run, and says what it did");

    paneOnLeft(controller)->closeBreakdown();
    co_await ask(context.standIns, model, "open backup in the other pane", 200,
                 R"({"intent":{"operation":"open","patterns":[],"destination":"existingFolder",)"
                 R"("folderName":"backup","inOtherPane":true,"reason":null}})");
    const bool opened = co_await waitUntil(5, [&] { return showsFolderNamed(paneOnRight(controller), "backup"); });
    check(opened, "Ask opens a folder in the other pane");

    // Puts the right pane back on the folder askChecks gave it, as the open request has just moved
    // it into backup.
    paneOnRight(controller)->navigate(folders.other);
    co_await waitUntil(5, [&] { return paneShows(paneOnRight(controller), folders.other); });
    // The null sortBy is cut out so that the reply does not name the field twice, once as null and
    // once as "size".
    co_await ask(context.standIns, model, "sort by size", 200,
                 replaced(AskReplyForm::more(R"("operation":"sort","sortBy":"size")"), R"("sortBy":null,)", ""));
    const bool sorted = co_await waitUntil(
        5, [&] { return paneOnLeft(controller)->activeTab().sort.column == SortColumn::size; });
    check(sorted && model->message() == L("Sort by size"), "Ask sorts the pane at once");
    // Restores the sort by name, so the order chosen here does not carry over to later checks.
    paneOnLeft(controller)->setSort(SortColumn::name);
}

}  // namespace

// Entry point of the group. A missing controller, window or automation is recorded as a failure
// and ends the group, since the phases use them without testing.
Task<> askChecks(Context context) {
    MainWindowController* controller = context.controller;
    if (!controller || !context.window || !context.automation) {
        fail("Ask checks could not run");
        co_return;
    }
    // The server is read here, before the first ask() installs a fake one, so `folders` carries
    // the earlier server along to the phases.
    const AskFolders folders{context.fixture / "AskHere", context.fixture / "AskOther", context.standIns.askServer()};
    std::error_code ec;
    fs::create_directories(folders.here, ec);
    fs::create_directories(folders.other, ec);
    try {
        // Two PDFs, one .docx and one .txt: the counts and names expected by the phases rest on
        // this set. Each file contains its own name.
        for (const char* name : {"Invoice 1.pdf", "Invoice 2.pdf", "Letter.docx", "notes.txt"})
            writeFile(folders.here / name, name);
    } catch (const std::exception&) {
        // The checks that need the files fail on their own.
    }

    // Activating the left pane makes `here` the folder Ask works on; panelChecks verifies this.
    controller->activate(paneOnLeft(controller), true);
    paneOnLeft(controller)->navigate(folders.here);
    paneOnRight(controller)->navigate(folders.other);
    // notes.txt is written last, so seeing it means the listing includes the whole set.
    co_await waitUntil(5, [&] {
        return contains(names(paneOnLeft(controller)), "notes.txt") && paneShows(paneOnRight(controller), folders.other);
    });

    co_await panelChecks(context, folders);
    // Taken after panelChecks, which has turned Ask on and opened the sidebar, so the pictures
    // show the request field.
    co_await snapshotPair(context.window, "snapshot-ask");
    co_await planChecks(context, folders);
    co_await runChecks(context, folders);
    co_await conflictChecks(context, folders);
    co_await atOnceChecks(context, folders);

    AskModel* model = controller->askPanel()->model();
    std::string rename = AskReplyForm::more(R"("operation":"rename","newName":"todo.txt")");
    // Drops the null newName, which would otherwise stand beside the real one, and fills the empty
    // pattern list with the file to rename.
    rename = replaced(replaced(rename, R"("newName":null,)", ""), R"("patterns":[])", R"("patterns":["notes.txt"])");
    // No check follows here: the answered rename request is left in the model when askEditChecks
    // starts.
    co_await ask(context.standIns, model, "rename notes.txt to todo.txt", 200, rename);
    co_await askEditChecks(context, folders);
}

}  // namespace varomel::app::SelfTest
