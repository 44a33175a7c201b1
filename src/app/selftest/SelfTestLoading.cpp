/*
 * Drives folder loading, pane commands and tabs in the live window, then looks for repeated titles
 * in the menu bar. The steps build on each other: each expects the folders, the active pane and
 * the tab that the step before left behind, so they can't be reordered freely. Loads finish later
 * than the call that starts them, so the checks wait for the pane to show the folder instead of
 * reading it at once. Dialog answers are queued before the command that asks for them.
 */
#include "app/commands/Commands.h"
#include "app/kit/Mnemonics.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"
#include "core/help/KeyTable.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <map>

namespace varomel::app::SelfTest {

namespace {

void run(MainWindowController* controller, QLatin1String command) {
    controller->performCommand(QString(command), {});
}

// Compares the last part of the path only, so use it where a folder of the same name elsewhere
// can't be mistaken for this one.
bool showsFolderNamed(PaneViewController* pane, const std::string& name) {
    return pane && pane->directory().filename().native() == name;
}

// Mnemonic marks are dropped, so two titles that differ only in their mnemonic letter count as the
// same.
std::string plainTitle(const QString& title) { return Mnemonics::plain(title).toStdString(); }

// Every title that two shown items of one menu of the menu bar share, as "Menu › Title", each
// menu filled and validated as opening it would, then closed again.
std::vector<std::string> duplicateMenuTitles(QMainWindow* window) {
    std::vector<std::string> duplicates;
    QMenuBar* bar = window ? window->menuBar() : nullptr;
    if (!bar) return duplicates;
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        // The signal lets the menu fill itself, so the actions must be read after it.
        Q_EMIT menu->aboutToShow();
        std::map<std::string, int> seen;
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->isVisible()) ++seen[plainTitle(item->text())];
        Q_EMIT menu->aboutToHide();
        // The titles were copied into the map, so this loop doesn't need the items to outlive
        // aboutToHide. A title seen three times is still reported once.
        for (const auto& [title, times] : seen)
            if (times > 1) duplicates.push_back(plainTitle(menu->title()) + " › " + title);
    }
    return duplicates;
}

}  // namespace

Task<> loadingChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    DialogAutomation* automation = context.automation;
    const Path leftFolder = context.leftFolder;
    const Path rightFolder = context.rightFolder;
    const Path slowFolder = context.slowFolder;

    // A slow load, overtaken by a newer one while it still reads.
    context.standIns.slowReadsOf(slowFolder, 1.0);
    // The short wait lets the slow read begin before the second navigation overtakes it. The 1.6
    // wait is longer than the 1.0 given to slowReadsOf, so the late result has had time to arrive
    // and do its damage.
    right->navigate(slowFolder);
    co_await wait(0.1);
    right->navigate(leftFolder);
    co_await wait(1.6);
    context.standIns.slowReadsOf(std::nullopt);
    // The path alone isn't enough: a late listing could fill the rows while the pane still names
    // the newer folder.
    check(paneShows(right, leftFolder) && !contains(names(right), "only-in-slow.txt"),
          "A slow, superseded directory load does not replace the newer one");
    // The panes must show different folders again, or the swap below would change nothing that can
    // be seen.
    right->navigate(rightFolder);
    co_await waitUntil(5, [&] { return paneShows(right, rightFolder); });

    run(controller, Commands::swapPanes);
    co_await wait(0.3);
    check(paneShows(left, rightFolder) && paneShows(right, leftFolder),
          KeyTable::linuxKey("⌘U") + " swaps pane locations");
    // The second swap restores the panes. The right one is then on its own folder, so the next
    // command has something to change.
    run(controller, Commands::swapPanes);
    co_await wait(0.3);
    controller->activate(left, true);
    run(controller, Commands::sameFolderInOtherPane);
    check(co_await waitUntil(5, [&] { return paneShows(right, leftFolder); }),
          KeyTable::linuxKey("⌥⌘U") + " shows the same folder in the other pane");

    automation->textResponses = {"Sub"};
    run(controller, Commands::goToFolder);
    check(co_await waitUntil(5, [&] { return showsFolderNamed(left, "Sub"); }), "Go to Folder accepts a relative path");
    automation->textResponses = {leftFolder.native()};
    run(controller, Commands::goToFolder);
    co_await waitUntil(5, [&] { return paneShows(left, leftFolder); });

    controller->activePane()->tabs().newTab();
    check(left->tabs().size() == 2 && left->tabs().activeIndex() == 1, KeyTable::linuxKey("⌘T") + " opens a new tab");
    // Only the second tab goes to Sub; the first stays on leftFolder, which is how the two
    // selections below tell the tabs apart.
    left->navigate(leftFolder / "Sub");
    co_await waitUntil(5, [&] { return showsFolderNamed(left, "Sub"); });
    controller->activePane()->tabs().selectAdjacent(-1);
    check(co_await waitUntil(5, [&] { return paneShows(left, leftFolder); }), "Tabs keep independent locations");
    controller->activePane()->tabs().selectAdjacent(1);
    check(co_await waitUntil(5, [&] { return showsFolderNamed(left, "Sub"); }), "Switching back restores the tab");
    // The second tab is active here, so closing it leaves the one tab the pane began with.
    run(controller, Commands::closeTab);
    check(left->tabs().size() == 1, "Close Tab");

    const auto duplicates = duplicateMenuTitles(controller->window());
    check(duplicates.empty(), "No menu lists the same command twice (" + listText(duplicates) + ")");
}

}  // namespace varomel::app::SelfTest
