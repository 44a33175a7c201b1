#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"

#include "support/RtlGuard.h"

#include <gtest/gtest.h>

using namespace varomel;
using varomel::test::RtlGuard;

namespace {

L10n::Bundle tableOf(std::unordered_map<std::string, std::string> t) { return L10n::Bundle("de", std::move(t)); }

}  // namespace

TEST(L10n, LooksUpKeysAndFallsBackToEnglish) {
    RtlGuard ltr(false);
    auto b = tableOf({{"Copy", "Kopieren"}, {"Edit||function key", "Bearb."}, {"%@ items", "%lld Objekte"}});
    EXPECT_EQ(L10n::string("Copy", {}, b, false), "Kopieren");
    EXPECT_EQ(L10n::string("Move", {}, b, false), "Move");
    EXPECT_EQ(L10n::string("Edit||function key", {}, b, false), "Bearb.");
    EXPECT_EQ(L10n::string("View||function key", {}, b, false), "View");
    EXPECT_EQ(L10n::englishText("a||b||c"), "a");
}

TEST(L10n, FormatsOnlyWhenGivenArguments) {
    RtlGuard ltr(false);
    L10n::Bundle empty;
    EXPECT_EQ(L10n::string("100%% of %@", {}, empty, false), "100%% of %@");
    EXPECT_EQ(L10n::string("100%% of %@", {"x"}, empty, false), "100% of x");
    EXPECT_EQ(L10n::string("%lld files", {static_cast<long long>(1) << 40}, empty, false), "1099511627776 files");
    EXPECT_EQ(L10n::string("%2$@ before %1$@", {"a", "b"}, empty, false), "b before a");
}

TEST(L10n, FormatterNeverReadsMissingArgumentsAndToleratesWrongTypes) {
    EXPECT_EQ(L10n::format("%@ and %@ and %lld", {"one"}), "one and  and ");
    EXPECT_EQ(L10n::format("%lld", {"text"}), "text");
    EXPECT_EQ(L10n::format("%@", {42}), "42");
    EXPECT_EQ(L10n::format("%5$@", {"a"}), "");
    EXPECT_EQ(L10n::format("50% more %", {"x"}), "50% more %");
    EXPECT_EQ(L10n::format("%05.1f|%x", {2.25, 255}), "002.2|ff");
}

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
    EXPECT_EQ(L10n::string("In %@", {"/Users/a b"}, empty, false),
              "In \u2066\u200E/\u2068Users\u2069/\u2068a b\u2069\u2069");
    EXPECT_EQ(L10n::string("%lld items", {7}, empty, false), "7 items");
}

TEST(L10n, PseudoLanguage) {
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
    EXPECT_EQ(L10n::Bundle::forLanguage("xx")->language(), "en");
    EXPECT_EQ(L10n::string("Folder", {}, *L10n::Bundle::forLanguage("de"), false), "Ordner");
}
