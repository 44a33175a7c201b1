/*
 * Checks the folder breakdown, a list of a folder's items by size that opens in the pane opposite
 * the active one. `breakdownChecks` opens it by command from the left pane, compares it with a
 * separate measurement, moves down and up in it by keyboard, and closes it with Esc and by
 * navigating. `breakdownFollowChecks` then moves the left cursor and watches the folder shown on
 * the right. Measuring runs on after the command returns, so checks on contents wait for a
 * complete report, while checks on the folder shown often don't.
 */
#include "app/commands/Commands.h"
#include "app/pane/BreakdownTable.h"
#include "app/pane/FileTableView.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "core/tools/FolderSize.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <set>

namespace varomel::app::SelfTest {

namespace {

// Whether the pane's breakdown is on exactly this folder (path texts compared as they are).
bool breakdownShows(PaneViewController* pane, const Path& folder) {
    const auto& shown = pane->breakdownView()->folder();
    return shown && shown->native() == folder.native();
}

bool breakdownComplete(PaneViewController* pane) {
    const auto& report = pane->breakdownView()->report();
    return report && report->isComplete;
}

// Names in the order the breakdown lists them, so comparing the whole list also checks the order
// and that nothing else is there.
std::vector<std::string> breakdownNames(PaneViewController* pane) {
    std::vector<std::string> names;
    for (const auto& entry : pane->breakdownView()->rows()) names.push_back(entry.name);
    return names;
}

CommandState validated(MainWindowController* controller, QLatin1String command) {
    return controller->validateCommand(QString(command), {});
}

void perform(MainWindowController* controller, QLatin1String command) {
    controller->performCommand(QString(command), {});
}

// Puts the list's cursor on the ".." row.
void cursorToParentRow(PaneViewController* pane) { pane->tableView()->selectRows({0}); }

}  // namespace

Task<> breakdownChecks(Context context) {
    auto* controller = context.controller;
    QWidget* window = context.window;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    const Path folder = context.leftFolder;
    const Path sub = folder / "Sub";
    const std::string ctrlUp = KeyTable::linuxKey("⌘↑");

    context.settings->setBreakdownFollowsCursor(true);
    left->navigate(folder);
    co_await waitUntil(5, [&] { return paneShows(left, folder) && left->activeTab().hasLoaded; });
    controller->activate(left, true);
    left->select({"Sub"});
    check(validated(controller, Commands::showFolderBreakdown).enabled, "Folder Breakdown command enabled on a folder");

    perform(controller, Commands::showFolderBreakdown);
    // Read without a wait: the breakdown must be open on the right folder by the time the command
    // returns. Only its contents get up to 5 s.
    check(right->showsBreakdown() && breakdownShows(right, sub),
          "Folder Breakdown shows the folder under the cursor in the other pane");
    const bool listed = co_await waitUntil(5, [&] { return breakdownComplete(right); });
    check(listed && breakdownNames(right) == std::vector<std::string>{"inner.txt"}, "Breakdown lists the folder’s contents");
    check(QApplication::focusWidget() == left->tableView(), "Focus stays in the active pane");

    left->select({});
    cursorToParentRow(left);
    perform(controller, Commands::showFolderBreakdown);
    check(breakdownShows(right, folder), "On “..” the breakdown maps the current folder");
    co_await waitUntil(5, [&] { return breakdownComplete(right); });

    {
        // Measures the same folder a second time, apart from the view. Comparing the two totals,
        // rather than a fixed number, keeps the check independent of the files earlier steps left
        // here. A failed measurement fails the check.
        OperationContext measuring;
        const auto measured = FolderSize::compute(folder, measuring);
        const auto shown = breakdownNames(right);
        const std::set<std::string> names(shown.begin(), shown.end());
        const auto& report = right->breakdownView()->report();
        check(names.count("Sub") && names.count(".hidden") && report && measured && report->totalBytes() == measured->bytes,
              "Breakdown includes hidden items and adds up to the folder size");
        std::vector<std::int64_t> sizes;
        for (const auto& entry : right->breakdownView()->rows()) sizes.push_back(entry.size.bytes);
        // Equal neighbours are allowed: sizes 19, 17, 17 pass, while 17, 19 fail.
        check(std::is_sorted(sizes.begin(), sizes.end(), std::greater<>()), "Breakdown is sorted largest first");
    }
    check(validated(controller, Commands::showFolderBreakdown).title.value_or(QString()).toStdString() == L("Hide Folder Breakdown"),
          "Command offers to hide the breakdown it is showing");

    controller->activate(right, true);
    BreakdownTableView* table = right->breakdownView()->tableView();
    check(QApplication::focusWidget() == table, "Switching panes focuses the breakdown");
    check(!validated(controller, Commands::copyToOtherPane).enabled && !validated(controller, Commands::moveToTrash).enabled,
          "File commands are off while the breakdown has focus");

    // A measurement that starts again (the folder watcher reporting the test's own writes late,
    // on a machine busy with other work) lays the rows out anew and takes the selection with
    // them: the row is chosen again once it has settled, a few times at most.
    bool opened = false;
    // Each try looks Sub up by name again, as its row depends on the sizes. The loop ends at the
    // first success, so Return isn't sent once more inside Sub.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        co_await waitUntil(5, [&] { return breakdownComplete(right); });
        const auto& rows = right->breakdownView()->rows();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].name != "Sub") continue;
            // Through the selection model: QTableView::selectRow finds no column under right to
            // left while the columns leave part of the viewport empty.
            table->selectionModel()->setCurrentIndex(table->model()->index(static_cast<int>(r), 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            break;
        }
        key(window, Qt::Key_Return);
        opened = breakdownShows(right, sub);
    }
    check(opened, "Return breaks down the selected subfolder");

    bringToFront(window);
    // The key press is tried only in a front window. Otherwise the check is reported as skipped
    // and the command goes up instead, so the steps below follow a move up either way.
    if (co_await waitUntil(3, [&] { return isFrontWindow(window); })) {
        key(window, Qt::Key_Up, Qt::ControlModifier);
        check(co_await waitUntil(2, [&] { return breakdownShows(right, folder); }),
              ctrlUp + " in the breakdown goes to the enclosing folder");
        check(co_await waitUntil(5,
                                 [&] {
                                     // Rows and selection are read anew on each poll and may not
                                     // match yet while the rows are being laid out, so an index
                                     // such as 3 with 3 rows counts as not ready instead of
                                     // reading past the end.
                                     const auto selected = right->breakdownView()->selectedRows();
                                     const auto& shown = right->breakdownView()->rows();
                                     return !selected.empty() && selected.front() >= 0 &&
                                            static_cast<std::size_t>(selected.front()) < shown.size() &&
                                            shown[static_cast<std::size_t>(selected.front())].name == "Sub";
                                 }),
              "Going up selects the folder you came from");
    } else {
        skip(ctrlUp + " in the breakdown (the window system did not give the window the focus)");
        perform(controller, Commands::goToParent);
    }
    co_await waitUntil(5, [&] { return breakdownComplete(right); });

    {
        // Column 0 starts at the left edge, or at the right edge when mirrored, and one pixel of
        // overhang is accepted. `right0` is one past the column's last pixel, while
        // `visible.right()` is the last pixel itself: in a viewport 400 wide that is 399, so
        // `right0` may be at most 401. Left to right, `left0` may be -1 but not -30, which would
        // mean the column is scrolled out.
        const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
        const int left0 = table->columnViewportPosition(0);
        const int right0 = left0 + table->columnWidth(0);
        const QRect visible = table->viewport()->rect();
        check(rtl ? right0 <= visible.right() + 1 + 1 : visible.left() - 1 <= left0,
              "The breakdown’s Name column is in view (the right end when mirrored)");
    }

    QPointer<QWidget> shot = window;
    for (const char* name : {"light", "dark"}) {
        if (shot) shot->setPalette(std::string(name) == "dark" ? darkPalette() : QPalette());
        co_await wait(0.3);
        if (shot) snapshot(shot, outputFolder() / (std::string("snapshot-breakdown-") + name + ".png"));
    }
    if (shot) shot->setPalette(QPalette());

    key(window, Qt::Key_Escape);
    check(!right->showsBreakdown() && QApplication::focusWidget() == right->tableView(), "Esc returns to the file list");

    controller->activate(left, true);
    perform(controller, Commands::showFolderBreakdown);
    // Remembered because the closing check would otherwise also pass if the command had never
    // opened the breakdown. Navigating to the folder already shown is enough to close it.
    const bool wasShown = right->showsBreakdown();
    right->navigate(right->directory());
    check(wasShown && !right->showsBreakdown(), "Navigating the pane closes its breakdown");
    controller->activate(left, true);
}

Task<> breakdownFollowChecks(Context context) {
    auto* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    const Path folder = context.leftFolder;
    const Path sub = folder / "Sub";

    context.settings->setBreakdownFollowsCursor(true);
    controller->activate(left, true);
    left->select({"Sub"});
    perform(controller, Commands::showFolderBreakdown);
    check(breakdownShows(right, sub), "Breakdown opened on Sub");

    // From here the expected folder alternates: Sub, the current folder, Sub, the current folder.
    // Each wait therefore needs a real change and can't pass on what the step before left showing.
    cursorToParentRow(left);
    check(co_await waitUntil(2, [&] { return breakdownShows(right, folder); }),
          "Breakdown follows the cursor to “..” (current folder)");
    left->select({"Sub"});
    check(co_await waitUntil(2, [&] { return breakdownShows(right, sub); }), "Breakdown follows the cursor to a folder");
    left->select({"a.txt"});
    check(co_await waitUntil(2, [&] { return breakdownShows(right, folder); }),
          "On a file the breakdown shows the current folder");

    context.settings->setBreakdownFollowsCursor(false);
    left->select({"Sub"});
    // There is no event to wait for when nothing should happen, so a fixed time is given in which
    // a wrong change would show.
    co_await wait(0.6);
    check(breakdownShows(right, folder), "With following off the breakdown keeps its folder");
    // The cursor has been on Sub since before this line, so the setting change alone must bring
    // the breakdown there.
    context.settings->setBreakdownFollowsCursor(true);
    check(co_await waitUntil(2, [&] { return breakdownShows(right, sub); }),
          "Turning following on catches up with the cursor");

    const CommandState follow = validated(controller, Commands::toggleBreakdownFollowsCursor);
    check(follow.enabled && follow.checked == true, "Commands › Breakdown Follows Cursor is checked");

    controller->activate(right, true);
    co_await waitUntil(5, [&] { return breakdownComplete(right); });
    // Goes from Sub to the current folder while the left cursor still rests on Sub. Following is
    // on, so the pause gives it the chance to pull the breakdown back, which it must not do.
    right->breakdownView()->goUp();
    co_await wait(0.6);
    check(breakdownShows(right, folder), "Going up inside the breakdown isn’t undone while the cursor rests");

    // Closes the breakdown and makes the left pane active again for the next group; following
    // stays switched on.
    right->closeBreakdown();
    controller->activate(left, true);
}

}  // namespace varomel::app::SelfTest
