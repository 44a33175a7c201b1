// varomel-bench-app transfer-dialog DIR [CYCLES]: the main window shows DIR in its left pane
// (offscreen). With one item selected, F5's dialog is opened and cancelled CYCLES times (150 unless
// given), after a few rounds that fill the caches every window fills once; then with every item
// selected it is opened once more, timed from the key to the dialog painted, and cancelled.
// Prints what the cycles added to resident memory, what each cycle of the second half kept, the
// processor time each cycle spent, and what the dialog over every item took and kept.
#include "../driver/Commands.h"
#include "OffscreenApplication.h"
#include "ProcessFigures.h"
#include "ShownWindow.h"

#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/pane/FileTableView.h"
#include "app/pane/PaneViewController.h"
#include "app/window/MainWindowController.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace varomel::bench {
namespace {

// F5 in the window, as a key would reach it, until its dialog stands painted; the dialog.
QDialog* openTransferDialog(app::MainWindowController& controller) {
    controller.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(controller.window())) throw std::runtime_error("transfer-dialog: the window is not active");
    controller.leftPane()->focusTable();
    if (!controller.router().dispatch(app::Commands::copyToOtherPane))
        throw std::runtime_error(std::string("transfer-dialog: F5 is off; focus on ") +
                                 (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing"));
    QDialog* dialog = nullptr;
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QDialog*>(widget); shown && shown->isVisible()) dialog = shown;
    if (!dialog) throw std::runtime_error("transfer-dialog: F5 showed no dialog");
    if (!QTest::qWaitForWindowExposed(dialog)) throw std::runtime_error("transfer-dialog: the dialog was never shown");
    dialog->repaint();
    return dialog;
}

void cancel(QDialog* dialog) {
    dialog->reject();
    idle(30);
    if (dialog->isVisible()) throw std::runtime_error("transfer-dialog: Cancel left the dialog open");
}

int transferDialog(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("transfer-dialog: no folder given");
    const int cycles = args.size() > 1 ? std::stoi(args[1]) : 150;
    auto application = offscreenApplication();
    auto system = throwingWindowSystem();
    system.settings->store().setValue(Preferences::watchDirectoriesKey, false);

    app::MainWindowController controller{app::Dialogs(), nullptr, {}, system};
    showWindowOn(controller, Path(args[0]), "transfer-dialog");
    auto* pane = controller.leftPane();
    pane->focusTable();
    if (pane->rowCount() < 3) throw std::runtime_error("transfer-dialog: the folder needs at least two items");
    pane->tableView()->selectRows({1});
    idle(200);
    if (pane->selectionSummary().count != 1) throw std::runtime_error("transfer-dialog: no item selected");

    for (int i = 0; i < 5; ++i) cancel(openTransferDialog(controller));
    idle(1500);
    const double rssBefore = residentMegabytes();
    const double cpuBefore = cpuSeconds();
    // What one opening keeps is read from the second half only. Resident memory grows by 0.5 to
    // 0.9 MB once, within the first hundred cycles, as much after 150 cycles as after 600, while
    // what the heap holds in use grew by 56 KB over 100 cycles and by 78 KB over 400; spread over
    // all the cycles, that one growth read as 3 to 6 KB each.
    const int firstHalf = cycles / 2;
    for (int i = 0; i < firstHalf; ++i) cancel(openTransferDialog(controller));
    double cpuCycles = cpuSeconds() - cpuBefore;
    idle(1500);
    const double rssHalf = residentMegabytes();
    const double cpuHalf = cpuSeconds();
    for (int i = firstHalf; i < cycles; ++i) cancel(openTransferDialog(controller));
    cpuCycles += cpuSeconds() - cpuHalf;
    idle(1500);
    const double rssAfter = residentMegabytes();
    const double rssCycles = rssAfter - rssBefore;
    const double rssKeptEach = (rssAfter - rssHalf) * 1024.0 / std::max(1, cycles - firstHalf);

    controller.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(controller.window())) throw std::runtime_error("transfer-dialog: the window is not active");
    pane->focusTable();
    controller.router().dispatch(app::Commands::selectAll);
    idle(1500);
    if (pane->selectionSummary().count < 2) throw std::runtime_error("transfer-dialog: Select All selected nothing");
    const double rssAllBefore = residentMegabytes();
    const double cpuAllBefore = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QDialog* dialog = openTransferDialog(controller);
    const double shownMs = double(timer.nsecsElapsed()) / 1e6;
    const double rssShown = residentMegabytes() - rssAllBefore;
    cancel(dialog);
    const double cpuAll = cpuSeconds() - cpuAllBefore;
    idle(1500);
    const double rssAllKept = residentMegabytes() - rssAllBefore;

    std::printf("items=%zu cycles=%d cycles_rss_mb=%.2f cycle_rss_kb=%.1f cycles_cpu_s=%.3f cycle_cpu_ms=%.2f "
                "all_selected=%lld all_shown_ms=%.1f all_rss_shown_mb=%.1f all_rss_kept_mb=%.1f all_cpu_s=%.3f\n",
                pane->activeTab().items.size(), cycles, rssCycles, rssKeptEach, cpuCycles,
                cpuCycles * 1000.0 / cycles, pane->selectionSummary().count, shownMs, rssShown, rssAllKept, cpuAll);
    return 0;
}

Register transferDialogCommand({"transfer-dialog", "DIR [CYCLES]", transferDialog});

}  // namespace
}  // namespace varomel::bench
