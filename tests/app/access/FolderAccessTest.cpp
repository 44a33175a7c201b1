#include "app/access/FolderAccess.h"
#include "app/shell/Dialogs.h"
#include "core/localization/L10n.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::TempDir;

namespace {

// Runs only in the process that the test list starts with APP_SANDBOX_CONTAINER_ID set.
TEST(DISABLED_SandboxedProcess, AsksThroughAutomationAndGrantsNothingUnasked) {
    ASSERT_TRUE(FolderAccess::isSandboxed());
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    TempDir dir;
    auto folder = dir.mkdir("Reports");

    EXPECT_FALSE(FolderAccess::covers(FolderAccess::homeDirectory()));
    EXPECT_FALSE(FolderAccess::covers(folder));

    Dialogs::automation.emplace();
    EXPECT_FALSE(FolderAccess::requestAccess(folder));
    EXPECT_FALSE(FolderAccess::chooseAndGrant(folder));
    EXPECT_EQ(Dialogs::automation->prompts,
              (std::vector<std::string>{"Grant access to “Reports”", "Grant folder access"}));
    Dialogs::automation.reset();

    FolderAccess::grant(folder);
    EXPECT_TRUE(FolderAccess::covers(folder / "2026"));
}

}  // namespace
