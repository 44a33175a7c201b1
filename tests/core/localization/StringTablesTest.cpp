// Checks the string tables themselves: every translation asks for the same arguments as its key,
// and every key that the code passes to L(…) is present in every table.
#include "core/localization/L10n.h"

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
        auto root = std::filesystem::path(VAROMEL_SOURCE_DIR) / dir;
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

}  // namespace

TEST(StringTables, TranslationsKeepTheirKeysSpecifiers) {
    for (const auto& lang : L10n::interfaceLanguages()) {
        for (const auto& [key, value] : L10n::rawTable(lang)) {
            EXPECT_EQ(L10n::specifierSignature(value), L10n::specifierSignature(L10n::englishText(key)))
                << lang << ": " << key << " → " << value;
            EXPECT_FALSE(value.empty()) << lang << ": " << key;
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
                EXPECT_EQ(value.find(symbol), std::string::npos) << lang << ": " << value;
            }
        }
    }
}
