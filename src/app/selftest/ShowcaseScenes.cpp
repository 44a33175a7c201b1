/*
 * Puts the main window, a dialog and several tool windows into fixed states over a demo folder
 * tree and saves each as a light and a dark PNG. shoot() runs the steps one after another:
 * prepare() sets the settings, window size and folders that the scenes build on, then each scene
 * brings up its subject, waits for content where that loads in the background, and hands the
 * window to snapshots(). The scenes share one main window, so windows opened for a picture are
 * closed again before the next scene. Windows can vanish while a coroutine is suspended, hence the
 * QPointer guards tested after waits.
 */
#include "app/commands/Commands.h"
#include "app/kit/AlertDialog.h"
#include "app/kit/Dialogs.h"
#include "app/pane/FileTableView.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneTab.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/Showcase.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "app/tools/ViewerWindowController.h"
#include "app/window/MainToolbar.h"
#include "app/window/MainWindowController.h"
#include "app/sidebar/SidebarModel.h"
#include "core/localization/DisplayText.h"
#include "core/settings/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace varomel::app::Showcase {

namespace fs = std::filesystem;
using SelfTest::Task;

namespace {

// The window manager may keep the focus elsewhere: the picture is taken all the same.
Task<> bringToFront(QWidget* window) {
    QPointer<QWidget> guard(window);
    guard->show();
    guard->raise();
    guard->activateWindow();
    // The result is dropped on purpose, so running out of time is no error here. A window
    // destroyed meanwhile also ends the wait, and the caller has to test its own pointer
    // afterwards.
    co_await SelfTest::waitUntil(contentWait, [&] {
        return !guard || (QGuiApplication::applicationState() == Qt::ApplicationActive && guard->isActiveWindow());
    });
}

// With the variable set to exactly "no-viewer", viewerScene() takes a null viewer and runs into
// its own error; unset or any other value opens the viewer as usual.
bool plantedNoViewer() {
    const char* fault = std::getenv("VAROMEL_SHOWCASE_FAULT");
    return fault && std::string(fault) == "no-viewer";
}

// Uses lstat, so a symbolic link is described by its own size and time, not its target's. If the
// file cannot be read, the item comes back as default-constructed.
NameConflict::Item describe(const Path& file) {
    NameConflict::Item item;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return item;
    item.size = st.st_size;
    // Seconds and nanoseconds are added before the cast to the clock's own unit, which keeps the
    // fraction: 5 s and 250000000 ns become 5.25 s.
    item.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return item;
}

// A directory iterator has no defined order, so the names are sorted to number the files alike on
// every run. The comparison is by bytes: "B.jpg" comes before "a.jpg". A folder that cannot be
// opened gives an empty list.
std::vector<Path> listedByName(const Path& folder) {
    std::vector<Path> items;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) items.push_back(entry.path());
    std::stable_sort(items.begin(), items.end(),
                     [](const Path& a, const Path& b) { return a.filename().native() < b.filename().native(); });
    return items;
}

Task<> prepare(Context context) {
    MainWindowController* controller = context.controller;
    QWidget* window = context.window;
    // Set explicitly, so the pictures do not depend on what these settings held before.
    context.settings->setShowHiddenFiles(false);
    context.settings->setDirectoriesFirst(true);
    context.settings->setShowFunctionKeyBar(true);
    context.settings->setBreakdownFollowsCursor(false);

    // Where the window stands is the window manager's business; its size is what the pictures show.
    window->resize(1280, 760);
    co_await bringToFront(window);

    const Path projects = context.demo / "Projects";
    const Path backup = context.demo / "Backup";
    context.settings->setFavorites({projects, backup, projects / "Website"});
    controller->sidebar()->reload();
    // The collapsed state is tested first because a toggle on a sidebar already collapsed would
    // open it. Its toolbar button goes too, so the picture offers no control for it.
    if (!context.options.withSidebar) {
        if (!controller->isSidebarCollapsed()) controller->toggleSidebar();
        if (QAction* toggle = controller->toolbar()->actionFor("toggleSidebar")) controller->toolbar()->removeAction(toggle);
    }
    for (PaneViewController* pane : {controller->leftPane(), controller->rightPane()}) {
        auto* columns = pane->tableView()->horizontalHeader();
        const int widths[] = {300, 72, 128, 120};
        // Column 0 keeps its width; columns 1, 2 and 3 get 72, 128 and 120. A header with only two
        // columns has just column 1 resized, as the bound is the smaller of 4 and the count.
        for (int c = 1; c < std::min(4, columns->count()); ++c) columns->resizeSection(c, widths[c]);
    }

    PaneViewController* left = controller->leftPane();
    PaneViewController* right = controller->rightPane();
    left->tabs().start(std::vector<Path>{projects}, 0);
    right->tabs().start(std::vector<Path>{backup}, 0);
    // The folders are compared as well as the loading flags, so a pane that finished loading some
    // other folder does not pass.
    const bool loaded = co_await SelfTest::waitUntil(contentWait, [&] {
        return left->activeTab().hasLoaded && right->activeTab().hasLoaded && !left->isLoading() &&
               !right->isLoading() && left->directory() == projects && right->directory() == backup;
    });
    require(loaded, "main-window: the panes did not show “Projects” and “Backup” within 10 s");

    // The command is given once for each pane, straight after activating it. Left comes last and
    // so is the active pane in the first picture. Both measurements are under way before the
    // single wait below.
    controller->activate(right, true);
    controller->performCommand(Commands::calculateFolderSizes, {});
    controller->activate(left, true);
    controller->performCommand(Commands::calculateFolderSizes, {});
    const bool measured =
        co_await SelfTest::waitUntil(contentWait, [&] { return !left->sizes().isMeasuring() && !right->sizes().isMeasuring(); });
    require(measured, "main-window: the folder sizes were not measured within 10 s");
}

Task<> mainWindowScene(Context context) {
    MainWindowController* controller = context.controller;
    // The selection comes before the two validate calls, so the key bar and toolbar are brought up
    // to date with these two items selected.
    controller->leftPane()->select({"Budget 2026.xlsx", "Roadmap.pdf"});
    controller->validateFunctionKeyBar();
    controller->toolbar()->validate();
    co_await snapshots(context.window, "main-window", context.options.outputFolder);
}

Task<> breakdownScene(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = controller->leftPane();
    PaneViewController* right = controller->rightPane();
    controller->activate(left, true);
    left->select({});
    // No row under the cursor: the breakdown is of the pane's own folder (".." would be its parent).
    left->tableView()->selectionModel()->clear();
    controller->performCommand(Commands::showFolderBreakdown, {});
    // The left pane's folder is broken down in the right pane. The view is fetched again at each
    // check since it may not exist at first, and its report is tested before isComplete is read.
    const bool complete = co_await SelfTest::waitUntil(contentWait, [&] {
        FolderBreakdownView* view = right->breakdownView();
        return right->showsBreakdown() && view && view->report() && view->report()->isComplete;
    });
    require(complete, "breakdown: the breakdown of “Projects” was not complete within 10 s");
    co_await snapshots(context.window, "breakdown", context.options.outputFolder);
    controller->performCommand(Commands::showFolderBreakdown, {});
}

Task<> batchRenameScene(Context context) {
    const Path photos = context.demo / "Projects" / "Photos 2026";
    BatchRenameWindowController::show(listedByName(photos), photos, context.controller->toolWindowHost());
    QPointer<BatchRenameWindowController> window = BatchRenameWindowController::current();
    if (!window) throw std::runtime_error("batch-rename-dates: the Batch Rename window did not open");
    BatchRenameRule rule;
    rule.nameTemplate = "[D] Workshop [C]";
    rule.extensionTemplate = "[E]";
    // Start 1, step 1 and two digits number the four photos 01, 02, 03 and 04.
    rule.counterStart = 1;
    rule.counterStep = 1;
    rule.counterDigits = 2;
    window->model()->setRule(rule);
    // The row count must be exactly 4, so an extra file in the photo folder would hold this up
    // until the time limit. A window closed meanwhile counts as not ready.
    const bool planned = co_await SelfTest::waitUntil(contentWait, [&] {
        return window && !window->model()->isPlanning() && window->model()->rows().size() == 4;
    });
    require(planned, "batch-rename-dates: the preview of the four photos was not ready within 10 s");
    window->resize(820, 480);
    co_await snapshots(window, "batch-rename-dates", context.options.outputFolder);
    if (window) window->close();
}

Task<> conflictScene(Context context) {
    NameConflict conflict;
    conflict.source = context.demo / "Projects" / "Roadmap.pdf";
    conflict.existing = context.demo / "Backup" / "Roadmap.pdf";
    conflict.sourceItem = describe(conflict.source);
    conflict.existingItem = describe(conflict.existing);
    // Only the alert is built from the conflict; no copy is started here.
    auto alert = Dialogs::conflictAlert(conflict, TransferAction::copy, context.window);
    // Shown without modality and closed after its pictures: nothing else waits on its answer, and
    // it must not keep the main window's focus for the scenes after it.
    QPointer<AlertDialog> dialog = alert.dialog;
    // Qt applies a change of modality only when a window is next shown, so this precedes
    // snapshots(), which shows the dialog.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->adjustSize();
    co_await snapshots(dialog, "conflict-dialog", context.options.outputFolder);
    if (dialog) dialog->close();
}

Task<> viewerScene(Context context) {
    const Path notes = context.demo / "Projects" / "Release Notes.txt";
    QPointer<ViewerWindowController> viewer = plantedNoViewer() ? nullptr : ViewerWindowController::open(notes, context.settings);
    if (!viewer) throw std::runtime_error("viewer: the viewer of " + shown(notes) + " did not open");
    viewer->resize(820, 460);
    co_await snapshots(viewer, "viewer", context.options.outputFolder);
    if (viewer) viewer->close();
}

Task<> syncScene(Context context) {
    const Path projects = context.demo / "Projects";
    const Path backup = context.demo / "Backup";
    SyncModel* model = SyncWindowController::show(projects, backup, context.controller->toolWindowHost());
    QPointer<SyncWindowController> window = SyncWindowController::current();
    if (!model || !window) throw std::runtime_error("sync-preview: the Sync Folders window did not open");
    FolderSync::Options options;
    // The options go in before compare() is called, so the comparison starts with subfolders
    // already left out.
    options.includeSubfolders = false;
    model->setOptions(options);
    model->compare();
    // The check reaches the model through the guarded window rather than the raw pointer above,
    // which could dangle once the window is gone.
    const bool compared = co_await SelfTest::waitUntil(
        contentWait, [&] { return window && window->model()->compared() && !window->model()->isComparing(); });
    require(compared, "sync-preview: “Projects” and “Backup” were not compared within 10 s");
    window->resize(900, 520);
    co_await snapshots(window, "sync-preview", context.options.outputFolder);
    if (window) window->close();
}

}  // namespace

// The name and folder are taken by value: they live in the coroutine's frame and stay valid across
// its suspensions.
Task<> snapshots(QWidget* window, std::string scene, Path outputFolder) {
    QPointer<QWidget> guard(window);
    // The whole application takes the palette, as under a dark desktop theme: views that draw
    // with the application's colours follow it too.
    const QPalette original = QApplication::palette();
    const struct {
        const char* label;
        QPalette palette;
    } passes[] = {{"light", SelfTest::lightPalette()}, {"dark", SelfTest::darkPalette()}};
    for (const auto& pass : passes) {
        if (!guard) throw std::runtime_error(scene + ": the window closed before its picture was taken");
        co_await bringToFront(guard);
        // Tested again because bringToFront() suspends, and the window may have been closed in
        // that time.
        if (!guard) throw std::runtime_error(scene + ": the window closed before its picture was taken");
        QApplication::setPalette(pass.palette);
        // Gives the event loop time to repaint with the new palette before the picture is taken.
        co_await SelfTest::wait(0.4);
        // The scene "viewer" yields viewer-light.png and viewer-dark.png.
        const Path file = outputFolder / (scene + "-" + pass.label + ".png");
        if (!guard || !SelfTest::snapshot(guard, file))
            throw std::runtime_error(scene + ": no picture of the window could be written to " + shown(file));
    }
    QApplication::setPalette(original);
}

// The order matters: prepare() must come first, and the breakdown relies on the left pane still
// showing "Projects". An exception from one scene leaves the later ones unshot.
Task<> shoot(Context context) {
    co_await prepare(context);
    co_await mainWindowScene(context);
    co_await breakdownScene(context);
    co_await batchRenameScene(context);
    co_await conflictScene(context);
    co_await viewerScene(context);
    co_await syncScene(context);
    co_await askScenes(context);
}

}  // namespace varomel::app::Showcase
