#include "app/pane/FileTableView.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainToolbar.h"
#include "app/window/MainWindowController.h"

#include <QAction>
#include <QHeaderView>

#include <algorithm>

namespace varomel::app::SelfTest {

namespace {

// Whether a toolbar button is on by the window's rule for its command, asked afresh; a button
// without a command is always on.
bool enabledNow(MainWindowController* controller, QAction* action) {
    const QString command = action->property("command").toString();
    return command.isEmpty() || !controller->handlesCommand(command) || controller->validateCommand(command, {}).enabled;
}

int rowHeight(PaneViewController* pane) { return pane->tableView()->verticalHeader()->defaultSectionSize(); }


}  // namespace

Task<> windowDesignChecks(Context context) {
    auto* controller = context.controller;
    PaneViewController* left = context.left;
    MainToolbar* toolbar = controller->toolbar();
    if (!context.window || !toolbar) {
        fail("Window has a toolbar");
        co_return;
    }
    const Path folder = context.leftFolder;
    const Path sub = folder / "Sub";

    controller->activate(left, true);
    left->navigate(sub);
    co_await waitUntil(5, [&] { return paneShows(left, sub); });
    {
        QStringList titles = left->header()->pathTitles();
        if (titles.size() > 2) titles = titles.mid(titles.size() - 2);
        check(titles == QStringList{QStringLiteral("Left"), QStringLiteral("Sub")},
              "The path bar shows the folder’s enclosing folders");
    }

    if (left->header()->onNavigate) left->header()->onNavigate(folder);
    check(co_await waitUntil(5, [&] { return paneShows(left, folder); }), "Clicking a path bar segment opens that folder");

    {
        const auto& shown = toolbar->shownItemIdentifiers();
        bool all = true;
        for (const char* id : {"copy", "move", "newFolder", "trash", "breakdown", "find", "navigation"})
            if (std::find(shown.begin(), shown.end(), id) == shown.end()) {
                all = false;
                break;
            }
        check(all, "Toolbar has Back/Forward, Copy, Move, New Folder, Trash, Breakdown and Find");
    }

    co_await waitUntil(5, [&] { return left->activeTab().hasLoaded && !left->isLoading(); });
    left->select({});
    QAction* copy = toolbar->actionFor("copy");
    QAction* newFolder = toolbar->actionFor("newFolder");
    if (copy && newFolder) {
        const bool withoutSelection = enabledNow(controller, copy);
        left->select({"a.txt"});
        check(!withoutSelection && enabledNow(controller, copy) && enabledNow(controller, newFolder),
              "Toolbar Copy is enabled only with a selection, like its menu item");
    }

    if (QAction* back = toolbar->actionFor("back"))
        check(enabledNow(controller, back) == !left->activeTab().back.empty(), "Toolbar Back follows the pane’s history");

    const bool comfortable = context.settings->comfortableRows();
    // A font taller than the rows makes them as tall as its lines and a pixel above and below.
    const int textRow = left->tableView()->fontMetrics().height() + 2;
    context.settings->setComfortableRows(true);
    check(rowHeight(left) == std::max(22, textRow), "Taller Rows makes the file list rows 22 pixels high, or a line of text");
    context.settings->setComfortableRows(false);
    check(rowHeight(left) == std::max(18, textRow), "Rows return to 18 pixels, or a line of text");
    context.settings->setComfortableRows(comfortable);
}

}  // namespace varomel::app::SelfTest
