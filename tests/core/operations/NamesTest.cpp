/*
 * Pins down how item names are checked, split and generated, down to exact bytes and wording. Name
 * checks run through a helper that turns the thrown error into its reason text, so accepted and
 * refused names fit in one table. The generators take a predicate that says whether a name is
 * taken; most cases feed it a fixed set, and the last test asks a real folder. Reasons and the
 * "(old)" suffix depend on the process-wide language bundle, so the expected strings hold only
 * while the matching language is set.
 */
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/paths/NameGenerator.h"

#include "core/localization/L10n.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <set>

using namespace varomel;
using varomel::test::TempDir;

namespace {

// The reason validateName gives, or "" when it accepts the name.
std::string refusal(const std::string& name) {
    try {
        ItemActions::validateName(name);
        return "";
    } catch (const FileOperationError& e) {
        auto* invalid = e.as<FileOperationError::InvalidName>();
        EXPECT_TRUE(invalid);
        // The error must carry the name exactly as it was passed in, blanks and malformed bytes
        // included.
        EXPECT_EQ(invalid->name, name);
        return invalid->reason;
    }
}

// The count is of repetitions, not bytes: "é" takes two bytes in UTF-8, so 128 of them make 256
// bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The set is moved into the returned predicate, which therefore owns its names and can outlive the
// call. Matching is by exact bytes, so letter case counts.
NameGenerator::IsTaken takenAmong(std::set<std::string> names) {
    return [names = std::move(names)](const std::string& n) { return names.count(n) > 0; };
}

// ICU replaces malformed input with U+FFFD while decoding, so a string cut inside a character does
// not come back byte for byte.
bool validUtf8(const std::string& s) {
    auto u = icu::UnicodeString::fromUTF8(s);
    std::string back;
    u.toUTF8String(back);
    return back == s;
}

}  // namespace

TEST(ValidateName, RefusesOnlyWhatCannotNameAnItem) {
    // The reasons are compared as English text, so the language has to be set before the first
    // name is checked.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    const std::string empty = "a name can’t be empty.", dots = "“.” and “..” are reserved.",
                      slash = "a name can’t contain “/”.", nul = "a name can’t contain a NUL character.",
                      tooLong = "the name is longer than 255 bytes.";
    struct Case {
        // An empty reason means the name is accepted, matching what refusal returns when nothing
        // is thrown.
        std::string name, reason;
    } cases[] = {
        {"", empty},
        {"   ", empty},
        {"\t\u00A0\u3000", empty},           // tab and Unicode space separators
        {repeat(" ", 300), empty},           // empty wins over too long
        {"\n", ""},                          // a line break is not white space here
        {" . ", ""},
        {".", dots},
        {"..", dots},
        {"...", ""},
        {"a/b", slash},
        {" /", slash},
        {std::string("a\0b", 3), nul},
        {repeat("a", 255), ""},
        {repeat("a", 256), tooLong},
        {repeat("é", 127) + "a", ""},        // 255 bytes
        {repeat("é", 128), tooLong},         // 128 characters, 256 bytes
        {".hidden", ""},
        {"a:b", ""},
        {" trailing ", ""},
        {"ctrl\x01", ""},
        {"caf\xE9", ""},                     // not UTF-8, still a name
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.name), c.reason) << "name: " << c.name;

    try {
        ItemActions::validateName("a/b");
        FAIL();
    } catch (const FileOperationError& e) {
        // The full message quotes the name and then repeats the reason text that the table checks
        // on its own.
        EXPECT_EQ(e.message(), "“a/b” can’t be used as a name: a name can’t contain “/”.");
    }
}

TEST(NameGenerator, SplitsStemAndExtension) {
    struct Case {
        std::string name;
        bool isFolder;
        std::string stem;
        // The extension comes without its dot. No extension is an empty optional rather than an
        // empty string: "notes." has nothing after its dot, so the dot stays in the stem.
        std::optional<std::string> ext;
    } cases[] = {
        {"report.txt", false, "report", "txt"},   {"archive.tar.gz", false, "archive.tar", "gz"},
        {".profile", false, ".profile", {}},      {"notes.", false, "notes.", {}},
        {"a..b", false, "a..b", {}},              {"README", false, "README", {}},
        {"Old.Stuff", true, "Old.Stuff", {}},     {".config.json", false, ".config", "json"},
    };
    for (const auto& c : cases) {
        auto [stem, ext] = NameGenerator::splitExtension(c.name, c.isFolder);
        EXPECT_EQ(stem, c.stem) << c.name;
        EXPECT_EQ(ext, c.ext) << c.name;
    }
}

// keepBothName counts on from a number that follows a blank at the end of the stem, and writes it
// back without leading zeros: "Scan 007" gives "Scan 8". Six digits still count, so 999999 becomes
// 1000000, but the seven of 1234567 are taken as part of the name and get " 2" after them. The
// other two generators leave such a number alone and append their word.
TEST(NameGenerator, FirstFreeNamesWhenOnlyTheWantedNameIsTaken) {
    struct Case {
        std::string name;
        bool isFolder;
        std::string keepBoth, duplicate, old;
    } cases[] = {
        {"report.txt", false, "report 2.txt", "report copy.txt", "report (old).txt"},
        {"report 2.txt", false, "report 3.txt", "report 2 copy.txt", "report 2 (old).txt"},
        {"Photos 7", true, "Photos 8", "Photos 7 copy", "Photos 7 (old)"},
        {"Photos", true, "Photos 2", "Photos copy", "Photos (old)"},
        {"Scan 007.jpg", false, "Scan 8.jpg", "Scan 007 copy.jpg", "Scan 007 (old).jpg"},
        {"Manual 3.1.pdf", false, "Manual 3.1 2.pdf", "Manual 3.1 copy.pdf", "Manual 3.1 (old).pdf"},
        {"Log 1234567.txt", false, "Log 1234567 2.txt", "Log 1234567 copy.txt", "Log 1234567 (old).txt"},
        {"Run 999999", true, "Run 1000000", "Run 999999 copy", "Run 999999 (old)"},
        {"Page ٣.txt", false, "Page ٣ 2.txt", "Page ٣ copy.txt", "Page ٣ (old).txt"},  // Arabic-Indic digit
        {"v2.txt", false, "v2 2.txt", "v2 copy.txt", "v2 (old).txt"},  // no blank before the digits
        {".profile", false, ".profile 2", ".profile copy", ".profile (old)"},
        {"Old.Stuff", true, "Old.Stuff 2", "Old.Stuff copy", "Old.Stuff (old)"},
        {"a copy.txt", false, "a copy 2.txt", "a copy copy.txt", "a copy (old).txt"},
    };
    for (const auto& c : cases) {
        // Only the original name is taken, so each generator's first candidate is free and is what
        // comes back.
        auto taken = takenAmong({c.name});
        EXPECT_EQ(NameGenerator::keepBothName(c.name, c.isFolder, taken), c.keepBoth);
        EXPECT_EQ(NameGenerator::duplicateName(c.name, c.isFolder, taken), c.duplicate);
        EXPECT_EQ(NameGenerator::oldName(c.name, c.isFolder, taken), c.old);
    }
}

TEST(NameGenerator, CountsOnPastTakenCandidatesAskingOncePerCandidate) {
    std::vector<std::string> asked;
    // Recording each question shows both the order of the candidates and that none is asked about
    // twice. "report.txt" is never asked about, since a duplicate always gets a suffix.
    auto taken = [&](const std::string& n) {
        asked.push_back(n);
        return n == "report.txt" || n == "report copy.txt" || n == "report copy 2.txt";
    };
    EXPECT_EQ(NameGenerator::duplicateName("report.txt", false, taken), "report copy 3.txt");
    EXPECT_EQ(asked, (std::vector<std::string>{"report copy.txt", "report copy 2.txt", "report copy 3.txt"}));
    // The counter of an old name goes inside the brackets, unlike that of a copy.
    EXPECT_EQ(NameGenerator::oldName("notes.txt", false, takenAmong({"notes (old).txt"})), "notes (old 2).txt");
    // "a.txt" itself is not in the set, yet it is not offered: counting starts at 2 and passes the
    // taken 2 and 3.
    EXPECT_EQ(NameGenerator::keepBothName("a.txt", false, takenAmong({"a 2.txt", "a 3.txt"})), "a 4.txt");
}

// The item moved aside keeps the user's language: a Hebrew window never shows "(old)".
TEST(NameGenerator, OldNamesSayOldInTheInterfaceLanguage) {
    struct Case {
        const char* language;
        std::string first, second;
    } cases[] = {
        {"en", "notes (old).txt", "notes (old 2).txt"},
        {"he", "notes (ישן).txt", "notes (ישן 2).txt"},
        {"de", "notes (alt).txt", "notes (alt 2).txt"},
        {"ru", "notes (старый).txt", "notes (старый 2).txt"},
    };
    for (const auto& c : cases) {
        L10n::setBundle(L10n::Bundle::forLanguage(c.language));
        EXPECT_EQ(NameGenerator::oldName("notes.txt", false, takenAmong({"notes.txt"})), c.first) << c.language;
        // With the first old name taken as well, the counter has to appear beside the translated
        // word.
        EXPECT_EQ(NameGenerator::oldName("notes.txt", false, takenAmong({"notes.txt", c.first})), c.second) << c.language;
    }
    // The bundle outlasts this test, and later ones expect "(old)", so English is put back.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

// A generated name must still fit one path component; the stem gives way first, never the
// number, and nothing is cut in the middle of a character.
TEST(NameGenerator, LongNamesAreShortenedToFit) {
    auto none = takenAmong({});
    std::string longAscii = repeat("a", 251) + ".txt";  // 255 bytes
    auto keep = NameGenerator::keepBothName(longAscii, false, none);
    EXPECT_EQ(keep.size(), 255u);
    // " 2.txt" takes 6 of the 255 bytes, which leaves 249 for the stem; " copy.txt" below takes 9
    // and leaves 246.
    EXPECT_EQ(keep, repeat("a", 249) + " 2.txt");
    auto dup = NameGenerator::duplicateName(longAscii, false, none);
    EXPECT_EQ(dup, repeat("a", 246) + " copy.txt");

    std::string longWide = repeat("é", 125) + ".txt";  // 254 bytes
    auto wide = NameGenerator::oldName(longWide, false, none);
    // The suffix and extension take 10 bytes, leaving 245 for two-byte characters. Only 122 of
    // them fit whole, so the result is 254 bytes and the limit is not met exactly.
    EXPECT_LE(wide.size(), 255u);
    EXPECT_TRUE(validUtf8(wide));
    EXPECT_EQ(wide.substr(wide.size() - 10), " (old).txt");

    std::string shortEnough = repeat("b", 240) + ".txt";
    // 240 + 6 bytes is within the limit, so nothing is cut.
    EXPECT_EQ(NameGenerator::keepBothName(shortEnough, false, none), repeat("b", 240) + " 2.txt");
}

// A legal name can be one character, a dot and an extension of 250 bytes or more: when the stem
// alone cannot make room, the extension is shortened too, after the stem's first character.
TEST(NameGenerator, ExtensionGivesWayWhenTheStemCannotMakeRoom) {
    auto none = takenAmong({});
    const std::string b250 = repeat("b", 250), b253 = repeat("b", 253);
    // Each expected length is the limit minus what must stay. "1 copy." is 7 bytes, so 248 of the
    // extension remain. "ab" first shrinks to "a", then "a (old)." takes 8 and leaves 247. "é
    // (old)." takes 9 and leaves 246, which is 123 two-byte characters. With a limit of 4, "1 2"
    // and a dot leave no room for the two bytes of "é".
    struct Case {
        std::string generated, expected;
    } cases[] = {
        {NameGenerator::keepBothName("1." + b253, false, none), "1 2." + repeat("b", 251)},
        {NameGenerator::keepBothName("1." + b250, false, takenAmong({"1 2." + b250})), "1 3." + b250},
        {NameGenerator::duplicateName("1." + b250, false, none), "1 copy." + repeat("b", 248)},
        {NameGenerator::oldName("ab." + b250, false, none), "a (old)." + repeat("b", 247)},
        {NameGenerator::oldName("é." + repeat("ü", 125), false, none), "é (old)." + repeat("ü", 123)},
        // The Trash's own limit leaves room for the info file's suffix.
        {NameGenerator::fitted("1", "", b250, 245), "1." + repeat("b", 243)},
        {NameGenerator::fitted("1", " 2", b250, 245), "1 2." + repeat("b", 241)},
        // No room for a single character of extension: the dot goes with it.
        {NameGenerator::fitted("1", " 2", "é", 4), "1 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.generated, c.expected);
        EXPECT_TRUE(validUtf8(c.generated)) << c.generated;
    }
}

TEST(NameGenerator, ExistsCheckerCountsDanglingLinks) {
    TempDir dir;
    dir.write("file");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    // The checker is bound to one folder and is asked with bare names.
    auto taken = NameGenerator::existsChecker(dir.path());
    EXPECT_TRUE(taken("file"));
    // The link's target does not exist, but the link still occupies its name. A check that
    // followed links would call the name free.
    EXPECT_TRUE(taken("dangling"));
    EXPECT_FALSE(taken("free"));
    EXPECT_EQ(NameGenerator::keepBothName("dangling", false, taken), "dangling 2");
}
