/*
 * Checks the window's sidebar: its menu shortcut, hiding and showing it, the places it lists, and
 * the three ways of opening a folder from it. Each opening step starts from the folders and the
 * active pane that the one before left, so they cannot be reordered freely. At the end the groups
 * of the sidebarTail stage run with the same context.
 */
#include "app/commands/Commands.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"
#include "app/sidebar/SidebarModel.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QSplitter>

#include <algorithm>

namespace varomel::app::SelfTest {

Task<> sidebarChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    const Path leftFolder = context.leftFolder;
    const Path rightFolder = context.rightFolder;

    QSplitter* layout = controller->layoutSplitView();
    // Everything below uses these parts without testing them again. If one is absent, a single
    // failure is recorded and the group ends, the sidebarTail groups included.
    if (!layout || layout->count() < 2 || !controller->sidebarColumn() || !controller->sidebar()) {
        fail("Sidebar exists");
        co_return;
    }

    // The expected keys come from the same table notation, turned into Linux keys. Parsing them as
    // portable text keeps the comparison independent of the interface language.
    const std::string showSidebarKey = KeyTable::linuxKey("⌃⌘S");
    QAction* showSidebar = menuItem(controller->window(), Commands::toggleSidebar);
    check(showSidebar && showSidebar->shortcut() == QKeySequence(QString::fromStdString(showSidebarKey),
                                                                 QKeySequence::PortableText),
          "View › Show Sidebar is " + showSidebarKey);

    left->navigate(leftFolder);
    right->navigate(rightFolder);
    co_await waitUntil(5, [&] { return paneShows(left, leftFolder) && paneShows(right, rightFolder); });
    // Compared with the starting state, so the check works whether the sidebar was open or
    // collapsed. The second toggle puts that state back.
    const bool wasCollapsed = controller->isSidebarCollapsed();
    controller->performCommand(Commands::toggleSidebar, {});
    co_await waitUntil(5, [&] { return controller->isSidebarCollapsed() != wasCollapsed; });
    check(controller->isSidebarCollapsed() != wasCollapsed, "Toggle Sidebar hides or shows the sidebar");
    check(paneShows(left, leftFolder) && paneShows(right, rightFolder), "Toggling the sidebar keeps both panes’ folders");
    controller->performCommand(Commands::toggleSidebar, {});
    co_await waitUntil(5, [&] { return controller->isSidebarCollapsed() == wasCollapsed; });

    // A reference into the model, used only before the next co_await, while the event loop cannot
    // run and change the groups.
    const auto& sidebarGroups = controller->sidebar()->model()->groups();
    std::vector<std::string> locations;
    for (const auto& group : sidebarGroups) {
        // Titles are compared in their localised form, so this works in any interface language.
        if (group.title != L("Locations")) continue;
        for (const auto& item : group.items) locations.push_back(item->url.native());
        break;
    }
    auto listed = [&](const char* path) { return std::find(locations.begin(), locations.end(), path) != locations.end(); };
    check(!sidebarGroups.empty() && sidebarGroups.front().title == L("Locations") && listed("/") &&
              listed("/usr/share/applications"),
          "Sidebar lists the root folder and standard folders under Locations");

    // The left pane shows leftFolder at this point, so arriving at rightFolder proves that the
    // click took effect.
    controller->activate(left, true);
    controller->sidebarOpen(rightFolder, SidebarOpenMode::activePane);
    check(co_await waitUntil(5, [&] { return paneShows(left, rightFolder); }), "Sidebar opens a location in the active pane");

    // The left pane is active, so the other one is the right, which still shows rightFolder.
    controller->sidebarOpen(leftFolder, SidebarOpenMode::otherPane);
    const bool inOther = co_await waitUntil(5, [&] { return paneShows(right, leftFolder); });
    check(inOther && controller->activePane() == right,
          "Alt- or Shift-click opens it in the other pane and makes that pane active");

    // The right pane is active now and shows leftFolder. The tab count tells a new tab from a
    // change of folder in the current one.
    const std::size_t tabCount = right->tabs().size();
    controller->sidebarOpen(rightFolder, SidebarOpenMode::newTab);
    const bool inNewTab = co_await waitUntil(5, [&] { return paneShows(right, rightFolder); });
    check(inNewTab && right->tabs().size() == tabCount + 1, "Ctrl-click opens it in a new tab");
    // Closes the tab just opened and makes the left pane active again for the groups that follow.
    right->tabs().close(right->tabs().activeIndex());
    controller->activate(left, true);

    co_await runGroups(Stage::sidebarTail, context);
}

}  // namespace varomel::app::SelfTest
