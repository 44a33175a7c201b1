/*
 * Checks checksums, DOS time words, the deflate stream, error texts and the test for a .zip name,
 * without building an archive. Two helpers serve the tests: one makes repeatable noise, the other
 * pushes a text through a compressing and then a decompressing stream and returns what comes out.
 * The date tests share a fixture that changes the time zone of the whole process, so a zone has to
 * be set before a local time is computed, and the former zone comes back after the test.
 */
#include "core/zip/CRC32.h"
#include "core/zip/DOSDate.h"
#include "core/zip/DeflateStream.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"
#include "core/zip/ZipName.h"

#include "core/localization/L10n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <zlib.h>

namespace varomel {
namespace {

// The generator's output is fixed by the C++ standard, so a seed gives the same bytes on every run
// and a failure can be repeated. Such bytes hardly compress, which the deflate tests rely on for
// large packed data.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(CRC32, MatchesTheStandardCheckValueInOnePieceOrMany) {
    CRC32 empty;
    EXPECT_EQ(empty.value(), 0u);

    CRC32 whole, split;
    whole.update(bytesOf("123456789"));
    EXPECT_EQ(whole.value(), 0xCBF43926u);
    // Nine updates of one byte must end at the same value as one update of nine, so the state has
    // to carry over between calls.
    for (char c : std::string("123456789")) split.update(bytesOf(std::string(1, c)));
    EXPECT_EQ(split.value(), 0xCBF43926u);
}

TEST(CRC32, AgreesWithZlibAtEveryAlignmentAndLength) {
    // The eight-byte loop and the byte loop must hand over correctly at any offset.
    auto data = randomBytes(4099, 7);
    for (std::size_t start : {0u, 1u, 3u, 7u}) {
        for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 63u, 4000u}) {
            // The furthest slice ends at 7 + 4000 = 4007, inside the 4099 bytes, so subspan stays
            // in range.
            auto piece = bytesOf(data).subspan(start, length);
            CRC32 ours;
            // Splitting at a third moves the hand-over as well: 4000 becomes 1333 and 2667, while
            // lengths 0 and 1 make the first update an empty one.
            ours.update(piece.subspan(0, length / 3));
            ours.update(piece.subspan(length / 3));
            EXPECT_EQ(ours.value(), ::crc32(0, piece.data(), static_cast<uInt>(piece.size())))
                << "start " << start << " length " << length;
        }
    }
}

class DOSDateTest : public ::testing::Test {
protected:
    // Changing the variable is not enough by itself; tzset makes the C library read it again.
    void setZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // The environment belongs to the process, so a zone left behind would leak into later tests. A
    // variable that was unset is removed again rather than set to an empty text.
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Seconds since the epoch for a wall-clock time in the zone set last. The tm fields count
    // years from 1900 and months from 0, so 2024-02-29 goes in as 124, 1, 29.
    std::int64_t local(int y, int mo, int d, int h, int mi, int s) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        // A negative value lets mktime work out whether daylight saving time applies on that date.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    // Filled when the fixture is constructed, before a test body can call setZone. It keeps a copy
    // because the pointer from getenv may not survive a later setenv.
    std::optional<std::string> saved_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST_F(DOSDateTest, EncodesFieldsAndDecodesTheirWallClockTime) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        setZone(zone);
        SCOPED_TRACE(zone);
        // The table sits inside the loop because local() gives other numbers in each zone, while
        // the expected words stay the same. For the 2024 case the year is stored as 2024 - 1980 =
        // 44 and second 59 as 59 / 2 = 29, which decodes to 58.
        struct Case {
            std::int64_t when, expectedBack;
            std::uint16_t time, date;
        } cases[] = {
            // Before 1980: the first moment the field can hold, not 1980 with the old month and day.
            {local(1975, 6, 15, 12, 0, 0), local(1980, 1, 1, 0, 0, 0), 0, (0 << 9) | (1 << 5) | 1},
            {local(1979, 12, 31, 23, 59, 59), local(1980, 1, 1, 0, 0, 0), 0, (0 << 9) | (1 << 5) | 1},
            // Odd seconds are stored one second early.
            {local(2024, 2, 29, 10, 11, 59), local(2024, 2, 29, 10, 11, 58), (10 << 11) | (11 << 5) | 29,
             (44 << 9) | (2 << 5) | 29},
        };
        for (const auto& c : cases) {
            auto words = DOSDate::encode(c.when);
            EXPECT_EQ(words.time, c.time);
            EXPECT_EQ(words.date, c.date);
            auto back = DOSDate::decode(words.time, words.date);
            // An assertion that ends the test, since the next line dereferences the optional.
            ASSERT_TRUE(back);
            EXPECT_EQ(std::chrono::system_clock::to_time_t(*back), c.expectedBack);
        }
    }
}

TEST_F(DOSDateTest, YearsPastTheFieldAreStoredAsItsLastMoment) {
    setZone("UTC");
    // 2200 - 1980 = 220 does not fit the seven bits of the year, whose largest value is 127, the
    // year 2107.
    auto words = DOSDate::encode(local(2200, 1, 1, 0, 0, 0));
    EXPECT_EQ(words.date >> 9, 127);
    EXPECT_EQ((words.date >> 5) & 0xF, 12);
}

// Returns plain after packing and unpacking it in pieces of at most piece bytes, which must not be
// 0 or the loops would never advance.
std::string roundTrip(const std::string& plain, std::size_t piece) {
    DeflateStream enc(true), dec(false);
    std::string packed, out;
    auto intoPacked = [&](std::span<const std::uint8_t> b) { packed.append(b.begin(), b.end()); };
    for (std::size_t i = 0; i < plain.size(); i += piece)
        enc.process(bytesOf(plain).subspan(i, std::min(piece, plain.size() - i)), false, intoPacked);
    // No piece above was marked as the last, so this call without input is what ends the stream;
    // for an empty plain it is the sole call.
    enc.process({}, true, intoPacked);
    EXPECT_TRUE(enc.finished());
    auto intoOut = [&](std::span<const std::uint8_t> b) { out.append(b.begin(), b.end()); };
    // Unlike the packing side, the last piece itself carries the end mark: 700 packed bytes in
    // pieces of 333 arrive as 333, 333 and 34, the last one with true.
    for (std::size_t i = 0; i < packed.size(); i += piece) {
        std::size_t n = std::min(piece, packed.size() - i);
        dec.process(bytesOf(packed).subspan(i, n), i + n == packed.size(), intoOut);
    }
    if (packed.empty()) dec.process({}, true, intoOut);
    EXPECT_TRUE(dec.finished());
    return out;
}

TEST(DeflateStream, RoundTripsThroughBuffersOfEverySize) {
    std::string text;
    // Lines of 7 or 8 bytes give about 1.58 million bytes, so even pieces of 1 << 20 split the
    // text in two, whereas the 700000 bytes of noise go in as one.
    for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i % 97) + "\n";  // > buffer once inflated
    EXPECT_EQ(roundTrip(text, 1 << 20), text);
    EXPECT_EQ(roundTrip(text, 333), text);
    auto noise = randomBytes(700000, 3);
    EXPECT_EQ(roundTrip(noise, 1 << 20), noise);
    EXPECT_EQ(roundTrip("", 10), "");
}

TEST(DeflateStream, EndsOnceAndIgnoresLaterCalls) {
    DeflateStream enc(true);
    std::string packed;
    enc.process({}, true, [&](std::span<const std::uint8_t> b) { packed.append(b.begin(), b.end()); });
    EXPECT_TRUE(enc.finished());
    EXPECT_FALSE(packed.empty());  // the encoding of no bytes is still a stream end
    bool called = false;
    enc.process(bytesOf("more"), true, [&](std::span<const std::uint8_t>) { called = true; });
    EXPECT_FALSE(called);
}

TEST(DeflateStream, RefusesCutAndGarbledData) {
    std::string text(100000, 'x');
    // A step of 7 shares no factor with 26, so the letters vary (a, h, o, v, c and so on) and the
    // packed data is more than one long run.
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    DeflateStream enc(true);
    std::string packed;
    auto sink = [&](std::span<const std::uint8_t> b) { packed.append(b.begin(), b.end()); };
    enc.process(bytesOf(text), true, sink);

    // Hands over all the data as final and drops the output, so the result is simply whether it
    // throws.
    auto decode = [](const std::string& data) {
        DeflateStream dec(false);
        dec.process(bytesOf(data), true, [](std::span<const std::uint8_t>) {});
    };
    EXPECT_NO_THROW(decode(packed));
    // Caught by hand rather than with EXPECT_THROW, so that the error's value can be compared and
    // not just its type.
    try {
        decode(packed.substr(0, packed.size() / 2));
        FAIL() << "a cut stream was accepted";
    } catch (const ZipError& e) {
        EXPECT_EQ(e, ZipError::corrupt("data"));
    }
    EXPECT_THROW(decode(std::string("\xff\xff\xff\xff", 4)), ZipError);  // reserved block type
}

TEST(DeflateStream, ErrorsOfTheOutputPassThrough) {
    DeflateStream enc(true);
    // A type unrelated to ZipError, so catching it shows that the sink's own exception arrives
    // unconverted.
    struct Stop {};
    EXPECT_THROW(enc.process(bytesOf(std::string(10, 'a')), true, [](std::span<const std::uint8_t>) { throw Stop{}; }),
                 Stop);
}

TEST(ZipError, MessagesInEnglish) {
    // The expected texts below are English, so the language is fixed before a message is asked
    // for.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    struct Case {
        ZipError error;
        const char* message;
    } cases[] = {
        {ZipError::encrypted("a.txt"), "“a.txt” is encrypted; encrypted archives are not supported."},
        {ZipError::unsupportedMethod("a.txt", 12345), "“a.txt” uses compression method 12345, which is not supported."},
        {ZipError::corrupt("data"), "“data” is damaged in the archive."},
        {ZipError::checksumMismatch("a.txt"), "“a.txt” failed its checksum; the archive may be damaged."},
        {ZipError::unsafePath("../x"), "“../x” has an unsafe path (absolute or containing “..”) and was not extracted."},
        {ZipError::unsafeLink("l"), "The symbolic link “l” points outside the extracted folder and was not created."},
        {ZipError::tooLarge("big.iso"), "“big.iso” is 4 GB or larger, which needs ZIP64 (not supported)."},
        {ZipError::notAZip(), "The file is not a ZIP archive or is damaged."},
        {ZipError::zip64Unsupported(),
         "ZIP64 archives (larger than 4 GB or with more than 65,535 entries) are not supported."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
    // Equality has to cover the name and the method number, not just the kind of error; the
    // cut-stream test above depends on that.
    EXPECT_NE(ZipError::corrupt("a"), ZipError::corrupt("b"));
    EXPECT_NE(ZipError::unsupportedMethod("a", 1), ZipError::unsupportedMethod("a", 2));
}

// Extract, the context menu and Ask all ask this one question.
TEST(ZipName, TheExtensionZipInAnyCaseAndNothingElse) {
    // What counts is the last dot and that something stands before it: “.hidden.zip” qualifies,
    // while “.zip” is a hidden file without an extension.
    const struct {
        const char* name;
        bool zip;
    } cases[] = {
        {"a.zip", true},       {"Photos.ZIP", true}, {"b.Zip", true},   {"a.tar.zip", true},
        {".hidden.zip", true}, {".zip", false},      {".ZIP", false},   {"zip", false},
        {"a.zip.txt", false},  {"a.zipx", false},    {"a_zip", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZipName::isZip(c.name), c.zip) << c.name;
}

}  // namespace
}  // namespace varomel
