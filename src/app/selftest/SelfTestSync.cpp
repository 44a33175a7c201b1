/*
 * Builds two small folders, then takes the Sync Folders command and window from refusal through
 * comparison to a finished sync, judging the outcome by what is on disk. SyncA holds two files and
 * a subfolder with a third; SyncB holds one file of its own, which must survive. The refusal comes
 * first, with both panes on SyncA, and the comparison must finish before a row can be unticked and
 * the sync started.
 */
#include "app/commands/Commands.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <set>

namespace varomel::app::SelfTest {

namespace {

namespace fs = std::filesystem;

// Fixture files are best effort: a missing one fails the checks that need it.
void make(const Path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
}

void put(const Path& file, const std::string& text) {
    try {
        writeFile(file, text);
    } catch (const std::exception&) {
    }
}

// The names directly in the folder, sorted; none when it cannot be read.
std::optional<std::vector<std::string>> listing(const Path& folder) {
    std::error_code ec;
    std::vector<std::string> names;
    // Opening and stepping both report through `ec`, so a failure ends the loop without throwing;
    // the names gathered up to then are dropped below.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().native());
    if (ec) return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

// Every path below the folder, relative to it, in byte order.
std::vector<std::string> tree(const Path& folder) {
    // Unlike `listing`, an error here is not reported: the result is whatever was found before it,
    // possibly nothing. A file in a subfolder appears as "Sub/three.txt", next to an entry "Sub"
    // for the folder.
    std::error_code ec;
    std::set<std::string> paths;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        paths.insert(it->path().lexically_relative(folder).native());
    return {paths.begin(), paths.end()};
}

}  // namespace

Task<> syncChecks(Context context) {
    auto* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    const Path syncA = context.fixture / "SyncA", syncB = context.fixture / "SyncB";

    make(syncA / "Sub");
    put(syncA / "one.txt", "one.txt");
    put(syncA / "two.txt", "two.txt");
    put(syncA / "Sub/three.txt", "Sub/three.txt");
    make(syncB);
    put(syncB / "orphan.txt", "orphan");

    left->navigate(syncA);
    right->navigate(syncA);
    co_await waitUntil(5, [&] { return paneShows(left, syncA) && paneShows(right, syncA); });
    controller->performCommand(Commands::syncFolders, {});
    {
        QPointer<SyncWindowController> same = SyncWindowController::current();
        const auto refusal = FolderSync::rootsRefusal(syncA, syncA);
        // The expected text comes from the same rule the window applies, so the check holds in any
        // language.
        check(same && refusal && same->model()->status() == *refusal,
              "Sync Folders of one folder says why there is nothing to sync");
        if (same) same->close();
    }
    right->navigate(syncB);
    co_await waitUntil(5, [&] { return paneShows(right, syncB); });
    // The command reads each pane's folder once its listing has loaded.
    co_await waitUntil(5, [&] { return right->activeTab().hasLoaded && !right->isLoading(); });
    check(controller->validateCommand(Commands::syncFolders, {}).enabled, "Sync Folders is enabled for two folders");

    // The saved options are reset before the window is made, so that choices kept from earlier use
    // cannot alter the comparison.
    SyncModel::setSavedOptions(*context.settings, FolderSync::Options{});
    SyncWindowController::show(syncA, syncB, controller->toolWindowHost());
    QPointer<SyncWindowController> window = SyncWindowController::current();
    if (!window) {
        fail("Sync window opens");
        co_return;
    }
    QPointer<SyncModel> model = window->model();
    model->setOptions(FolderSync::Options{});
    model->compare();
    // A model destroyed meanwhile ends the wait at once, and the test after it turns that into a
    // failure.
    check(co_await waitUntil(5, [&] { return !model || model->compared(); }) && model, "Compare finishes");
    if (!model) co_return;

    {
        std::set<std::string> paths;
        // Collected in a set, so the order of the rows does not matter. orphan.txt must be absent,
        // since it exists in SyncB alone.
        for (const auto& row : model->rows()) paths.insert(row.entry.path);
        const std::string summary = model->summary();
        // rfind from position 0 asks whether the summary begins with the text, so more may follow
        // the count of four: two files, the folder and the file in it.
        check(paths == std::set<std::string>{"one.txt", "two.txt", "Sub", "Sub/three.txt"} &&
                  summary.rfind(L("%lld to add", 4LL), 0) == 0,
              "Compare lists the items to add, with a summary (" + summary + ")");
    }
    // An unreadable folder gives no list, which equals no expected list, so it fails here as well.
    check(listing(syncB) == std::vector<std::string>{"orphan.txt"}, "Comparing writes nothing");

    // A planted fault: the row's tick is lost before the sync, so the sync copies it all the same.
    if (plantedFault() != Fault::syncCopiesUncheckedRow) {
        const auto& rows = model->rows();
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].entry.path == "two.txt") {
                // The loop stops right after the change, so it does not go on reading rows the
                // model may have altered.
                model->setIncluded(r, false);
                break;
            }
    }
    model->sync();
    check(co_await waitUntil(5, [&] { return !model || !model->isRunning(); }) && model, "Sync finishes");

    // Read from disk, not from the model: two.txt must be missing because it was unticked, and
    // orphan.txt must still be there.
    const auto synced = tree(syncB);
    const std::set<std::string> found(synced.begin(), synced.end());
    check(found == std::set<std::string>{"orphan.txt", "one.txt", "Sub", "Sub/three.txt"},
          "Only the checked rows were synced (" + listText(synced) + ")");

    if (window) window->close();
}

}  // namespace varomel::app::SelfTest
