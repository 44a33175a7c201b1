#include "core/tools/NameFilter.h"
#include "core/tools/WildcardPattern.h"

#include <gtest/gtest.h>

using namespace varomel;

TEST(WildcardPattern, MatchesWholeNames) {
    struct Case {
        const char* pattern;
        bool caseSensitive;
        const char* name;
        bool expected;
    } cases[] = {
        {"*.txt; *.md", false, "Notes.TXT", true},
        {"*.txt; *.md", false, "a.md", true},
        {"*.txt; *.md", false, "txt", false},
        {"?", false, "a", true},
        {"?", false, "é", true},            // one character, two bytes
        {"?", false, "e\u0301", true},      // one character, two code points
        {"?", false, "🇩🇪", true},           // one character, two flags' worth of code points
        {"?", false, "ab", false},
        {"?", false, "", false},
        {"*", false, "", true},
        {"*", false, "anything", true},
        {"a*b*c", false, "abc", true},
        {"a*b*c", false, "aXbYc", true},
        {"a*b*c", false, "aaabbbc", true},
        {"a*b*c", false, "acb", false},
        // A "*" in the name is first taken literally by the pattern's "*".
        {"*", false, "*a", false},
        {"*x", false, "*ax", false},
        {"*", false, "a*", true},
        {"A*", true, "abc", false},
        {"A*", true, "Abc", true},
        {"A*", false, "abc", true},
        {"CAFÉ*", false, "café.txt", true},          // non-ASCII letters are lower-cased too
        {"caf\u00E9", false, "cafe\u0301", true},    // canonically equivalent spellings
        {"res*", false, "Résumé.pdf", false},        // accents count
        {"*.txt", false, "caf\xE9.txt", true},       // a name that is not UTF-8
        {"*é*; *a*", false, "abc", true},            // plain names meet patterns of wider characters
        {"\u212A*", true, "Kilo", true},             // the Kelvin sign is K once normalised
        {"a\r\n*", false, "a\r\nb", true},           // CR LF is one character
        {"a\n*", false, "a\nb", true},               // line breaks are not trimmed
        {" \t*.log\t ", false, "x.log", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardPattern(c.pattern, c.caseSensitive).matches(c.name), c.expected)
            << c.pattern << " / " << c.name;
}

TEST(WildcardPattern, EmptyPatterns) {
    for (const char* text : {"", ";", " ; \t;;", "   "}) {
        WildcardPattern pattern(text);
        EXPECT_TRUE(pattern.isEmpty()) << text;
        EXPECT_FALSE(pattern.matches("")) << text;
        EXPECT_FALSE(pattern.matches("a")) << text;
    }
    WildcardPattern two(" *.a ;; B? ");
    ASSERT_EQ(two.patterns.size(), 2u);
    EXPECT_EQ(two.patterns[1], (std::vector<std::string>{"b", "?"}));
    EXPECT_TRUE(WildcardPattern::containsWildcards("a?"));
    EXPECT_FALSE(WildcardPattern::containsWildcards("plain"));
}

TEST(WildcardPattern, HostilePatternsStayBounded) {
    // Each star backtracks only to the latest one, so this finishes at once; a matcher that
    // tried every split between the stars would not finish.
    std::string pattern;
    for (int k = 0; k < 200; ++k) pattern += "a*";
    pattern += "b";
    std::string name(5000, 'a');
    EXPECT_FALSE(WildcardPattern(pattern).matches(name));
    EXPECT_TRUE(WildcardPattern("*a*a*a*a*a*a*a").matches(name));
}

TEST(NameFilter, SubstringOrPattern) {
    struct Case {
        const char* filter;
        const char* name;
        bool expected;
    } cases[] = {
        {"", "anything", true},
        {"résumé", "Resume.pdf", true},
        {"RESUME", "résumé.pdf", true},
        {"res*", "Résumé.pdf", false},
        {"res*", "RESULTS", true},
        {"port", "Report.txt", true},
        {"port", "Rep ort", false},
        {" ", "a b", true},            // blanks are text to find
        {" ", "ab", false},
        {";", "a;b", true},            // no wildcard: a substring, not an empty pattern
        {"straße", "STRASSE.doc", true},
        {"שלום", "שָׁלוֹם.txt", true},   // vowel points are marks too
        {"x", "caf\xE9x", true},       // a name that is not UTF-8
        {"REP", "report", true},
        {"\u00E9", "Cafe", true},       // a filter whose folded form is plain ASCII
        {"\u044F", "ya.txt", false},
        {"port", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NameFilter(c.filter).matches(c.name), c.expected) << c.filter << " / " << c.name;
    EXPECT_FALSE(NameFilter("plain").pattern);
    EXPECT_TRUE(NameFilter("*.c").pattern);
}
