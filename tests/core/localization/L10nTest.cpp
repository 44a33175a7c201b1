/*
 * Turns keys and arguments into text and compares it with the exact sentence expected. A key is
 * itself the English text, so what a table can't supply is read from the key. L10n::string gets a
 * bundle, which holds one language's table, and a flag for the pseudo language; format,
 * specifierSignature and pseudoText are also tested alone. The interface direction lies outside
 * the bundle, so tests that depend on it make an RtlGuard before the first lookup.
 */
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include "support/RtlGuard.h"

#include <gtest/gtest.h>

using namespace varomel;
using varomel::test::RtlGuard;

namespace {

L10n::Bundle tableOf(std::unordered_map<std::string, std::string> t) { return L10n::Bundle("de", std::move(t)); }

// A key with its arguments in one language, and the text it must give.
struct Sentence {
    const char* language;
    const char* key;
    std::vector<FormatArg> args;
    std::string expected;
};

}  // namespace

// The table is searched with the whole key, the part after "||" included, but a miss shows only
// what comes before the first "||": "View||function key" gives "View".
TEST(L10n, LooksUpKeysAndFallsBackToEnglish) {
    RtlGuard ltr(false);
    auto b = tableOf({{"Copy", "Kopieren"}, {"Edit||function key", "Bearb."}, {"%@ items", "%lld Objekte"}});
    EXPECT_EQ(L10n::string("Copy", {}, b, false), "Kopieren");
    EXPECT_EQ(L10n::string("Move", {}, b, false), "Move");
    EXPECT_EQ(L10n::string("Edit||function key", {}, b, false), "Bearb.");
    EXPECT_EQ(L10n::string("View||function key", {}, b, false), "View");
    EXPECT_EQ(L10n::englishText("a||b||c"), "a");
}

// Only a call with arguments treats the text as a format; without them it comes back as it stands,
// "%%" included.
TEST(L10n, FormatsOnlyWhenGivenArguments) {
    RtlGuard ltr(false);
    L10n::Bundle empty;
    EXPECT_EQ(L10n::string("100%% of %@", {}, empty, false), "100%% of %@");
    EXPECT_EQ(L10n::string("100%% of %@", {"x"}, empty, false), "100% of x");
    // The cast must precede the shift, since shifting an int by 40 bits is undefined; 2^40 also
    // shows that counts aren't cut to 32 bits.
    EXPECT_EQ(L10n::string("%lld files", {static_cast<long long>(1) << 40}, empty, false), "1099511627776 files");
    EXPECT_EQ(L10n::string("%2$@ before %1$@", {"a", "b"}, empty, false), "b before a");
}

// A specifier without an argument leaves nothing and the text around it stays, hence the two
// spaces in the first result. When the types differ, the argument's own decides, and a percent
// sign that starts no known specifier is kept.
TEST(L10n, FormatterNeverReadsMissingArgumentsAndToleratesWrongTypes) {
    EXPECT_EQ(L10n::format("%@ and %@ and %lld", {"one"}), "one and  and ");
    EXPECT_EQ(L10n::format("%lld", {"text"}), "text");
    EXPECT_EQ(L10n::format("%@", {42}), "42");
    EXPECT_EQ(L10n::format("%5$@", {"a"}), "");
    EXPECT_EQ(L10n::format("50% more %", {"x"}), "50% more %");
    // 2.25 is exact in binary, so one decimal is a tie that rounds to the even digit, 2.2; width
    // five then adds the zeros.
    EXPECT_EQ(L10n::format("%05.1f|%x", {2.25, 255}), "002.2|ff");
}

// A signature pairs each argument's position with its kind, 's' for %@ and 'i' for %lld, in order
// of position, so a translation may reorder arguments but not change their kinds.
TEST(L10n, TranslationWithOtherSpecifiersFallsBackToEnglish) {
    EXPECT_EQ(L10n::specifierSignature("%@ of %lld"), (std::vector<std::pair<int, char>>{{1, 's'}, {2, 'i'}}));
    EXPECT_EQ(L10n::specifierSignature("%2$lld von %1$@"), L10n::specifierSignature("%@ of %lld"));
    EXPECT_NE(L10n::specifierSignature("%lld"), L10n::specifierSignature("%@"));
}

TEST(L10n, StringArgumentsAreIsolatedInRightToLeftInterface) {
    L10n::Bundle empty;
    {
        RtlGuard ltr(false);
        EXPECT_EQ(L10n::string("Open “%@”?", {"report.txt"}, empty, false), "Open “report.txt”?");
        EXPECT_EQ(L10n::string("%lld", {7}, empty, false), "7");
    }
    RtlGuard rtl(true);
    EXPECT_EQ(L10n::string("Open “%@”?", {"report.txt"}, empty, false), "Open “\u2068report.txt\u2069”?");
    // A path is held left to right as a whole, and each component is isolated by itself, so that a
    // right-to-left name can't reorder the slashes.
    EXPECT_EQ(L10n::string("In %@", {"/Users/a b"}, empty, false),
              "In \u2066\u200E/\u2068Users\u2069/\u2068a b\u2069\u2069");
    EXPECT_EQ(L10n::string("%lld items", {7}, empty, false), "7 items");
}

TEST(L10n, PseudoLanguage) {
    // The dots grow with the text: four characters get one, six two, nine three, ten four, and
    // empty text still one. Specifiers and "%%" stay unchanged, so that the result can still be
    // filled.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Copy", "[Çöpý ·]"},
        {"OK", "[ØK ·]"},
        {"Cancel", "[Çáñçél ··]"},
        {"%@ (link)", "[%@ (líñk) ···]"},
        {"", "[ ·]"},
        {"100%% done", "[100%% döñé ····]"},
        {"e\u0301", "[e\u0301 ·]"},  // a letter with a combining mark is one character, not in the map
        {"\u00E9", "[\u00E9 ·]"},
    };
    for (const auto& c : cases) EXPECT_EQ(L10n::pseudoText(c.in), c.out) << c.in;
    L10n::Bundle empty;
    RtlGuard ltr(false);
    EXPECT_EQ(L10n::string("Copy", {}, empty, true), "[Çöpý ·]");
}

TEST(L10n, BundlesOfEveryLanguageLoad) {
    for (const auto& lang : L10n::interfaceLanguages()) {
        auto b = L10n::Bundle::forLanguage(lang);
        EXPECT_EQ(b->language(), lang);
        EXPECT_FALSE(b->table().empty()) << lang;
    }
    // An unknown code gives the English bundle, not null, so the result can be dereferenced at
    // once.
    EXPECT_EQ(L10n::Bundle::forLanguage("xx")->language(), "en");
    EXPECT_EQ(L10n::string("Folder", {}, *L10n::Bundle::forLanguage("de"), false), "Ordner");
}

TEST(L10n, CountsChooseTheLanguagesPluralForm) {
    // Left to right even for Arabic and Hebrew, so inserted strings carry no isolates except where
    // a case notes it.
    RtlGuard ltr(false);
    const Sentence cases[] = {
        {"en", "%lld files", {0}, "0 files"},
        {"en", "%lld files", {1}, "1 file"},
        {"en", "%lld files", {2}, "2 files"},
        {"ru", "%lld files", {1}, "1 файл"},
        {"ru", "%lld files", {2}, "2 файла"},
        {"ru", "%lld files", {5}, "5 файлов"},
        {"ru", "%lld files", {21}, "21 файл"},
        {"ru", "%lld files", {11}, "11 файлов"},
        {"ar", "%lld files", {0}, "٠ ملف"},
        {"ar", "%lld files", {1}, "١ ملف"},
        {"ar", "%lld files", {2}, "ملفان"},
        {"ar", "%lld files", {3}, "٣ ملفات"},
        {"ar", "%lld files", {11}, "١١ ملفًا"},
        {"ar", "%lld files", {100}, "١٠٠ ملف"},
        {"he", "%lld items", {1}, "1 פריט"},
        {"he", "%lld items", {2}, "2 פריטים"},
        {"he", "%lld items", {3}, "3 פריטים"},
        {"fr", "%lld folders", {0}, "0 dossier"},
        {"fr", "%lld folders", {1}, "1 dossier"},
        {"fr", "%lld folders", {2}, "2 dossiers"},
        {"en", "%lld files", {static_cast<long long>(1) << 40}, "1099511627776 files"},
        // With two counts the noun follows the second.
        {"en", "%lld of %lld items", {1, 1}, "1 of 1 item"},
        {"en", "%lld of %lld items", {1, 5}, "1 of 5 items"},
        {"ru", "%lld of %lld items", {3, 21}, "3 из 21 объекта"},
        {"en", "Measuring… %@ so far (%lld of %lld folders)", {"2 MB", 0, 1}, "Measuring… 2 MB so far (0 of 1 folder)"},
        // A count may come grouped as text, in any script's digits; a name made of digits after
        // the noun is not the count.
        {"en", "%lld found in %@ items", {1, "1,234"}, "1 found in 1,234 items"},
        {"en", "%lld found in %@ items", {0, "1"}, "0 found in 1 item"},
        {"ru", "%@ files", {"1\u00A0021"}, "1\u00A0021 файл"},
        {"ar", "%@ files", {"\u0661\u0662"}, "\u2068\u0661\u0662\u2069 ملفًا"},  // Arabic digits may reorder, so they come isolated
        {"en", "%lld items tagged “%@”", {1, "2024"}, "1 item tagged “2024”"},
        {"en", "%@ bytes", {"1 KB"}, "1 KB bytes"},  // not a number: the "other" form
        // Without arguments a key with forms gives its "other" form.
        {"en", "%lld files", {}, "%lld files"},
    };
    // Russian goes by the last digits: 21 and the grouped 1021 take the form of 1, but 11 that of
    // 5.
    for (const auto& c : cases) {
        auto bundle = L10n::Bundle::forLanguage(c.language);
        EXPECT_EQ(L10n::string(c.key, c.args, *bundle, false), c.expected) << c.language << " " << c.key;
    }
    // Pseudo text starts from the form the count chose, "file" for 1, not from the key's "files".
    EXPECT_EQ(L10n::string("%lld files", {1}, *L10n::Bundle::forLanguage("en"), true), "[1 fílé ··]");
}

TEST(L10n, CountsInSentencesAreWrittenInTheLanguagesDigits) {
    const Sentence cases[] = {
        {"ar", "%lld of %lld selected, %@", {2, 3, "١ KB"}, "تم تحديد ٢ من ٣، \u2068١ KB\u2069"},
        {"ar", "%lld items", {0}, "٠ عنصر"},
        {"ar", "%lld of %lld items will be renamed.", {3, 3}, "ستُعاد تسمية ٣ من أصل ٣ من العناصر."},
        {"ar", "Searching… %lld found", {-1234}, "جارٍ البحث… عُثر على -١٢٣٤"},
        {"ar", "%@ bytes", {57}, "٥٧ بايت"},  // an integer given for %@ is a count too
        // What names rather than counts keeps its ASCII digits: a name, a number put into a file
        // name, a format's code.
        {"ar", "%lld items tagged “%@”", {12, "F5 2024"}, "١٢ عنصرًا بالوسم «\u2068F5 2024\u2069»"},
        {"ar", "(old %lld)", {AsciiNumber{2}}, "(قديم 2)"},
        {"he", "%lld of %lld selected, %@", {2, 3, "1 KB"}, "נבחרו: 2 מתוך 3, \u20681 KB\u2069"},
        {"en", "%lld of %lld selected, %@", {2, 3, "1 KB"}, "2 of 3 selected, 1 KB"},
        {"de", "%lld items", {1234}, "1234 Objekte"},
    };
    for (const auto& c : cases) {
        // Here the direction follows the language, so Arabic and Hebrew expect isolates around
        // strings. The std::string copies matter: == on two char pointers would compare addresses.
        RtlGuard direction(std::string(c.language) == "ar" || std::string(c.language) == "he");
        EXPECT_EQ(L10n::string(c.key, c.args, *L10n::Bundle::forLanguage(c.language), false), c.expected)
            << c.language << " " << c.key;
    }
    // Hexadecimal, octal and character conversions are codes.
    EXPECT_EQ(L10n::format("%lld|%d|%x|%o|%c", {12, 7, 255, 8, 65}, "ar"), "١٢|٧|ff|10|A");
}

TEST(L10n, PluralFormsWithOtherSpecifiersOrMissingCategoriesFallBack) {
    RtlGuard ltr(false);
    // Forms are judged one by one: the "other" that asks for %@ where its key has %lld is dropped,
    // and its "one" stays. A category without a form takes the entry's "other", as 1 folder does;
    // without that too, the English text is used, as for 3 items. An entry left with no form is
    // not in the table at all.
    const L10n::Bundle de("de", L10n::parseTable(R"({
        "%lld files": {"one": "%lld Datei", "other": "%@ Dateien"},
        "%lld folders": {"other": "%lld Ordner"},
        "%lld items": {"one": "%lld Objekt", "few": "%lld Objekte"},
        "%lld lines": {"one": 1},
        "Copy": "Kopieren"
    })"));
    EXPECT_EQ(L10n::string("%lld files", {1}, de, false), "1 Datei");
    EXPECT_EQ(L10n::string("%lld files", {2}, de, false), "2 files");  // its "other" was dropped
    EXPECT_EQ(L10n::string("%lld folders", {1}, de, false), "1 Ordner");
    EXPECT_EQ(L10n::string("%lld items", {3}, de, false), "3 items");  // German has no "few"
    EXPECT_EQ(L10n::string("%lld lines", {1}, de, false), "1 lines");
    EXPECT_EQ(L10n::string("Copy", {}, de, false), "Kopieren");
    EXPECT_EQ(de.table().count("%lld lines"), 0u);
}
