#include "app/commands/Commands.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"

#include <fstream>
#include <iterator>
#include <string>

namespace varomel::app::SelfTest {

namespace {

void run(MainWindowController* controller, QLatin1String command) {
    controller->performCommand(QString(command), {});
}

// Whether the second file holds exactly the bytes of the first (which must be readable).
bool sameContent(const Path& original, const Path& copy) {
    std::ifstream in(original, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && readsExactly(copy, bytes);
}

}  // namespace

Task<> sizeAndArchiveChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    const Path rightFolder = context.rightFolder;
    const Path slowFolder = context.slowFolder;

    // Read by its folder rather than as the first entry: the map has no order of its own, so a
    // stray measurement of another folder must not decide the check.
    const Path sub = left->directory() / "Sub";
    left->select({"Sub"});
    run(controller, Commands::calculateFolderSizes);
    check(co_await waitUntil(5, [&] {
              const auto& sizes = left->activeTab().folderSizes;
              const auto size = sizes.find(sub);
              return size != sizes.end() && size->second == 6;
          }),
          "Folder size calculated on demand");

    right->navigate(rightFolder);
    co_await waitUntil(5, [&] { return paneShows(right, rightFolder); });

    left->select({"Sub", "a.txt"});
    context.automation->textResponses = {"bundle.zip"};
    run(controller, Commands::compressItems);
    check(co_await waitUntil(5, [&] { return contains(names(right), "bundle.zip"); }), "Compress to ZIP in the other pane");

    controller->activate(right, true);
    right->select({"bundle.zip"});
    left->navigate(slowFolder);
    co_await waitUntil(5, [&] { return paneShows(left, slowFolder); });
    run(controller, Commands::extractArchive);
    check(co_await waitUntil(5, [&] { return contains(names(left), "bundle"); }), "Extract ZIP into the other pane");
    check(readsExactly(slowFolder / "bundle/Sub/inner.txt", "inner\n") &&
              sameContent(context.leftFolder / "a.txt", slowFolder / "bundle/a.txt"),
          "Extracted contents intact");
}

Task<> externalChangeChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    const std::string created = "created-elsewhere.txt";

    // The one step after the fixture that may end the run: it throws when the file cannot be written.
    writeFile(context.slowFolder / created, "external\n");
    check(co_await waitUntil(3, [&] { return contains(names(left), created); }),
          "Pane refreshes after an external change");

    controller->activate(left, true);
    left->select({created});
    const std::size_t before = visibleWindows().size();
    run(controller, Commands::viewFile);
    co_await wait(0.3);
    check(visibleWindows().size() == before + 1, "F3 opens the viewer");
    if (QWidget* viewer = windowTitled(created, false)) viewer->close();
}

}  // namespace varomel::app::SelfTest
