// Trimming keeps each caller's rule: requests, titles and paths lose every kind of white space at
// their ends, line breaks too; name patterns lose only tabs and spaces, since a line break can be
// part of a name.
#include "core/localization/Trimming.h"

#include <gtest/gtest.h>

using namespace varomel;
using Trimming::Rule;

TEST(Trimming, EachRuleCutsItsOwnBlanksFromBothEndsOnly) {
    struct Case {
        const char* what;
        std::string text;
        std::string whiteSpace;
        std::string blanks;
    };
    const std::vector<Case> cases{
        {"nothing", "", "", ""},
        {"only blanks", " \t\u00A0\u3000", "", ""},
        {"spaces and tabs", " \ta b\t ", "a b", "a b"},
        {"no-break and ideographic spaces", "\u00A0*.pdf\u3000", "*.pdf", "*.pdf"},
        {"line breaks", "\n a\nb \r\n", "a\nb", "\n a\nb \r\n"},
        {"a line break behind a space", "a*\n ", "a*", "a*\n"},
        {"blanks inside stay", "a \t b", "a \t b", "a \t b"},
        {"bytes that are not UTF-8 are text", " \xff a \xfe ", "\xff a \xfe", "\xff a \xfe"},
        {"a lone continuation byte at the end", "a \x80", "a \x80", "a \x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trimming::trimmed(c.text), c.whiteSpace) << c.what;
        EXPECT_EQ(Trimming::trimmed(c.text, Rule::blanks), c.blanks) << c.what;
    }
}
