/*
 * Tests which folders count as accessible, first on `Grants` objects with an explicit sandbox
 * flag, then on the process-wide calls inside a sandboxed process. Grants enter through `grant` or
 * come back from the settings store through `restoreGrants`, and the tests read them out through
 * `covers` and the stored list. Each `Grants` test has a store of its own, so no grant carries
 * over between them.
 */
#include "access/FolderAccess.h"
#include "app/Dialogs.h"
#include "localization/L10n.h"
#include "settings/Preferences.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace varomel;
using namespace varomel::app;
using varomel::test::TempDir;

namespace {

using Bookmarks = std::vector<std::vector<std::uint8_t>>;

// The stored form the tests expect: the path's native characters, one per element and without a
// terminator, so `/tmp` gives four bytes.
std::vector<std::uint8_t> bookmark(const Path& p) { return {p.native().begin(), p.native().end()}; }

TEST(FolderAccess, OutsideTheSandboxEverythingIsCoveredAndNothingStored) {
    MemorySettingsStore store;
    FolderAccess::Grants grants(false, store);
    EXPECT_TRUE(grants.covers("/"));
    EXPECT_TRUE(grants.covers("/nowhere/at/all"));
    grants.grant("/tmp");
    grants.restoreGrants();
    EXPECT_TRUE(grants.grantedFolders().empty());
    // The key must stay unset, not merely hold an empty list, which is what a restore with the
    // flag on leaves behind when nothing valid is stored.
    EXPECT_FALSE(store.value(Preferences::folderAccessBookmarksKey));
}

TEST(FolderAccess, GrantCoversTheFolderItsContentsAndLinksIntoIt) {
    TempDir dir;
    auto docs = dir.mkdir("Docs");
    dir.mkdir("Docs/x");
    dir.mkdir("DocsOld");
    // The link lies outside `Docs` and points into it, so it is covered only if the check follows
    // links.
    std::filesystem::create_directory_symlink(docs / "x", dir / "shortcut");

    MemorySettingsStore store;
    FolderAccess::Grants grants(true, store);
    EXPECT_FALSE(grants.covers(dir.path()));
    EXPECT_FALSE(grants.covers(docs));

    grants.grant(docs);
    EXPECT_TRUE(grants.covers(docs));
    EXPECT_TRUE(grants.covers(docs / "x"));
    EXPECT_TRUE(grants.covers(docs / "not-yet-there"));
    EXPECT_TRUE(grants.covers(dir / "Docs/x/../x/"));
    EXPECT_TRUE(grants.covers(dir / "shortcut"));
    // `DocsOld` starts with the same characters as `Docs`, so comparing the paths as plain text
    // would cover it too.
    EXPECT_FALSE(grants.covers(dir / "DocsOld"));
    EXPECT_FALSE(grants.covers(dir.path()));

    // Granting twice stores twice; nothing checks for an earlier grant.
    grants.grant(docs);
    EXPECT_EQ(store.dataList(Preferences::folderAccessBookmarksKey), (Bookmarks{bookmark(docs), bookmark(docs)}));

    FolderAccess::Grants root(true, store);
    root.grant("/");
    EXPECT_TRUE(root.covers("/any/where"));
}

TEST(FolderAccess, RestoringDropsGrantsOfVanishedFolders) {
    TempDir dir;
    auto kept = dir.mkdir("kept");
    auto gone = dir.mkdir("gone");
    auto file = dir.write("file.txt");

    MemorySettingsStore store;
    // Of the five entries only `kept` may survive: `gone` is deleted before the restore, `file` is
    // no folder, and the last two hold a relative path and no bytes at all.
    store.setValue(Preferences::folderAccessBookmarksKey,
                   Bookmarks{bookmark(gone), bookmark(kept), bookmark(file), bookmark("relative"), {}});
    std::filesystem::remove(gone);

    FolderAccess::Grants grants(true, store);
    grants.restoreGrants();
    EXPECT_EQ(grants.grantedFolders(), std::vector<Path>{kept});
    EXPECT_EQ(store.dataList(Preferences::folderAccessBookmarksKey), Bookmarks{bookmark(kept)});
    EXPECT_TRUE(grants.covers(kept / "inside"));

    // A stored value of another type counts as no grants, and is replaced by an empty list.
    store.setValue(Preferences::folderAccessBookmarksKey, std::string("junk"));
    // A new object, because `grants` still holds `kept` in memory.
    FolderAccess::Grants again(true, store);
    again.restoreGrants();
    EXPECT_TRUE(again.grantedFolders().empty());
    EXPECT_EQ(store.dataList(Preferences::folderAccessBookmarksKey), Bookmarks{});
}

}  // namespace

namespace {

// Runs only in the process that the test list starts with APP_SANDBOX_CONTAINER_ID set.
TEST(DISABLED_SandboxedProcess, AsksThroughAutomationAndGrantsNothingUnasked) {
    ASSERT_TRUE(FolderAccess::isSandboxed());
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    TempDir dir;
    auto folder = dir.mkdir("Reports");

    EXPECT_FALSE(FolderAccess::covers(FolderAccess::homeDirectory()));
    EXPECT_FALSE(FolderAccess::covers(folder));

    // No answer is prepared, so both requests leave their prompt and come back refused.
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
