/*
 * Carries names between bytes and UTF-16 so that toName(toUnicode(name)) gives back the same
 * bytes, valid UTF-8 or not.
 */
#include "core/tools/NameUnicode.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace varomel::NameUnicode {

icu::UnicodeString toUnicode(std::string_view name) {
    icu::UnicodeString out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < length;) {
        int32_t next = i;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0) {
            // Byte 0xFF becomes U+DCFF. Only one byte is consumed, although U8_NEXT may have
            // passed several: for E2 82 41, E2 and 82 each get their own surrogate and 41 is still
            // read as "A".
            out.append(static_cast<char16_t>(0xDC00 + s[i]));
            ++i;
        } else {
            out.append(c);
            i = next;
        }
    }
    return out;
}

std::string toName(const icu::UnicodeString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.length()));
    for (int32_t i = 0; i < text.length();) {
        // char32At joins a proper surrogate pair into one code point, so only lone surrogates
        // reach the range test below.
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00);
            continue;
        }
        // Any other lone surrogate can only come from a typed escape; it has no UTF-8 form.
        const UChar32 scalar = U_IS_SURROGATE(c) ? 0xFFFD : c;
        char buf[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, scalar);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace varomel::NameUnicode
