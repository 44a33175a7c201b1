/*
 * Drives a two-pane file window and checks what it shows: the listing, keyboard focus, folder
 * navigation, selection, the filter field and hidden files. Each group is a coroutine that takes a
 * Context, acts through key events, commands or direct calls, and reads the panes back into check
 * or skip. The groups work on the same panes and do not set them up themselves: the counts of six
 * in the selection and filter groups need the left pane to show its fixture folder unfiltered with
 * hidden files off. Waits let the event loop run between an action and its check.
 */
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/pane/FileTableView.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include <algorithm>
#include <set>

namespace varomel::app::SelfTest {

namespace {

// Whether the pane's folder has this last component.
bool showsFolderNamed(PaneViewController* pane, const std::string& name) {
    // Only the last component is compared, so this suits a folder whose name is unique in the
    // fixture; a null pane counts as not showing it.
    return pane && pane->directory().filename().native() == name;
}

// Row numbers include the “..” row at 0, which is why the Home and Select All checks use this and
// not the item list. A set makes the order of selection irrelevant.
std::set<int> selectedRows(PaneViewController* pane) {
    std::set<int> rows;
    for (const auto& index : pane->tableView()->selectionModel()->selectedRows()) rows.insert(index.row());
    return rows;
}

// Goes through the pane's items instead of the table's rows, so a result can be compared by name
// wherever the sorting puts the item.
std::set<std::string> selectedNames(PaneViewController* pane) {
    std::set<std::string> names;
    for (const auto& item : pane->selectedItems()) names.insert(item.name);
    return names;
}

// A check of a command's state; skipped while the window has no such command.
void commandCheck(const CommandRouter& router, QLatin1String command, bool enabled, const std::string& name) {
    // The state is optional: empty means there is no such command, which is reported as skipped
    // and not as a failed check. The name is built from pointer and length because a QLatin1String
    // need not end in a null.
    auto state = commandEnabled(router, QString(command));
    if (!state) skip(name + " (the window has no " + std::string(command.data(), static_cast<size_t>(command.size())) + " command yet)");
    else check(*state == enabled, name);
}

bool windowIsFront(QWidget* window) {
    return QGuiApplication::applicationState() == Qt::ApplicationActive && window->isActiveWindow();
}

}  // namespace

// The expected list puts Sub first and leaves the order of the five files to paneOrder, so the
// check does not fix one collation by hand. The comparison is of whole vectors: an extra, missing
// or misplaced name fails it.
Task<> listingChecks(Context context) {
    const auto shown = names(context.left);
    std::vector<std::string> expected{"Sub"};
    for (auto& name : paneOrder({"a.txt", "b.txt", "דוח שנתי.txt", "Report – סיכום.md", "noext"})) expected.push_back(name);
    check(shown == expected, "Folders first, natural name order, Hebrew and mixed-direction names listed (" +
                                 listText(shown) + ")");
    check(context.left->rowCount() > 0 && context.left->row(0).isParentLink, "“..” row shown at the top");
    check(!contains(shown, ".hidden"), "Hidden files hidden by default");
    // With nothing awaited here, this statement is what makes the function a coroutine that can
    // return a Task.
    co_return;
}

// Needs the left pane active at the start. Both the controller's idea of the active pane and Qt's
// focus widget are compared, since one could change without the other. The second Tab hands
// activity back to the left pane.
Task<> focusChecks(Context context) {
    auto* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    check(controller->activePane() == left && QApplication::focusWidget() == left->tableView(),
          "Left pane active with keyboard focus");
    check(left->header()->isActive() && !right->header()->isActive(), "Active pane header highlighted, inactive not");
    key(context.window, Qt::Key_Tab);
    co_await wait(0.1);
    check(controller->activePane() == right && QApplication::focusWidget() == right->tableView(),
          "Tab switches the active pane");
    check(right->header()->isActive() && !left->header()->isActive(), "Highlight follows the active pane");
    key(context.window, Qt::Key_Tab);
    co_await wait(0.1);
    check(controller->activePane() == left, "Tab switches back");
}

// Walks from the left folder into Sub, up again, then Back to Sub and Forward to the left folder,
// so the pane ends where it began. Keys and activePane() calls act on the active pane while the
// checks read left, so left has to be the active one.
Task<> navigationChecks(Context context) {
    const CommandRouter& router = context.controller->router();
    auto* controller = context.controller;
    PaneViewController* left = context.left;
    const Path leftFolder = context.leftFolder;
    QWidget* window = context.window;

    left->select({"Sub"});
    key(window, Qt::Key_Return);
    check(co_await waitUntil(5, [&] { return showsFolderNamed(left, "Sub"); }), "Return opens the selected folder");
    // The folder changes before its contents are sure to be there, so the names are read only once
    // loading has ended. The result is not tested: on a timeout the next check fails by itself.
    co_await waitUntil(5, [&] { return left->activeTab().hasLoaded && !left->isLoading(); });
    check(names(left) == std::vector<std::string>{"inner.txt"}, "Sub folder contents shown");

    // A desktop may refuse to raise a window, and the Ctrl+Up event is tried only when it is in
    // front. Otherwise the key check is skipped and the command is run directly, so that the rest
    // of the group still starts from the enclosing folder.
    const bool front = co_await waitUntil(5, [&] { return windowIsFront(window); });
    if (front) {
        key(window, Qt::Key_Up, Qt::ControlModifier);
        check(co_await waitUntil(5, [&] { return paneShows(left, leftFolder); }),
              "Ctrl+Up goes to the enclosing folder");
    } else {
        skip("Ctrl+Up key event: the desktop did not bring the self-test window to the front");
        controller->performCommand(Commands::goToParent, {});
        check(co_await waitUntil(5, [&] { return paneShows(left, leftFolder); }),
              "Enclosing Folder goes to the enclosing folder");
    }
    // The selection of the folder just left is read after loading, because a row can be selected
    // only once the listing holds it.
    co_await waitUntil(5, [&] { return !left->isLoading(); });
    check(selectedNames(left) == std::set<std::string>{"Sub"}, "The folder we came from is selected after going up");

    check(commandEnabled(router, Commands::goBack).value_or(false), "Back enabled after navigating");
    controller->activePane()->goBack();
    check(co_await waitUntil(5, [&] { return showsFolderNamed(left, "Sub"); }), "Back returns to the previous folder");
    check(commandEnabled(router, Commands::goForward).value_or(false), "Forward enabled after Back");
    controller->activePane()->goForward();
    check(co_await waitUntil(5, [&] { return paneShows(left, leftFolder); }), "Forward works");
    // Lets the reload finish, so that it does not disturb the selection of whatever runs next.
    co_await waitUntil(5, [&] { return !left->isLoading(); });
}

Task<> selectionChecks(Context context) {
    const CommandRouter& router = context.controller->router();
    PaneViewController* left = context.left;
    FileTableView* table = left->tableView();
    QWidget* window = context.window;

    // Typing goes to the list itself, as the keyboard would reach it.
    QTest::keyClick(table, Qt::Key_N);
    // “noext” is the only listed name that begins with n, so a single key is enough to identify
    // it.
    check(co_await waitUntil(2, [&] { return left->focusedItem() && left->focusedItem()->name == "noext"; }),
          "Type-to-select selects a matching filename");

    key(window, Qt::Key_Home);
    // Home lands on row 0, the “..” row, which counts as a row here though it is not a selectable
    // item for commands.
    check(selectedRows(left) == std::set<int>{0}, "Home selects the first row");
    key(window, Qt::Key_End);
    check(selectedRows(left) == std::set<int>{left->rowCount() - 1}, "End selects the last row");
    key(window, Qt::Key_Home, Qt::ShiftModifier);
    // End left the anchor on the last row, so Shift-Home must cover everything up to row 0: six
    // items and the “..” row make seven.
    check(static_cast<int>(selectedRows(left).size()) == left->rowCount(),
          "Shift-Home extends the selection to the first row");

    left->select({"a.txt", "b.txt"});
    check(left->selectedItems().size() == 2, "Multiple selection");

    const auto statusViews = descendants<PaneStatusView>(left);
    // Without a status view the text stays empty, and the check below fails instead of reading a
    // missing label.
    const std::string status = statusViews.empty() ? std::string() : statusViews.front()->selectionLabel()->text().toStdString();
    // The size is filled in as empty and only the start of the label is compared, so “2 of 6
    // selected, ” has to match while the size after it may be anything. Both texts pass through
    // withoutIsolates, so direction marks do not decide the result.
    const std::string expected = withoutIsolates(L("%lld of %lld selected, %@", 2, 6, ""));
    check(withoutIsolates(status).rfind(expected, 0) == 0, "Status bar shows the selected count (" + status + ")");

    table->selectAll();
    // Six items with row 0 left out shows that “..” is neither an item nor part of the selected
    // rows.
    check(left->selectedItems().size() == 6 && !selectedRows(left).count(0), "Select All excludes the “..” row");

    left->select({"a.txt"});
    commandCheck(router, Commands::copyToOtherPane, true, "Copy enabled with a selection");
    commandCheck(router, Commands::renameItem, true, "Rename enabled with one item");
    left->select({"a.txt", "b.txt"});
    commandCheck(router, Commands::renameItem, false, "Rename disabled with several items");
    // Copy and Trash have to go from available to unavailable with the selection alone, since
    // nothing else changes before they are asked.
    left->deselectAll();
    commandCheck(router, Commands::copyToOtherPane, false, "Copy disabled without a selection");
    commandCheck(router, Commands::moveToTrash, false, "Trash disabled without a selection");
}

Task<> filterChecks(Context context) {
    const CommandRouter& router = context.controller->router();
    PaneViewController* left = context.left;
    // A selection is made first, so that Copy and Trash would be available if the filter field did
    // not hold the focus; without it the check below would prove nothing for them.
    left->select({"a.txt"});
    left->focusFilter();
    co_await wait(0.1);

    check(router.isEditingText(), "Filter field takes keyboard focus");
    // One enabled command is enough to fail the check. A command the window does not have counts
    // as disabled here.
    bool anyEnabled = false;
    for (QLatin1String command : {Commands::copyToOtherPane, Commands::moveToTrash, Commands::goToParent, Commands::switchPane})
        anyEnabled = anyEnabled || commandEnabled(router, QString(command)).value_or(false);
    check(!anyEnabled, "File commands disabled while typing in a text field");
    check(commandEnabled(router, Commands::refresh).value_or(false), "Refresh stays available while typing");

    // The copy command tells when file commands are back; until the window has it, switching
    // panes does.
    const QString probe =
        commandEnabled(router, Commands::copyToOtherPane) ? Commands::copyToOtherPane : Commands::switchPane;
    left->focusTable();
    check(co_await waitUntil(2, [&] {
              return !router.isEditingText() && commandEnabled(router, probe).value_or(false);
          }),
          "File commands re-enabled when the list has focus");

    QLineEdit* field = left->header()->filterField();
    field->setText(QStringLiteral("סיכום"));
    // The names are read right after the text is set, with no wait, so the list has to follow the
    // field at once.
    check(names(left) == std::vector<std::string>{"Report – סיכום.md"}, "Filter matches Hebrew text");
    field->setText(QStringLiteral("*.txt"));
    const auto shown = names(left);
    // The pattern must cover the whole name: “noext” and the .md file drop out, and so does the
    // folder Sub.
    check(shown == paneOrder({"a.txt", "b.txt", "דוח שנתי.txt"}), "Filter supports wildcards (" + listText(shown) + ")");

    key(context.window, Qt::Key_Escape);
    co_await wait(0.1);
    // All six items have to be back, which also leaves the list unfiltered for later groups.
    check(names(left).size() == 6, "Escape clears the filter");
}

Task<> hiddenFileChecks(Context context) {
    PaneViewController* left = context.left;
    // The setting is changed, not the pane, so this also checks that the pane follows its
    // settings. It is turned off again because other groups count on hidden files being left out.
    context.settings->setShowHiddenFiles(true);
    check(co_await waitUntil(5, [&] { return contains(names(left), ".hidden"); }), "Show Hidden Files reveals dot-files");
    context.settings->setShowHiddenFiles(false);
    check(co_await waitUntil(5, [&] { return !contains(names(left), ".hidden"); }), "Hiding them again");
}

}  // namespace varomel::app::SelfTest
