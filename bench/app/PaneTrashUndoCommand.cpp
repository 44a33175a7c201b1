// varomel-bench-app pane-trash-undo DIR: the main window shows DIR in its left pane (offscreen,
// the folder watched as in use), every row selected; then Move to Trash, Undo and Redo, each
// timed from the command to its job done and the pane showing the folder as it then is. The
// Trash is the one of XDG_DATA_HOME, which the caller sets to a throw-away folder on DIR's volume.
#include "../driver/Commands.h"
#include "OffscreenApplication.h"
#include "ShownWindow.h"

#include "app/commands/CommandRouter.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/kit/DialogAutomation.h"
#include "app/pane/PaneViewController.h"
#include "app/window/MainWindowController.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace varomel::bench {
namespace {

int paneTrashUndo(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("pane-trash-undo: give one folder");
    if (!std::getenv("XDG_DATA_HOME"))
        throw std::runtime_error("pane-trash-undo: set XDG_DATA_HOME to a throw-away folder");
    auto application = offscreenApplication();

    app::DialogAutomation automation;  // the Trash's question answered yes
    app::MainWindowController controller{app::Dialogs(&automation), nullptr, {}, throwingWindowSystem()};
    showWindowOn(controller, Path(args[0]), "pane-trash-undo");
    auto* pane = controller.leftPane();
    const std::size_t items = pane->activeTab().items.size();

    // Until every job has ended and the pane shows `shown` items.
    auto timedUntil = [&](std::size_t shown, const std::function<void()>& action) {
        QElapsedTimer timer, guard;
        timer.start();
        guard.start();
        action();
        while (controller.jobs().anyRunning() || !controller.undoCenter().isIdle() || pane->isLoading() ||
               pane->activeTab().items.size() != shown) {
            if (guard.elapsed() > 300000) throw std::runtime_error("pane-trash-undo: the pane never settled");
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return double(timer.nsecsElapsed()) / 1e9;
    };
    pane->focusTable();
    controller.router().dispatch(QStringLiteral("selectAll:"));
    QApplication::processEvents();
    if (pane->selectedNames().size() != items) throw std::runtime_error("pane-trash-undo: not every row is selected");
    const double trashed = timedUntil(0, [&] { controller.performCommand(QStringLiteral("moveToTrash:"), {}); });
    const double undone = timedUntil(items, [&] { controller.undoCenter().undo(); });
    const double redone = timedUntil(0, [&] { controller.undoCenter().redo(); });
    // The folder is left as it was found.
    timedUntil(items, [&] { controller.undoCenter().undo(); });
    std::printf("items=%zu trash_s=%.3f undo_s=%.3f redo_s=%.3f\n", items, trashed, undone, redone);
    return 0;
}

Register paneTrashUndoCommand({"pane-trash-undo", "DIR", paneTrashUndo});

}  // namespace
}  // namespace varomel::bench
