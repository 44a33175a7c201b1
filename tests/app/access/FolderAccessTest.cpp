/*
 * Takes the folder access calls through a sandboxed process, with settings and dialogs passed in
 * and answers delivered to callbacks. Nothing is covered at first, two requests answered through
 * the automation change nothing, and a direct grant then covers a path inside the folder.
 */
#include "app/access/FolderAccess.h"
#include "app/kit/DialogAutomation.h"
#include "app/kit/Dialogs.h"
#include "core/localization/L10n.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::TempDir;

namespace {

// Runs only in the process that the test list starts with FLATPAK_ID set.
TEST(DISABLED_SandboxedProcess, AsksThroughAutomationAndGrantsNothingUnasked) {
    ASSERT_TRUE(FolderAccess::isSandboxed());
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    TempDir dir;
    auto folder = dir.mkdir("Reports");

    Settings settings;
    EXPECT_FALSE(FolderAccess::covers(settings, FolderAccess::homeDirectory()));
    EXPECT_FALSE(FolderAccess::covers(settings, folder));

    DialogAutomation automation;
    Dialogs dialogs(&automation);
    // Empty until the callback runs, so the comparison with false also shows that the answer came
    // before `requestAccess` returned.
    std::optional<bool> covered;
    FolderAccess::requestAccess(dialogs, settings, folder, [&](bool c) { covered = c; });
    EXPECT_EQ(covered, false);
    // The outer optional tells whether the callback ran, the inner one whether it brought a
    // folder.
    std::optional<std::optional<Path>> chosen;
    FolderAccess::chooseAndGrant(dialogs, settings, folder, [&](std::optional<Path> p) { chosen = p; });
    ASSERT_TRUE(chosen.has_value());  // answered at once…
    EXPECT_FALSE(chosen->has_value());  // …with nothing granted
    EXPECT_EQ(automation.prompts, (std::vector<std::string>{"Grant access to “Reports”", "Grant folder access"}));

    FolderAccess::grant(folder, settings);
    EXPECT_TRUE(FolderAccess::covers(settings, folder / "2026"));
}

}  // namespace
