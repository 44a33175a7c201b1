/*
 * Drives a self-test run from writing the fixture to the last snapshots. `body` pins the settings,
 * shows the window and loads both panes, then awaits the checks strictly one after another,
 * because they share the panes, the settings and the files earlier ones leave behind. Fixed steps
 * are named in `body`; the others sit in the table of `groups`, from which `runGroups` takes the
 * rows of one stage. Both kinds go through `step`, which throws once a pane has left the run's
 * home.
 */
#include "app/access/FolderAccess.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestHolding.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

namespace {

bool always() { return true; }

// A question asked past the prepared answers, as a faulty feature would ask it at start-up.
void askUnansweredQuestion(QWidget* window) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Keep the changes?"),
                                QStringLiteral("Keep the changes?"), QMessageBox::Yes | QMessageBox::No, window);
    // `open` returns at once and the function ends with the question still showing, so the box
    // lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Compares path texts after folding `.` and `..`; symbolic links are not followed. With root
// /tmp/run, the path /tmp/run/a is inside because a slash follows the 8 matching characters,
// /tmp/run2 is not although it starts with the same text, and /tmp/run/../x becomes /tmp/x and
// fails.
bool inside(const Path& path, const Path& root) {
    const auto p = path.lexically_normal().native();
    const auto r = root.lexically_normal().native();
    // Any text starts with an empty one, and `r.back()` below needs at least one character, so an
    // empty root contains nothing.
    if (r.empty()) return false;
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/'));
}

// No step may act outside the run's own home: where one left a pane, or any tab of it,
// elsewhere, the run stops there rather than go on in the user's folders.
void staysInside(const Context& context, const std::string& step) {
    for (PaneViewController* pane : {context.left, context.right}) {
        if (!pane) continue;
        for (const auto& tab : pane->tabs())
            if (!inside(tab->directory, context.home))
                throw std::runtime_error("after " + step + ", the " + (pane == context.left ? "left" : "right") +
                                         " pane was on " + DisplayText::displayPath(tab->directory.native()) +
                                         ", outside the run’s own home");
    }
}

// `name` and `context` are held by value in the coroutine, so they are still valid for the
// containment test after the checks have suspended and resumed.
Task<> step(std::string name, Task<> (*checks)(Context), Context context) {
    co_await checks(context);
    staysInside(context, name);
}

}  // namespace

// Built on the first call and shared from then on. Row order is running order within a stage; the
// order between rows of different stages has no effect, since `runGroups` picks by stage.
const std::vector<Group>& groups() {
    static const std::vector<Group> table{
        {"sandbox", Stage::afterListing, FolderAccess::isSandboxed, sandboxChecks},
        {"function keys", Stage::features, always, functionKeyChecks},
        {"breakdown", Stage::features, always, breakdownChecks},
        {"breakdown follow", Stage::features, always, breakdownFollowChecks},
        // The sidebar group comes last of its stage: it runs the tail at its end.
        {"sidebar", Stage::features, always, sidebarChecks},
        {"sidebar favorites", Stage::sidebarTail, always, sidebarFavoritesChecks},
        {"window design", Stage::sidebarTail, always, windowDesignChecks},
        {"sync", Stage::sidebarTail, always, syncChecks},
        // Reuses the folders the sync checks leave.
        {"presets", Stage::sidebarTail, always, presetChecks},
        {"new folder with selection", Stage::sidebarTail, always, newFolderWithSelectionChecks},
        {"localization", Stage::sidebarTail, always, localizationChecks},
        {"ask", Stage::sidebarTail, always, askChecks},
        {"duplicate in pane", Stage::sidebarTail, always, duplicateInPaneChecks},
        {"undo", Stage::sidebarTail, always, undoChecks},
        {"feedback", Stage::sidebarTail, always, feedbackChecks},
        {"ejected volume", Stage::sidebarTail, always, ejectedVolumeChecks},
        {"layout direction", Stage::closing, always, layoutDirectionChecks},
    };
    return table;
}

// Asks a row's condition only when its turn comes. Stage::afterListing, for instance, matches the
// sandbox row alone, so without a sandbox it runs nothing.
Task<> runGroups(Stage stage, Context context) {
    for (const auto& group : groups())
        if (group.stage == stage && group.runs()) co_await step("the " + std::string(group.name) + " checks", group.checks, context);
}

void makeFixture(const Path& fixture) {
    // Creates missing parents too, including the fixture folder itself; the single-level calls on
    // the next line need it, and Left/Sub needs Left.
    fs::create_directories(fixture / "Left");
    for (const char* folder : {"Right", "Slow", "Left/Sub"}) fs::create_directory(fixture / folder);
    // Covers right-to-left names, a name without an extension and a dot file. Each file holds its
    // own name, so mixed-up contents can be told apart.
    for (const char* name : {"a.txt", "b.txt", "דוח שנתי.txt", "Report – סיכום.md", "noext", ".hidden"})
        writeFile(fixture / "Left" / name, std::string("content of ") + name + "\n");
    writeFile(fixture / "Left/Sub/inner.txt", "inner\n");
    writeFile(fixture / "Slow/only-in-slow.txt", "slow\n");
}

Task<> body(Context context) {
    makeFixture(context.fixture);

    context.settings->setShowHiddenFiles(false);
    context.settings->setDirectoriesFirst(plantedFault() != Fault::foldersAfterFiles);
    context.settings->setTransferConflictPolicy(std::nullopt);
    context.settings->setMergeFolders(true);

    if (!context.controller || !context.window) throw std::runtime_error("no main window");
    if (!inside(FolderAccess::homeDirectory(), context.home))
        throw std::runtime_error("the home folder " + DisplayText::displayPath(FolderAccess::homeDirectory().native()) +
                                 " lies outside the run’s own home");
    const DisposerGuard disposer(context.controller);
    QWidget* window = context.window;
    window->setGeometry(80, 80, 1180, 720);
    window->show();
    window->raise();
    window->activateWindow();
    if (plantedFault() == Fault::unansweredDialog) askUnansweredQuestion(window);
    // The result isn't used: where the window system withholds activation, the run goes on after 5
    // s.
    co_await waitUntil(5, [&] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive && window->isActiveWindow();
    });

    context.left->tabs().start(std::vector<Path>{context.leftFolder}, 0);
    context.right->tabs().start(std::vector<Path>{context.rightFolder}, 0);
    context.controller->activate(context.left, true);
    const bool loaded = co_await waitUntil(5, [&] {
        return context.left->activeTab().hasLoaded && context.right->activeTab().hasLoaded;
    });
    check(loaded, "Both panes load their folders");
    // Loading doesn't go through `step`, so the containment test is called directly, before the
    // first checks touch the panes.
    staysInside(context, "loading");
    // A UI thread that never turns again, as a hang would leave it.
    if (plantedFault() == Fault::stalledUi)
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));

    co_await step("the listing checks", listingChecks, context);
    co_await runGroups(Stage::afterListing, context);
    co_await step("the focus checks", focusChecks, context);
    co_await step("the navigation checks", navigationChecks, context);
    co_await step("the selection checks", selectionChecks, context);
    co_await step("the filter checks", filterChecks, context);
    co_await step("the hidden file checks", hiddenFileChecks, context);
    co_await step("the copy checks", copyChecks, context);
    co_await step("the rename checks", renameChecks, context);
    co_await step("the loading checks", loadingChecks, context);
    co_await step("the favorite checks", favoriteChecks, context);
    co_await step("the size and archive checks", sizeAndArchiveChecks, context);
    co_await step("the external change checks", externalChangeChecks, context);
    // The sidebarTail stage isn't started here: the sidebar group, last of this stage, runs it.
    co_await runGroups(Stage::features, context);
    co_await step("the closing checks", closingChecks, context);
}

Task<> dividerChecks(Context context) {
    MainWindowController* controller = context.controller;
    QPointer<QWidget> window = context.window;
    controller->activate(context.left, true);
    const double before = controller->dividerRatio();
    if (window) window->setGeometry(80, 80, 800, 500);
    co_await wait(0.2);
    // The tolerance is absolute: a ratio of 0.50 before may be anything between 0.45 and 0.55
    // after the shrink.
    check(std::abs(controller->dividerRatio() - before) < 0.05, "Divider ratio kept when the window shrinks");
    if (window) window->setGeometry(80, 80, 1280, 760);
    co_await wait(0.2);
    check(context.left->width() >= 220 && context.right->width() >= 220, "Panes keep a usable width");
}

// The divider checks come first because they resize the window; the closing groups then start from
// the 1280 by 760 they leave it at.
Task<> closingChecks(Context context) {
    PaneViewController* left = context.left;
    const Path leftFolder = context.leftFolder;
    co_await dividerChecks(context);
    context.controller->activate(left, true);
    // Earlier groups may have left the pane elsewhere. The wait also covers loading, since the
    // selection below is made by name and needs the rows listed.
    if (!paneShows(left, leftFolder)) {
        left->navigate(leftFolder);
        co_await waitUntil(5, [&] { return paneShows(left, leftFolder) && !left->isLoading(); });
    }
    left->select({"a.txt", "Report – סיכום.md"});
    co_await runGroups(Stage::closing, context);

    QPointer<QWidget> window = context.window;
    window->setPalette(QPalette());
    co_await wait(0.3);
    if (window) snapshot(window, outputFolder() / "snapshot-light.png");
    if (window) window->setPalette(darkPalette());
    co_await wait(0.3);
    if (window) snapshot(window, outputFolder() / "snapshot-dark.png");
    if (window) window->setPalette(QPalette());
}

}  // namespace varomel::app::SelfTest
