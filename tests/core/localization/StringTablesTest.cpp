// Checks the string tables themselves: every translation asks for the same arguments as its key,
// and every key that the code passes to L(…) is present in every table.
#include "core/localization/L10n.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace varomel;

namespace {

// The literal first arguments of L("…") calls in our sources (adjacent literals joined).
std::set<std::string> keysUsedInCode() {
    std::set<std::string> keys;
    const std::regex call(R"re((?:^|[^A-Za-z0-9_])L\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)[,)])re");
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    for (const char* dir : {"src/core", "src/app"}) {
        auto root = test::sourceRoot() / dir;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            auto ext = e.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
                std::string joined;
                std::string lits = (*it)[1];
                for (std::sregex_iterator l(lits.begin(), lits.end(), literal); l != end; ++l) joined += (*l)[1];
                // Undo the escapes our sources use in keys.
                std::string key;
                for (size_t i = 0; i < joined.size(); ++i) {
                    if (joined[i] == '\\' && i + 1 < joined.size()) {
                        char n = joined[++i];
                        key += n == 'n' ? '\n' : n == 't' ? '\t' : n;
                    } else {
                        key += joined[i];
                    }
                }
                keys.insert(key);
            }
        }
    }
    return keys;
}

// Whether `form` is `key` less one integer or string argument, the count a plural form may write
// out in its word.
bool leavesOutOneCount(const std::vector<std::pair<int, char>>& key, const std::vector<std::pair<int, char>>& form) {
    if (form.size() + 1 != key.size()) return false;
    for (std::size_t left = 0; left < key.size(); ++left) {
        if (key[left].second != 'i' && key[left].second != 's') continue;
        auto rest = key;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(left));
        if (rest == form) return true;
    }
    return false;
}

}  // namespace

TEST(StringTables, TranslationsKeepTheirKeysSpecifiers) {
    for (const auto& lang : L10n::interfaceLanguages()) {
        for (const auto& [key, value] : L10n::rawTable(lang)) {
            for (const auto& text : value.variants()) {
                // A form other than "other" may leave out the count that chooses it, and only that.
                const bool withoutCount = value.hasForms() && text != value.forms.at("other") &&
                                          leavesOutOneCount(L10n::specifierSignature(L10n::englishText(key)),
                                                            L10n::specifierSignature(text));
                if (!withoutCount) {
                    EXPECT_EQ(L10n::specifierSignature(text), L10n::specifierSignature(L10n::englishText(key)))
                        << lang << ": " << key << " → " << text;
                }
                EXPECT_FALSE(text.empty()) << lang << ": " << key;
            }
        }
    }
}

// Arabic's dual names its number ("ملفان" is "two files"): no digit stands before it, and the
// arguments after the count it leaves out still land in their places.
TEST(StringTables, TheArabicDualWritesNoNumber) {
    const auto arabic = L10n::Bundle::forLanguage("ar");
    const auto shown = [&](const std::string& key, const std::vector<FormatArg>& args) {
        return L10n::string(key, args, *arabic, false);
    };
    const std::string two = shown("%lld files", {2LL});
    EXPECT_EQ(two.find_first_of("2"), std::string::npos) << two;
    EXPECT_EQ(two.find("\u0662"), std::string::npos) << two;  // ٢
    EXPECT_NE(two.find("ملفان"), std::string::npos) << two;
    const std::string three = shown("%lld files", {3LL});
    EXPECT_NE(three.find("٣"), std::string::npos) << three;
    const std::string left = shown("%lld items were left in place (%@): %@.", {2LL, std::string("A"), std::string("B")});
    EXPECT_LT(left.find('A'), left.find('B')) << left;
    EXPECT_EQ(left.find("٢"), std::string::npos) << left;
    // "7 of 2 items": the count kept is the first, the dual the second.
    const std::string ofTwo = shown("%lld of %lld items", {1LL, 2LL});
    EXPECT_NE(ofTwo.find("١"), std::string::npos) << ofTwo;
    EXPECT_EQ(ofTwo.find("٢"), std::string::npos) << ofTwo;
    for (const auto& [key, value] : L10n::rawTable("ar")) {
        if (!value.hasForms() || !value.forms.count("two")) continue;
        const auto& dual = value.forms.at("two");
        const auto wanted = L10n::specifierSignature(L10n::englishText(key));
        EXPECT_TRUE(wanted.empty() || leavesOutOneCount(wanted, L10n::specifierSignature(dual))) << key << " → " << dual;
    }
}

TEST(StringTables, PluralFormsUseTheLanguagesOwnCategories) {
    // A category the language does not have ("few" in German) is never chosen, so its text
    // would silently go unused; without "other" the counts it leaves fall back to English.
    for (const auto& lang : L10n::interfaceLanguages()) {
        const auto bundle = L10n::Bundle::forLanguage(lang);
        std::set<std::string> categories;
        for (double n : {0.0, 1.0, 1.5, 2.0, 3.0, 5.0, 11.0, 21.0, 100.0, 1e6})
            categories.insert(bundle->pluralCategory(n));
        for (const auto& [key, value] : L10n::rawTable(lang)) {
            if (!value.hasForms()) continue;
            EXPECT_TRUE(value.forms.count("other")) << lang << ": " << key;
            for (const auto& [category, text] : value.forms)
                EXPECT_TRUE(categories.count(category)) << lang << ": " << key << " has " << category;
        }
    }
}

TEST(StringTables, EveryKeyUsedInCodeIsInEveryTable) {
    auto keys = keysUsedInCode();
    ASSERT_FALSE(keys.empty());
    for (const auto& lang : L10n::interfaceLanguages()) {
        auto table = L10n::rawTable(lang);
        for (const auto& key : keys) EXPECT_TRUE(table.count(key)) << lang << " lacks: " << key;
    }
}

TEST(StringTables, EveryTableHasTheSameKeys) {
    auto english = L10n::rawTable("en");
    for (const auto& lang : L10n::interfaceLanguages()) {
        auto table = L10n::rawTable(lang);
        for (const auto& [key, value] : english) EXPECT_TRUE(table.count(key)) << lang << " lacks: " << key;
        for (const auto& [key, value] : table) EXPECT_TRUE(english.count(key)) << lang << " has extra: " << key;
    }
}

TEST(StringTables, TextsNameKeysTheWayLinuxKeyboardsDo) {
    // Keys are named in words (Ctrl, Shift, Alt, Enter), never by the symbols of another
    // platform's keyboards.
    const char* symbols[] = {"\u2318", "\u2325", "\u2303", "\u21E7", "\u21A9", "\u232B", "\u21E5"};
    for (const auto& lang : L10n::interfaceLanguages()) {
        for (const auto& [key, value] : L10n::rawTable(lang)) {
            for (const char* symbol : symbols) {
                EXPECT_EQ(key.find(symbol), std::string::npos) << lang << " key: " << key;
                for (const auto& text : value.variants())
                    EXPECT_EQ(text.find(symbol), std::string::npos) << lang << ": " << text;
            }
        }
    }
}
