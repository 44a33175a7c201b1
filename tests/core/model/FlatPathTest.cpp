/*
 * Checks a FlatPath against a Path made from the same bytes: both must give the same native text,
 * file name, parent, joined path and equality.
 */
#include "core/model/FlatPath.h"

#include <gtest/gtest.h>

#include <string>

using namespace varomel;

// An item's path answers as the full path it stands for would, bytes that are not UTF-8 included.
TEST(FlatPath, AnswersAsThePathItStandsFor) {
    // The spellings cover the edge cases: empty, root, relative, doubled and trailing slashes, dot
    // components, and names with a line break or a space at the end.
    const std::string paths[] = {"",         "/",         "/a",       "/a/b",          "/a/b/",       "a",
                                 "a/b",      "//a//b",    "/a/./b",   "/a/..",         "/.hidden",    "/d/caf\xE9",
                                 "/d/\xFF\xFE", "/d/line\nbreak", "/d/trail ", "/d/name.tar.gz", "/a//b/"};
    for (const auto& bytes : paths) {
        const FlatPath flat{bytes};
        const Path full{bytes};
        EXPECT_EQ(flat.native(), bytes);
        EXPECT_EQ(Path(flat).native(), bytes);
        EXPECT_EQ(flat.filename().native(), full.filename().native()) << bytes;
        EXPECT_EQ(flat.parent_path().native(), full.parent_path().native()) << bytes;
        EXPECT_EQ((flat / "x").native(), (full / "x").native()) << bytes;
        for (const auto& other : paths) {
            // Path decides what counts as equal, so two spellings it treats alike must be equal
            // here as well, with a FlatPath on either side or on both.
            const bool same = full == Path(other);
            EXPECT_EQ(flat == FlatPath(other), same) << bytes << " | " << other;
            EXPECT_EQ(flat == Path(other), same) << bytes << " | " << other;
            EXPECT_EQ(Path(other) == flat, same) << bytes << " | " << other;
            EXPECT_EQ(flat != Path(other), !same) << bytes << " | " << other;
        }
    }
}
