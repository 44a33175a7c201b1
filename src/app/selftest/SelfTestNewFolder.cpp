/*
 * Runs New Folder with Selection on three small files and checks that it is disabled without a
 * selection and moves just the two selected files.
 */
#include "app/commands/Commands.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"

#include <algorithm>
#include <filesystem>

namespace varomel::app::SelfTest {

Task<> newFolderWithSelectionChecks(Context context) {
    namespace fs = std::filesystem;
    auto* controller = context.controller;
    PaneViewController* left = context.left;
    const Path group = context.fixture / "Group", pair = group / "Pair";

    std::error_code ec;
    fs::create_directories(group, ec);
    // writeFile throws when it fails. The exception is dropped here because a missing file shows
    // up in the checks below.
    for (const char* name : {"x.txt", "y.txt", "z.txt"}) {
        try {
            writeFile(group / name, name);
        } catch (const std::exception&) {
        }
    }

    controller->activate(left, true);
    left->navigate(group);
    // Selecting by name needs the rows to be there, so the listing is awaited first.
    co_await waitUntil(5, [&] { return paneShows(left, group) && contains(names(left), "z.txt"); });
    left->select({});
    check(!controller->validateCommand(Commands::newFolderWithSelection, {}).enabled,
          "New Folder with Selection needs a selection");

    left->select({"x.txt", "y.txt"});
    // The answer is queued before the command, which asks for the folder's name.
    if (context.automation) context.automation->textResponses = {std::string("Pair")};
    controller->performCommand(Commands::newFolderWithSelection, {});
    // Until the folder exists the iterator reports an error and the poll goes on; with only one
    // file moved the lists differ and it goes on too. Directory order is unspecified, hence the
    // sort. A third file inside would never match.
    const bool moved = co_await waitUntil(5, [&] {
        std::error_code error;
        std::vector<std::string> inside;
        for (fs::directory_iterator it(pair, error), end; !error && it != end; it.increment(error))
            inside.push_back(it->path().filename().native());
        std::sort(inside.begin(), inside.end());
        return !error && inside == std::vector<std::string>{"x.txt", "y.txt"};
    });
    check(moved && SelfTest::exists(group / "z.txt"), "New Folder with Selection moves only the selected items into the new folder");
}

}  // namespace varomel::app::SelfTest
