/*
 * Checks the function key bar, and the viewer and Keyboard Shortcuts window reached through its
 * keys. The left pane is first brought to a folder holding a known file, since the enabled states
 * and the F3 click depend on that file being selected. After that come F1, the shortcut search,
 * and hiding and showing the bar. Focus moves between windows on the way, so the main window is
 * brought to the front again before the steps that need it.
 */
#include "app/commands/Commands.h"
#include "app/commands/ShortcutGuide.h"
#include "app/pane/FileTableView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/shell/HelpWindow.h"
#include "app/window/FunctionKeyBar.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

namespace varomel::app::SelfTest {

namespace {

// Used both as the name in the file list and as the title by which the viewer's window is found.
const std::string viewedFile = "created-elsewhere.txt";

// Gives null for a label without a cell, which the callers treat as a failed check or as nothing
// to click.
FunctionKeyButton* cell(FunctionKeyBar* bar, const char* label) {
    for (auto* button : bar->buttons())
        if (button->key().key == QLatin1String(label)) return button;
    return nullptr;
}

// The Keyboard Shortcuts window once the application has shown it.
ShortcutsView* shortcutsWindow() {
    // Searched anew on each call, so a window that has been closed and destroyed leaves no stale
    // pointer behind.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<ShortcutsView*>(widget)) return view;
    return nullptr;
}

// The rows the Keyboard Shortcuts window lists for its search.
long long shownShortcuts() {
    // Applies the guide's filter to the window's current query and adds up the sections: two
    // sections with 3 and 4 shortcuts give 7. Without a window the count is 0.
    long long count = 0;
    ShortcutsView* help = shortcutsWindow();
    if (!help) return 0;
    for (const auto& section : ShortcutGuide::filtered(help->model()->query().toStdString()))
        count += static_cast<long long>(section.shortcuts.size());
    return count;
}

// The file the viewer opens, written from outside the application when an earlier check has not
// left it in the folder.
void writeFromOutside(const Path& file) {
    // O_EXCL makes the call fail when the file exists, so one left by an earlier check keeps its
    // contents. A failure returns quietly, and the caller finds out from the file list.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = "written by another program\n";
    // The checks need the file to exist and don't compare its text, so a short write doesn't
    // matter.
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace

Task<> functionKeyChecks(Context context) {
    auto* controller = context.controller;
    QWidget* window = context.window;
    PaneViewController* left = context.left;
    FunctionKeyBar* bar = controller->functionKeyBar();

    if (!paneShows(left, context.leftFolder)) left->navigate(context.leftFolder);
    // The names are read next, so the listing has to be loaded and not merely under way.
    co_await waitUntil(5, [&] { return paneShows(left, context.leftFolder) && left->activeTab().hasLoaded; });
    if (!contains(names(left), viewedFile)) {
        writeFromOutside(context.leftFolder / viewedFile);
        left->reload(true);
        co_await waitUntil(5, [&] { return contains(names(left), viewedFile); });
    }

    context.settings->setShowFunctionKeyBar(true);
    std::vector<std::string> labels;
    for (auto* button : bar->buttons()) labels.push_back(button->key().key.toStdString());
    // The order counts as well as the labels; F2 and F9 have no cell.
    check(!bar->isHidden() && labels == std::vector<std::string>{"F1", "F3", "F4", "F5", "F6", "F7", "F8", "F10"},
          "Function key bar shows F1 F3 F4 F5 F6 F7 F8 F10");

    controller->activate(left, true);
    left->select({});
    // Asks for the enabled states directly, so the check doesn't depend on when the bar would
    // otherwise react to the new selection.
    controller->validateFunctionKeyBar();
    {
        bool ok = true;
        // F5 and F3 act on selected files and must be off, while F7 and F1 work without a
        // selection. A missing cell fails like a wrong state.
        for (const auto& [label, enabled] : {std::pair{"F5", false}, {"F3", false}, {"F7", true}, {"F1", true}}) {
            FunctionKeyButton* button = cell(bar, label);
            if (!button || button->isEnabled() != enabled) {
                ok = false;
                break;
            }
        }
        check(ok, "Bar cells disabled without a selection (F7, F1 stay enabled)");
    }

    left->select({viewedFile});
    controller->validateFunctionKeyBar();
    {
        FunctionKeyButton* f5 = cell(bar, "F5");
        FunctionKeyButton* f3 = cell(bar, "F3");
        check(f5 && f5->isEnabled() && f3 && f3->isEnabled(), "Bar cells enabled with a selected file");
    }

    bringToFront(window);
    // The window system may refuse the focus, which says nothing about the bar, so this case is
    // skipped and not failed.
    if (co_await waitUntil(3, [&] { return isFrontWindow(window); })) {
        if (FunctionKeyButton* f3 = cell(bar, "F3")) f3->click();
        check(co_await waitUntil(3, [&] { return windowTitled(viewedFile, true) != nullptr; }),
              "Clicking F3 in the bar opens the viewer");
    } else {
        skip("Clicking F3 in the bar opens the viewer (the window system did not give the window the focus)");
    }

    // The viewer took the focus when it opened; it has to go before the main window can be asked
    // which of its widgets has it.
    if (QWidget* viewer = windowTitled(viewedFile, false)) viewer->close();
    bringToFront(window);
    co_await waitUntil(2, [&] { return isFrontWindow(window); });
    check(QApplication::focusWidget() == left->tableView(), "Clicking the bar keeps focus in the file list");

    // Sent as a key press and not as a command, so that the binding of the key is checked too.
    key(window, Qt::Key_F1);
    check(co_await waitUntil(5, [] { return shortcutsWindow() && shortcutsWindow()->isVisible(); }),
          "F1 opens Keyboard Shortcuts");

    // The window may be destroyed during the waits below, so the pointer is tested again before it
    // is used for a snapshot or for closing.
    if (QPointer<ShortcutsView> help = shortcutsWindow()) {
        ShortcutsModel& model = *help->model();
        for (const char* name : {"light", "dark"}) {
            help->setPalette(std::string(name) == "dark" ? darkPalette() : QPalette());
            co_await wait(0.3);
            if (help) snapshot(help, outputFolder() / (std::string("snapshot-shortcuts-") + name + ".png"));
        }
        // A search left in the window could hide the rows, so an empty result clears the query
        // until the longer list is there to compare with.
        co_await waitUntil(5, [&] {
            if (shownShortcuts() == 0) model.setQuery(QString());
            return shownShortcuts() > 10;
        });
        const long long before = shownShortcuts();
        // The full title is expected to match exactly two rows. 2 of 80 would pass; 2 of 2 would
        // not, since nothing was narrowed.
        model.setQuery(QString::fromStdString(L("Move to Trash (with confirmation)")));
        co_await waitUntil(5, [&] { return shownShortcuts() == 2; });
        const long long after = shownShortcuts();
        check(after == 2 && before > 2, "Searching the shortcuts narrows the list (" + std::to_string(after) + " of " +
                                            std::to_string(before) + ")");
        if (help) snapshot(help, outputFolder() / "snapshot-shortcuts-search.png");
        // The query and the palette are put back, so the search and the dark colors don't stay
        // behind.
        model.setQuery(QString());
        if (help) {
            help->setPalette(QPalette());
            help->close();
        }
    }

    bringToFront(window);
    // Measured while the bar is still visible. After the toggle the layout needs a moment before
    // the pane's height shows the space gained.
    const int height = left->height();
    controller->performCommand(Commands::toggleFunctionKeyBar, {});
    co_await wait(0.2);
    check(bar->isHidden() && left->height() > height, "Hiding the bar gives the panes its space");
    controller->performCommand(Commands::toggleFunctionKeyBar, {});
    co_await wait(0.2);
    check(!bar->isHidden(), "View menu shows the bar again");

    controller->activate(left, true);
}

}  // namespace varomel::app::SelfTest
