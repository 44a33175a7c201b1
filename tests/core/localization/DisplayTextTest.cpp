#include "core/localization/DisplayText.h"

#include "core/localization/L10n.h"

#include "support/RtlGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace varomel;
using varomel::test::RtlGuard;

TEST(DisplayText, VisibleNameEscapesControlsInvisiblesAndInvalidBytes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"", ""},
        {"a\nb", "a‹U+000A›b"},
        {"evil\u202Etxt.exe", "evil‹U+202E›txt.exe"},
        {"tab\tdel\x7F", "tab‹U+0009›del‹U+007F›"},
        {"zero\u200Bwidth\uFEFF", "zero‹U+200B›width‹U+FEFF›"},
        {"caf\xE9", "caf‹\\xE9›"},                 // Latin-1 byte, not UTF-8
        {"\xC3\xA9t\xC3\xA9", "été"},              // valid UTF-8 stays
        {"\xC0\xAF", "‹\\xC0›‹\\xAF›"},            // overlong "/" is invalid
        {"\xED\xA0\x80", "‹\\xED›‹\\xA0›‹\\x80›"}, // encoded surrogate
        {"\xF0\x9F\x98", "‹\\xF0›‹\\x9F›‹\\x98›"}, // truncated sequence
        {"שלום", "שלום"},
        // A name's own "‹" is escaped, as it opens every escape; "›" alone opens none.
        {"‹\\xFF›", "‹U+2039›\\xFF›"},
        {"a›b", "a›b"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText::visibleName(c.in), c.out) << c.in;
    // Two names that differ only in bytes never show alike, nor a name holding the text of an
    // escape and one holding what it stands for.
    const std::pair<std::string, std::string> pairs[] = {
        {"a\xFF", "a\xFE"}, {"‹\\xFF›", "\xFF"}, {"‹U+202E›", "\u202E"}, {"x‹U+2039›", "x‹"}};
    for (const auto& [one, other] : pairs) EXPECT_NE(DisplayText::visibleName(one), DisplayText::visibleName(other)) << one;
}

TEST(DisplayText, ShortenedNamesAreCutInTheMiddleNeverInAnEscapeOrACharacter) {
    auto repeat = [](const std::string& unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += unit;
        return out;
    };
    const std::string long320 = "Start-" + repeat("x", 306) + "-End.txt";  // 320 characters
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    } cases[] = {
        {"Weekly photos", 60, "Weekly photos"},
        {long320, 60, "Start-" + repeat("x", 24) + "…" + repeat("x", 21) + "-End.txt"},
        {"\u202Eexe.live", 60, "‹U+202E›exe.live"},  // the override shown, not obeyed
        {"\xFF\xFE" "name", 60, "‹\\xFF›‹\\xFE›name"},
        // "abcd" + escape + "efgh": cut after three characters, the escape stays whole or goes whole.
        // It takes as much room as it shows, eight characters, so it does not fit in three.
        {"abcd\u202Eefgh", 7, "abc…fgh"},
        {"ab\u202Ecdefgh", 7, "ab…fgh"},
        {"ab\u202Ecdefghijklmnop", 21, "ab‹U+202E›…ghijklmnop"},
        {repeat("e\u0301", 10), 5, "e\u0301e\u0301…e\u0301e\u0301"},  // é as two code points stays one
        {"ab‹cdefgh", 7, "ab…fgh"},  // a name's own "‹" is an escape like any other
        {"ab‹cdefghijklmnop", 21, "ab‹U+2039›…ghijklmnop"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText::shortenedName(c.in, c.limit), c.out) << c.in;
    EXPECT_EQ(DisplayText::shortenedName(long320).size(), 62u);  // 59 letters and the three bytes of "…"
}

TEST(DisplayText, VisibleTextKeepsOwnDirectionControls) {
    EXPECT_EQ(DisplayText::visibleText("x\u2068n\u2069 \u202E\u200B\n"), "x\u2068n\u2069 ‹U+202E›‹U+200B›‹U+000A›");
    EXPECT_EQ(DisplayText::visibleText("\u200E\u200F\u061C\u2066\u2067"), "\u200E\u200F\u061C\u2066\u2067");
}

TEST(DisplayText, MayReorder) {
    EXPECT_FALSE(DisplayText::mayReorder("plain name.txt"));
    EXPECT_TRUE(DisplayText::mayReorder("קובץ"));
    EXPECT_TRUE(DisplayText::mayReorder("ملف"));
    EXPECT_TRUE(DisplayText::mayReorder("x\u200Ey"));
    EXPECT_FALSE(DisplayText::mayReorder("\xFF\xFE"));
}

TEST(DisplayText, IsolatedPath) {
    EXPECT_EQ(DisplayText::isolatedPath("/"), "\u200E/");
    EXPECT_EQ(DisplayText::isolatedPath("/Users/a b/c"), "\u200E/\u2068Users\u2069/\u2068a b\u2069/\u2068c\u2069");
    EXPECT_EQ(DisplayText::isolatedPath("a//b\n"), "\u200E\u2068a\u2069//\u2068b‹U+000A›\u2069");
    // Parts without a letter run left to right whatever surrounds them: "~/Documents" never
    // reads "Documents/~" in a right-to-left sentence.
    EXPECT_EQ(DisplayText::isolatedPath("~/Documents"), "\u200E\u2066~\u2069/\u2068Documents\u2069");
    EXPECT_EQ(DisplayText::isolatedPath("/2026/שלום"), "\u200E/\u20662026\u2069/\u2068שלום\u2069");
}

TEST(DisplayText, WholePathsBreakOnlyBetweenTheirParts) {
    RtlGuard rtl(true);
    const std::string path = DisplayText::displayPath("/home/a b/Varomel Demo");
    const std::string sentence = "בחלונית (" + path + "), „a b/c”";
    // Inside the path: no-break spaces, a word joiner after the root's slash and a break after
    // each slash between two names; outside, nothing changes.
    EXPECT_EQ(DisplayText::wholePaths(sentence),
              "בחלונית (\u2066\u200E/\u2060\u2068home\u2069/\u200B\u2068a\u00A0b\u2069/\u200B"
              "\u2068Varomel\u00A0Demo\u2069\u2069), „a b/c”");
    EXPECT_EQ(DisplayText::wholePaths("no path / here"), "no path / here");
    // Never after a hyphen of a name or the "…" of a shortened path.
    EXPECT_EQ(DisplayText::wholePaths(DisplayText::displayPath("/a-b…c")),
              "\u2066\u200E/\u2060\u2068a-\u2060b…\u2060c\u2069\u2069");
}

TEST(DisplayText, AnUnbrokenNameHasNoPlaceToBreak) {
    EXPECT_EQ(DisplayText::unbrokenName("report-draft 2…x/y.txt"), "report-\u2060draft\u00A02…\u2060x/\u2060y.txt");
    EXPECT_EQ(DisplayText::unbrokenName("plain.txt"), "plain.txt");
}

TEST(DisplayText, DisplayPathAndIsolatedArgument) {
    {
        RtlGuard ltr(false);
        EXPECT_EQ(DisplayText::displayPath("/Users/me"), "/Users/me");
        EXPECT_EQ(DisplayText::displayPath("/Users/דני"), "\u2066\u200E/\u2068Users\u2069/\u2068דני\u2069\u2069");
        EXPECT_EQ(DisplayText::isolatedArgument("name.txt"), "name.txt");
        EXPECT_EQ(DisplayText::isolatedArgument("bad\xFF"), "bad‹\\xFF›");
        EXPECT_EQ(DisplayText::isolatedArgument("a\u202Eb"), "\u2068a‹U+202E›b\u2069");
        // A name quoted in a sentence shows its control characters as a list does.
        EXPECT_EQ(DisplayText::isolatedArgument("del\x7Fx\ty"), "del‹U+007F›x‹U+0009›y");
        EXPECT_EQ(DisplayText::isolatedArgument("one\ntwo"), "one\ntwo");
    }
    RtlGuard rtl(true);
    EXPECT_EQ(DisplayText::displayPath("/Users/me"), "\u2066\u200E/\u2068Users\u2069/\u2068me\u2069\u2069");
    EXPECT_EQ(DisplayText::isolatedArgument("name.txt"), "\u2068name.txt\u2069");
    EXPECT_EQ(DisplayText::isolatedArgument("~/Docs"), "\u2066\u200E\u2066~\u2069/\u2068Docs\u2069\u2069");
    // A line feed makes it text, not a path; own controls stay, foreign ones become visible.
    EXPECT_EQ(DisplayText::isolatedArgument("/a\nb"), "\u2068/a\nb\u2069");
    EXPECT_EQ(DisplayText::isolatedArgument("x\u2066y\u202Dz"), "\u2068x\u2066y‹U+202D›z\u2069");
    EXPECT_EQ(DisplayText::isolatedArgument("del\x7F"), "\u2068del‹U+007F›\u2069");
}

TEST(DisplayText, LongNamesAreShortenedInTheMiddleNeverInsideACharacterOrACode) {
    auto times = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    const std::string ff = "‹\\xFF›";
    struct Case {
        const char* what;
        std::string name, shown;
    } cases[] = {
        {"short", "report.txt", "report.txt"},
        {"short, not UTF-8", "caf\xE9", "caf‹\\xE9›"},
        {"exactly the limit", std::string(60, 'a'), std::string(60, 'a')},
        {"one over", std::string(61, 'a'), std::string(30, 'a') + "…" + std::string(29, 'a')},
        {"255 bytes", std::string(251, 'x') + ".txt", std::string(30, 'x') + "…" + std::string(25, 'x') + ".txt"},
        // Every byte shows as a code six characters wide: whole codes only.
        {"255 bytes, none UTF-8", std::string(255, '\xFF'), times(ff, 5) + "…" + times(ff, 4)},
        {"Hebrew", times("ש", 120) + ".txt", times("ש", 30) + "…" + times("ש", 25) + ".txt"},
        {"wide characters count two", times("漢", 85), times("漢", 15) + "…" + times("漢", 14)},
        {"accents stay on their letters", times("e\u0301", 100), times("e\u0301", 30) + "…" + times("e\u0301", 29)},
        {"an invisible character stays visible", std::string(40, 'a') + "\u202E" + std::string(40, 'b'),
         std::string(30, 'a') + "…" + std::string(29, 'b')},
        {"a code at the cut is kept whole or left out", std::string(28, 'a') + "\u202E" + std::string(60, 'b'),
         std::string(28, 'a') + "…" + std::string(29, 'b')},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText::shortenedName(c.name), c.shown) << c.what;

    RtlGuard ltr(false);
    const std::string path = "/home/me/" + std::string(251, 'x') + ".txt";
    EXPECT_EQ(DisplayText::shortenedPath(path), "/home/me/" + std::string(31, 'x') + "…" + std::string(35, 'x') + ".txt");
    EXPECT_EQ(DisplayText::shortenedPath("/home/me/notes.txt"), "/home/me/notes.txt");
}

TEST(DisplayText, DigitsFollowTheLocale) {
    EXPECT_EQ(DisplayText::digits(1234567, "en_US"), "1234567");
    EXPECT_EQ(DisplayText::digits(1234567, "de_DE"), "1234567");
    // Arabic as written in Egypt uses the Arabic-Indic digits.
    EXPECT_EQ(DisplayText::digits(123, "ar_EG"), "\u0661\u0662\u0663");
    EXPECT_EQ(DisplayText::digits(42, "en_US"), "42");
}

TEST(DisplayText, ByteCountUsesDecimalUnitsInTheInterfaceLanguage) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},           {1, "1 byte"},          {999, "999 bytes"},
        {1000, "1 KB"},           {1499, "1 KB"},         {999'499, "999 KB"},
        {999'500, "1 MB"},        {1'500'000, "1.5 MB"},  {2'340'000'000, "2.34 GB"},
        {5'000'000'000'000, "5 TB"}, {std::numeric_limits<std::int64_t>::max(), "9,223.37 PB"},
        {2'097'152'000, "2.1 GB"}, {6'291'456'000, "6.29 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText::byteCount(c.bytes), c.text) << c.bytes;
    L10n::setBundle(L10n::Bundle::forLanguage("de"));
    EXPECT_EQ(DisplayText::byteCount(2'340'000'000), "2,34 GB");
    L10n::setBundle(L10n::Bundle::forLanguage("fr"));
    EXPECT_EQ(DisplayText::byteCount(1'500'000), "1,5 Mo");
    // Grouped as the language groups, where a number grows that long.
    EXPECT_EQ(DisplayText::byteCount(std::numeric_limits<std::int64_t>::max()), "9\u202F223,37 Po");
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}
