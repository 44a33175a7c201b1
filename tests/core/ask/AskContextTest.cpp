/*
 * Checks how an AskContext compares with another, how it names the active and the other folder,
 * and how side names are read. Each variant is a copy of one base context with a single aspect
 * changed, so a failed check points at that aspect.
 */
#include "core/ask/AskContext.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varomel;
using varomel::test::TempDir;

TEST(AskContext, ShowsSameFoldersComparesRealFoldersAndTheActiveSide) {
    TempDir dir;
    Path a = dir.mkdir("a"), b = dir.mkdir("b");
    // The link gives folder a a second path, so comparing path texts alone would call the two
    // contexts different.
    std::filesystem::create_directory_symlink(a, dir / "link-to-a");
    AskContext base{a, b, AskContext::Side::left, {a / "x"}, {}, {}, {}, dir.path(), false};

    AskContext linked = base;
    linked.left = dir / "link-to-a";
    EXPECT_TRUE(base.showsSameFolders(linked)) << "a link and its folder";

    AskContext other = base;
    other.leftSelection = {a / "x"};
    other.leftItems = {};
    other.hiddenShown = true;
    EXPECT_TRUE(base.showsSameFolders(other)) << "items and selections are the fingerprint's business";
    EXPECT_NE(base, other);

    AskContext switched = base;
    switched.activeSide = AskContext::Side::right;
    EXPECT_FALSE(base.showsSameFolders(switched));

    AskContext vanished = base;
    // Neither folder exists, so nothing can be resolved on disk; tidying gone/../gone as text
    // yields gone, which matches the other path.
    vanished.right = dir / "gone" / ".." / "gone";
    AskContext vanishedToo = base;
    vanishedToo.right = dir / "gone";
    EXPECT_TRUE(vanished.showsSameFolders(vanishedToo)) << "a vanished folder by its tidied path";
    EXPECT_FALSE(base.showsSameFolders(vanished));

    EXPECT_EQ(base.otherFolder(), b);
    EXPECT_EQ(switched.activeFolder(), b);
    EXPECT_EQ(switched.otherFolder(), a);
    EXPECT_EQ(opposite(AskContext::Side::right), AskContext::Side::left);
    EXPECT_EQ(askSideFromRaw("right"), AskContext::Side::right);
    // Raw names are matched case-sensitively, and an unknown one gives no value.
    EXPECT_EQ(askSideFromRaw("Right"), std::nullopt);
}
