/*
 * Checks how TextFile tells text from binary data, decodes it and handles its line endings, on
 * byte strings in memory with no file touched. Table-driven tests feed classify, decode and
 * lineEndings small inputs chosen at the edges of each rule; others build long inputs around the
 * 64 KiB sample. The tests for cut prefixes run classify and then decode over the same bytes,
 * since both must accept a last character that is incomplete. The last test pins the raw values
 * and display names.
 */
#include "core/text/TextFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace varomel;
using TextFile::bytes;

namespace {

// A unit that holds a zero byte must arrive as a std::string built with its length, as the emoji
// below does: a plain literal turned into a string_view ends at its first zero.
std::string repeat(std::string_view unit, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// These are the results classify is compared with, not encoding kinds; decode takes the bare
// TextEncodingKind instead.
const auto utf8 = TextClassification::text(TextEncodingKind::utf8);
const auto utf8BOM = TextClassification::text(TextEncodingKind::utf8BOM);
const auto utf16LE = TextClassification::text(TextEncodingKind::utf16LE);
const auto utf16BE = TextClassification::text(TextEncodingKind::utf16BE);
const auto binary = TextClassification::binary();
const auto unknown = TextClassification::unknownEncoding();

}  // namespace

// The rows also fix the order of the checks. A UTF-16 mark is honoured before zero bytes count as
// binary, and too many control bytes give binary even where the bytes are invalid UTF-8 as well.
// The control limit is 5 in 100: five still pass, six do not, while tab, line feed, form feed,
// carriage return and escape are not counted.
TEST(TextClassification, ClassifiesMarksBinaryAndEncodings) {
    struct Case {
        const char* what;
        // Data with a zero byte is given an explicit length, or the string would stop at that byte
        // and the row would test something else.
        std::string data;
        TextClassification expected;
    } cases[] = {
        {"empty", "", utf8},
        {"plain ascii", "hello\n", utf8},
        {"UTF-8 Cyrillic", "Привет", utf8},
        {"FE FF alone", "\xFE\xFF", utf16BE},
        {"FE FF odd length", std::string("\xFE\xFF\x00", 3), unknown},
        {"UTF-32 LE mark alone", std::string("\xFF\xFE\x00\x00", 4), unknown},
        {"UTF-32 LE mark and more", std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), unknown},
        {"UTF-16 LE A", std::string("\xFF\xFE\x41\x00", 4), utf16LE},
        {"FF FE 00 odd length", std::string("\xFF\xFE\x00", 3), unknown},
        {"UTF-16 full of zeros", std::string("\xFE\xFF", 2) + std::string(64, '\0'), utf16BE},
        {"UTF-8 with mark", "\xEF\xBB\xBFשלום", utf8BOM},
        {"half a mark", "\xEF\xBB", unknown},
        {"mark then invalid body", "\xEF\xBB\xBF\xE9", unknown},
        {"Latin-1 accents", "caf\xE9 cr\xE8me", unknown},
        {"zero byte", std::string("text\0text", 9), binary},
        {"five control bytes in 100", repeat("\x01", 5) + std::string(95, 'a'), utf8},
        {"six control bytes in 100", repeat("\x01", 6) + std::string(94, 'a'), binary},
        {"allowed controls", repeat("\t\n\f\r\x1B", 40), utf8},
        {"Latin-1 over the control threshold", repeat("\x01\xE9", 10), binary},
        {"overlong slash", "\xC0\xAF", unknown},
        {"encoded surrogate", "\xED\xA0\x80", unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(TextFile::classify(bytes(c.data)), c.expected) << c.what;
}

TEST(TextClassification, BinaryTestLooksOnlyAtTheFirst64KiB) {
    // The zero sits at offset 65536, the first one past the sample; in the next string it sits at
    // 65535, the last one inside.
    std::string late = std::string(65536, 'a') + std::string(1, '\0') + "tail";
    EXPECT_EQ(TextFile::classify(bytes(late)), utf8);
    std::string early = std::string(65535, 'a') + std::string(1, '\0');
    EXPECT_EQ(TextFile::classify(bytes(early)), binary);
    // The mark is not part of the sample: its bytes do not shift the window.
    std::string marked = "\xEF\xBB\xBF" + std::string(65535, 'a') + std::string(1, '\0');
    // The zero is at file offset 65538 but at 65535 after the three mark bytes, so a window that
    // counted the mark would miss it.
    EXPECT_EQ(TextFile::classify(bytes(marked)), binary);
}

// A prefix cut inside a multi-byte character is still the text it starts.
TEST(TextClassification, PrefixCutMidCharacterStaysText) {
    for (std::string_view word : {"Привет мир ", "שלום עולם ", "مرحبا بالعالم "}) {
        const std::string text = repeat(word, 8000);
        // Guards against an empty test: at least one cut per word must split a character. In the
        // Cyrillic text, 20 bytes a repeat, cut 65531 falls 11 bytes into a repeat, halfway
        // through the sixth letter.
        bool cutMidCharacter = false;
        // Ten cuts in a row on both sides of 65536, so the end of the data falls before, at and
        // after the end of the binary sample.
        for (size_t cut = 65530; cut < 65540; ++cut) {
            const std::string prefix = text.substr(0, cut);
            // Read as a whole file, the cut character still makes it invalid.
            if (TextFile::classify(bytes(prefix)) != utf8) {
                EXPECT_EQ(TextFile::classify(bytes(prefix)), unknown);
                cutMidCharacter = true;
            }
            EXPECT_EQ(TextFile::classify(bytes(prefix), true), utf8) << word << " cut at " << cut;
            const auto decoded = TextFile::decode(bytes(prefix), TextEncodingKind::utf8, true);
            ASSERT_TRUE(decoded) << word << " cut at " << cut;
            EXPECT_TRUE(text.starts_with(*decoded));
            // An incomplete UTF-8 character is at most three bytes long, so decoding may drop no
            // more than that from the end.
            EXPECT_GE(decoded->size() + 3, prefix.size());
        }
        EXPECT_TRUE(cutMidCharacter) << word;
    }
    // Bytes that are broken, not merely cut, still fail.
    EXPECT_EQ(TextFile::classify(bytes("abc\xE9z\xD0"), true), unknown);
    // A UTF-16 prefix cut between the two bytes of a unit, or inside a surrogate pair.
    const std::string emoji = std::string("\xFF\xFE", 2) + repeat(std::string("\x3D\xD8\x00\xDE", 4), 10);
    // The whole string is 42 bytes: the mark and ten pairs of four. Cuts at 41, 40 and 39 all
    // spoil only the tenth pair, so nine emoji remain.
    for (size_t cut : {emoji.size() - 1, emoji.size() - 2, emoji.size() - 3}) {
        const std::string prefix = emoji.substr(0, cut);
        EXPECT_EQ(TextFile::classify(bytes(prefix), true), utf16LE) << cut;
        EXPECT_EQ(TextFile::decode(bytes(prefix), TextEncodingKind::utf16LE, true), repeat("😀", 9)) << cut;
    }
}

TEST(TextClassification, DecodeDropsTheMarkAndRefusesInvalidBytes) {
    struct Case {
        std::string data;
        TextEncodingKind as;
        // No value means the bytes were refused; an empty string is a successful decode, as for a
        // mark with nothing after it.
        std::optional<std::string> expected;
    } cases[] = {
        {"", TextEncodingKind::utf8, ""},
        {"\xFE\xFF", TextEncodingKind::utf16BE, ""},
        {std::string("\xFF\xFE\x41\x00", 4), TextEncodingKind::utf16LE, "A"},
        {std::string("\xFE\xFF\x04\x1F\x05\xD0", 6), TextEncodingKind::utf16BE, "Пא"},
        {"\xEF\xBB\xBFhi", TextEncodingKind::utf8BOM, "hi"},
        {"caf\xC3\xA9", TextEncodingKind::utf8, "café"},
        {"caf\xE9", TextEncodingKind::utf8, std::nullopt},
        {std::string("\xFF\xFE\x00\xD8", 4), TextEncodingKind::utf16LE, std::nullopt},  // lone surrogate
        {std::string("\xFE\xFF\x00", 3), TextEncodingKind::utf16BE, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TextFile::decode(bytes(c.data), c.as), c.expected) << c.data;
}

TEST(TextClassification, LineEndingsCountDominantAndMixed) {
    struct Case {
        std::string text;
        // CR LF counts as one ending, not as a cr and an lf. On a tie lf wins over crlf, and crlf
        // over cr; text without endings reports lf.
        LineEnding dominant;
        bool mixed;
    } cases[] = {
        {"", LineEnding::lf, false},
        {"no ending", LineEnding::lf, false},
        {"a\r\nb\r\nc\nd", LineEnding::crlf, true},
        {"a\nb\r\n", LineEnding::lf, true},  // tie goes to lf
        {"a\rb", LineEnding::cr, false},
        {"\r\r\n", LineEnding::crlf, true},   // one cr, one crlf: crlf beats cr on a tie
        {"\n\r\n", LineEnding::lf, true},     // one lf, one crlf
        {"\r\r\n\r", LineEnding::cr, true},   // two cr beat one crlf
        {"\n\r", LineEnding::lf, true},
    };
    for (const auto& c : cases) {
        const auto counted = TextFile::lineEndings(c.text);
        // PrintToString escapes the control characters, which would otherwise garble the failure
        // message.
        EXPECT_EQ(counted.dominant, c.dominant) << testing::PrintToString(c.text);
        EXPECT_EQ(counted.mixed, c.mixed) << testing::PrintToString(c.text);
    }
    // The five bytes after "d" hold four endings, CR, CR LF, LF and CR, and so become four line
    // feeds.
    EXPECT_EQ(TextFile::normalizeLineEndings("a\r\nb\rc\nd\r\r\n\n\r"), "a\nb\nc\nd\n\n\n\n");
}

TEST(TextClassification, RawValuesAndNames) {
    for (auto kind : {TextEncodingKind::utf8, TextEncodingKind::utf8BOM, TextEncodingKind::utf16LE, TextEncodingKind::utf16BE})
        EXPECT_EQ(textEncodingKindFromRaw(toRaw(kind)), kind);
    for (auto ending : {LineEnding::lf, LineEnding::crlf, LineEnding::cr}) EXPECT_EQ(lineEndingFromRaw(toRaw(ending)), ending);
    // An unknown raw value gives no kind rather than a default.
    EXPECT_EQ(textEncodingKindFromRaw("UTF8"), std::nullopt);
    EXPECT_EQ(displayName(TextEncodingKind::utf16LE), "UTF-16 LE (BOM)");
    EXPECT_EQ(displayName(TextEncodingKind::utf8BOM), "UTF-8 with BOM");
    EXPECT_EQ(displayName(LineEnding::crlf), "CRLF (Windows)");
}
