#include "app/commands/Commands.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/shell/AppDelegate.h"
#include "app/window/FileCommands.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"

#include <QAction>

#include <filesystem>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

Task<> duplicateInPaneChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;

    bool privacy = false;
    for (QAction* item : menuItems(context.window, L("Help")))
        if (menuTitle(item) == L("Privacy Policy") && item->property("command").toString() == Commands::showPrivacyPolicy)
            privacy = true;
    check(privacy && endsWith(AppDelegate::privacyPolicyURL(), "/privacy/"),
          "Help has Privacy Policy, linking to the website");

    const Path active = context.fixture / "dup-active";
    const Path other = context.fixture / "dup-other";
    std::error_code ec;
    fs::create_directories(active, ec);
    fs::create_directories(other, ec);
    try {
        writeFile(active / "active.txt", "a");
        writeFile(other / "other.txt", "b");
    } catch (const std::exception&) {
        // The check below fails on its own.
    }

    // A pane reloads its folder a moment after the last change in it; such a reload of what the
    // group before changed would take the place of the navigation below.
    co_await wait(0.5);
    left->navigate(active);
    right->navigate(other);
    co_await waitUntil(5, [&] { return paneShows(left, active) && paneShows(right, other) && !names(right).empty(); });

    controller->activate(left, true);
    left->select({"active.txt"});
    right->select({"other.txt"});
    // The planted fault hands Duplicate the active pane, as a Duplicate that ignored its pane would act.
    controller->fileCommands().duplicate(plantedFault() == Fault::duplicateInActivePane ? left : right);

    const bool duplicated = co_await waitUntil(5, [&] { return folderEntries(other).size() == 2; });
    const auto stayed = folderEntries(active);
    check(duplicated && stayed == std::vector<std::string>{"active.txt"},
          "Duplicate acts on the pane it is given, not the active one (" + listText(stayed) + ")");
}

}  // namespace varomel::app::SelfTest
