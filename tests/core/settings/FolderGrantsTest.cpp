/*
 * Checks FolderGrants with its sandbox flag off and on: which paths a grant covers, what granting
 * writes to the settings store, and what restoring reads back and rewrites. The store lives in
 * memory, but the folders and links are mostly real ones in a temporary directory, because
 * coverage follows symbolic links and restoring looks at what exists on disk.
 */
#include "core/settings/FolderGrants.h"
#include "core/settings/Preferences.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace varomel;
using varomel::test::TempDir;

namespace {

using Bookmarks = std::vector<std::vector<std::uint8_t>>;

// A grant is stored as the bytes of its path, with no terminator, so the tests can build expected
// and faulty entries by hand.
std::vector<std::uint8_t> bookmark(const Path& p) { return {p.native().begin(), p.native().end()}; }

TEST(FolderGrants, OutsideTheSandboxEverythingIsCoveredAndNothingStored) {
    MemorySettingsStore store;
    FolderGrants grants(false);
    EXPECT_TRUE(grants.covers("/"));
    EXPECT_TRUE(grants.covers("/nowhere/at/all"));
    grants.grant("/tmp", store);
    // Neither granting nor restoring has an effect with the flag off: no folder is listed and the
    // key stays absent, not merely empty.
    grants.restoreGrants(store);
    EXPECT_TRUE(grants.grantedFolders().empty());
    EXPECT_FALSE(store.value(Preferences::folderAccessBookmarksKey));
}

TEST(FolderGrants, GrantCoversTheFolderItsContentsAndLinksIntoIt) {
    TempDir dir;
    auto docs = dir.mkdir("Docs");
    dir.mkdir("Docs/x");
    dir.mkdir("DocsOld");
    std::filesystem::create_directory_symlink(docs / "x", dir / "shortcut");

    MemorySettingsStore store;
    FolderGrants grants(true);
    EXPECT_FALSE(grants.covers(dir.path()));
    EXPECT_FALSE(grants.covers(docs));

    grants.grant(docs, store);
    EXPECT_TRUE(grants.covers(docs));
    EXPECT_TRUE(grants.covers(docs / "x"));
    EXPECT_TRUE(grants.covers(docs / "not-yet-there"));
    // The path is normalised before comparing: Docs/x/../x/ comes down to Docs/x, which lies
    // inside the grant.
    EXPECT_TRUE(grants.covers(dir / "Docs/x/../x/"));
    // The link itself sits beside Docs, but it resolves to Docs/x.
    EXPECT_TRUE(grants.covers(dir / "shortcut"));
    // DocsOld begins with the same letters as Docs, so a plain text prefix would match it; the
    // comparison has to stop at a whole folder name.
    EXPECT_FALSE(grants.covers(dir / "DocsOld"));
    EXPECT_FALSE(grants.covers(dir.path()));

    // Granting twice stores twice; nothing checks for an earlier grant.
    grants.grant(docs, store);
    EXPECT_EQ(store.dataList(Preferences::folderAccessBookmarksKey), (Bookmarks{bookmark(docs), bookmark(docs)}));

    FolderGrants root(true);
    // The root already ends in a slash, so a check that appends one to the granted folder would
    // look for "//" and miss /any/where.
    root.grant("/", store);
    EXPECT_TRUE(root.covers("/any/where"));
}

TEST(FolderGrants, RestoringDropsGrantsOfVanishedFolders) {
    TempDir dir;
    auto kept = dir.mkdir("kept");
    auto gone = dir.mkdir("gone");
    auto file = dir.write("file.txt");

    MemorySettingsStore store;
    // Of the five entries only kept survives: gone is removed below, before restoring, file is not
    // a folder, "relative" is not absolute, and the last one is empty.
    store.setValue(Preferences::folderAccessBookmarksKey,
                   Bookmarks{bookmark(gone), bookmark(kept), bookmark(file), bookmark("relative"), {}});
    std::filesystem::remove(gone);

    FolderGrants grants(true);
    grants.restoreGrants(store);
    EXPECT_EQ(grants.grantedFolders(), std::vector<Path>{kept});
    // Restoring also writes the shortened list back, so the dropped entries do not return at the
    // next start.
    EXPECT_EQ(store.dataList(Preferences::folderAccessBookmarksKey), Bookmarks{bookmark(kept)});
    EXPECT_TRUE(grants.covers(kept / "inside"));

    // A stored value of another type counts as no grants, and is replaced by an empty list.
    store.setValue(Preferences::folderAccessBookmarksKey, std::string("junk"));
    FolderGrants again(true);
    again.restoreGrants(store);
    EXPECT_TRUE(again.grantedFolders().empty());
    EXPECT_EQ(store.dataList(Preferences::folderAccessBookmarksKey), Bookmarks{});
}

}  // namespace

namespace {

TEST(FolderGrants, TheSandboxsOwnFolderIsInTheHomeFolder) {
    // A Flatpak sandbox keeps HOME the real home folder (PathTools::homeFolder reads it).
    TempDir dir;
    varomel::test::EnvironmentGuard home("HOME", dir.path());
    varomel::test::EnvironmentGuard id("FLATPAK_ID", "org.example.Tests");
    EXPECT_EQ(FolderGrants::sandboxAppFolder(), dir.path() / ".var/app/org.example.Tests");
}

}  // namespace
