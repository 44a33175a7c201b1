/*
 * Decides whether raw bytes are text in one of four encodings and turns them into UTF-8 strings
 * with plain line feeds. Loading a file runs classify first, hands the encoding it found to
 * decode, then counts the line endings and only after that normalizes them, because normalizing
 * erases what the count needs. For UTF-16 classify goes by the leading bytes and the length alone,
 * so decode may still refuse bytes that were classified as text. Bad input comes back as an empty
 * optional or a classification, not as an exception.
 */
#include "core/text/TextFile.h"

#include "core/localization/L10n.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace varomel {

namespace {

// The entries stand in the order of the enum: toRaw indexes with the enum value and
// textEncodingKindFromRaw casts the index back, so the two must change together. kLineEndingRaw is
// tied to LineEnding in the same way.
constexpr std::array<std::string_view, 4> kEncodingRaw = {"utf8", "utf8BOM", "utf16LE", "utf16BE"};
constexpr std::array<std::string_view, 3> kLineEndingRaw = {"lf", "crlf", "cr"};

size_t bomLength(TextEncodingKind kind) {
    switch (kind) {
        case TextEncodingKind::utf8: return 0;
        case TextEncodingKind::utf8BOM: return 3;
        case TextEncodingKind::utf16LE:
        case TextEncodingKind::utf16BE: return 2;
    }
    return 0;
}

bool isUtf16(TextEncodingKind kind) { return kind == TextEncodingKind::utf16LE || kind == TextEncodingKind::utf16BE; }

// At most this many bytes after the mark are sampled, so a zero byte further in does not make a
// file binary.
constexpr size_t kBinarySample = 65536;

// Text files hold tabs, line breaks, form feeds and terminal escapes; other control bytes are
// rare in text, and a zero byte is never there (UTF-16 is recognised before this runs).
bool looksBinary(TextFile::Bytes data) {
    const size_t n = std::min(data.size(), kBinarySample);
    size_t controls = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        if (b == 0) return true;
        if (b < 32 && b != 9 && b != 10 && b != 12 && b != 13 && b != 27) ++controls;
    }
    // Binary means more than one control byte in twenty: of 100 bytes, 5 controls still pass as
    // text (100 > 100 is false) and 6 do not. An empty run gives 0 > 0 and counts as text.
    return controls * 20 > n;
}

bool isValidUtf8(TextFile::Bytes data) {
    const auto* s = data.data();
    // ICU indexes with int32_t, so a run must be shorter than 2 GiB.
    const int32_t length = static_cast<int32_t>(data.size());
    for (int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        // Moves i past the whole sequence and makes c negative for an ill-formed one, including a
        // sequence cut off by the end of the run.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// The length of the run without a character that the end of a prefix cut in two.
size_t wholeCharacterLength(TextFile::Bytes data, TextEncodingKind encoding) {
    size_t length = data.size();
    const size_t bom = bomLength(encoding);
    if (isUtf16(encoding)) {
        // Drops half a code unit: 7 bytes with a 2-byte mark leave 5, so the length becomes 6. The
        // run must be at least as long as its mark, or the subtraction wraps around.
        length -= (length - bom) % 2;
        if (length >= bom + 2) {
            const std::uint8_t a = data[length - 2], b = data[length - 1];
            const char16_t last = encoding == TextEncodingKind::utf16LE ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
            // The other half of this surrogate pair lies beyond the prefix; left in, it would make
            // the strict converter refuse the whole text.
            if (U16_IS_LEAD(last)) length -= 2;
        }
        return length;
    }
    // Only a sequence that is valid so far is trimmed; broken bytes at the end stay and fail.
    const auto* body = data.data() + bom;
    int32_t bodyLength = static_cast<int32_t>(length - bom);
    // A body of 41 E2 82 shrinks to 1 byte, since E2 82 is the start of a three-byte character.
    U8_TRUNCATE_IF_INCOMPLETE(body, 0, bodyLength);
    return bom + static_cast<size_t>(bodyLength);
}

std::optional<std::string> decodeUtf16(TextFile::Bytes body, bool littleEndian) {
    if (body.size() % 2 != 0) return std::nullopt;
    std::u16string units(body.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const std::uint8_t a = body[2 * i], b = body[2 * i + 1];
        units[i] = littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    }
    if (units.empty()) return std::string();
    // The strict converter: an unpaired surrogate is an error, never a replacement character.
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // With no buffer the call only measures: it sets needed and reports an overflow, which is the
    // expected outcome here and not a failure.
    u_strToUTF8(nullptr, 0, &needed, units.data(), static_cast<int32_t>(units.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<size_t>(needed), '\0');
    // ICU functions return at once when handed a failed status, so the overflow from measuring
    // must be cleared before converting.
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), needed, nullptr, units.data(), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace

std::string_view toRaw(TextEncodingKind kind) { return kEncodingRaw[static_cast<size_t>(kind)]; }

std::optional<TextEncodingKind> textEncodingKindFromRaw(std::string_view raw) {
    for (size_t i = 0; i < kEncodingRaw.size(); ++i)
        if (kEncodingRaw[i] == raw) return static_cast<TextEncodingKind>(i);
    return std::nullopt;
}

std::string displayName(TextEncodingKind kind) {
    switch (kind) {
        case TextEncodingKind::utf8: return "UTF-8";
        case TextEncodingKind::utf8BOM: return L("UTF-8 with BOM");
        case TextEncodingKind::utf16LE: return "UTF-16 LE (BOM)";
        case TextEncodingKind::utf16BE: return "UTF-16 BE (BOM)";
    }
    return {};
}

std::string_view toRaw(LineEnding ending) { return kLineEndingRaw[static_cast<size_t>(ending)]; }

std::optional<LineEnding> lineEndingFromRaw(std::string_view raw) {
    for (size_t i = 0; i < kLineEndingRaw.size(); ++i)
        if (kLineEndingRaw[i] == raw) return static_cast<LineEnding>(i);
    return std::nullopt;
}

std::string displayName(LineEnding ending) {
    switch (ending) {
        case LineEnding::lf: return L("LF (Unix/macOS)");
        case LineEnding::crlf: return L("CRLF (Windows)");
        case LineEnding::cr: return L("CR (classic Mac)");
    }
    return {};
}

std::string_view characters(LineEnding ending) {
    switch (ending) {
        case LineEnding::lf: return "\n";
        case LineEnding::crlf: return "\r\n";
        case LineEnding::cr: return "\r";
    }
    return "\n";
}

std::optional<TextEncodingKind> TextClassification::textEncoding() const {
    if (const auto* t = std::get_if<Text>(&value)) return t->encoding;
    return std::nullopt;
}

namespace TextFile {

TextClassification classify(Bytes data, bool isPrefix) {
    const size_t n = data.size();
    auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
        return n >= mark.size() && std::equal(mark.begin(), mark.end(), data.begin());
    };
    if (startsWith({0xFE, 0xFF}) || startsWith({0xFF, 0xFE})) {
        const bool littleEndian = data[0] == 0xFF;
        // FF FE 00 00 is the mark of UTF-32 LE, which is not supported.
        if (littleEndian && n >= 4 && data[2] == 0 && data[3] == 0) return TextClassification::unknownEncoding();
        // A whole UTF-16 file has an even length; a prefix may end inside a unit, which decode
        // trims.
        if (n % 2 != 0 && !isPrefix) return TextClassification::unknownEncoding();
        return TextClassification::text(littleEndian ? TextEncodingKind::utf16LE : TextEncodingKind::utf16BE);
    }
    const TextEncodingKind candidate = startsWith({0xEF, 0xBB, 0xBF}) ? TextEncodingKind::utf8BOM : TextEncodingKind::utf8;
    const size_t length = isPrefix ? wholeCharacterLength(data, candidate) : n;
    const Bytes body = data.subspan(bomLength(candidate), length - bomLength(candidate));
    // Tested before validity, because a zero byte is valid UTF-8 and would otherwise pass as text.
    if (looksBinary(body)) return TextClassification::binary();
    return isValidUtf8(body) ? TextClassification::text(candidate) : TextClassification::unknownEncoding();
}

// The mark is skipped by its length and not compared, so the encoding should be the one classify
// found for these bytes. encode also calls this, with utf8, just to check that its text is valid.
std::optional<std::string> decode(Bytes data, TextEncodingKind encoding, bool isPrefix) {
    const size_t bom = bomLength(encoding);
    if (data.size() < bom) return std::nullopt;
    const size_t length = isPrefix ? wholeCharacterLength(data, encoding) : data.size();
    const Bytes body = data.subspan(bom, length - bom);
    if (isUtf16(encoding)) return decodeUtf16(body, encoding == TextEncodingKind::utf16LE);
    if (!isValidUtf8(body)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(body.data()), body.size());
}

LineEndingCount lineEndings(std::string_view text) {
    size_t lf = 0, crlf = 0, cr = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++crlf;
                // Steps over the line feed so that the pair is not counted again as a lone LF.
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == '\n') {
            ++lf;
        }
    }
    LineEndingCount result;
    result.mixed = (lf > 0) + (crlf > 0) + (cr > 0) > 1;
    // LF wins its ties and CRLF wins over an equal number of CR: 2 LF and 2 CRLF give LF, 3 CRLF
    // and 3 CR give CRLF. Text without line endings keeps the default, LF.
    if (crlf > lf && crlf >= cr) result.dominant = LineEnding::crlf;
    else if (cr > lf && cr > crlf) result.dominant = LineEnding::cr;
    return result;
}

// Turns "a\r\nb\rc" into "a\nb\nc" in one pass. Running it on its own result changes nothing, and
// encode relies on the outcome holding no CR when it expands each LF to the wanted ending.
std::string normalizeLineEndings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace TextFile

}  // namespace varomel
