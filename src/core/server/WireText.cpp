/*
 * Measures, cuts and checks UTF-8 texts and lower-cases IDs for requests to the server. Counting
 * and checking walk the bytes with ICU's U8_NEXT, which moves the index on and gives a negative
 * code point for invalid input. Cutting goes by visible characters instead, with ICU's break
 * iterator.
 */
#include "core/server/WireText.h"

#include "core/localization/CharacterBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace varomel::WireText {

namespace {

// Offsets are 32-bit here, so utf16Length() measures at most INT32_MAX bytes, while isValidUtf8()
// notices the difference and refuses a longer text.
int32_t clampedLength(std::string_view text) {
    return text.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(text.size());
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = clampedLength(text);
    std::size_t units = 0;
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            units += static_cast<std::size_t>(i - start);  // each stray byte on its own
        } else {
            // Code points above U+FFFF take a surrogate pair: U+1F600 is four bytes in UTF-8 and
            // counts as 2.
            units += c > 0xFFFF ? 2 : 1;
        }
    }
    return units;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return std::string(text);  // no character is shorter than a byte
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!breaks || U_FAILURE(status)) {
        utext_close(ut);
        return std::string(text.substr(0, count));
    }
    breaks->setText(ut, status);
    std::size_t end = text.size();
    if (U_SUCCESS(status)) {
        int32_t boundary = breaks->first();
        // With a count of 1, "e" followed by U+0301 and "x" is cut at byte 3, so the accent stays
        // with its letter. DONE means the text ended first, and it is then kept whole.
        for (std::size_t n = 0; n < count && boundary != icu::BreakIterator::DONE; ++n) boundary = breaks->next();
        if (boundary != icu::BreakIterator::DONE) end = static_cast<std::size_t>(boundary);
    }
    // The iterator comes from characterBreaks() and is not freed here, so it is pointed away from
    // ut before ut is closed.
    breaks->setText(icu::UnicodeString());
    utext_close(ut);
    return std::string(text.substr(0, end));
}

bool isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = clampedLength(text);
    if (static_cast<std::size_t>(length) != text.size()) return false;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string lowerCasedId(const Uuid& id) {
    std::string text = id.string();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace varomel::WireText
