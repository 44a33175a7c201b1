/*
 * Walks inward from both ends of a UTF-8 text, one code point at a time, and copies what lies
 * between the first and last characters the rule keeps.
 */
#include "core/localization/Trimming.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>

namespace varomel::Trimming {

namespace {

bool isTrimmed(UChar32 c, Rule rule) {
    // The ICU macros give a negative value for ill-formed bytes, so trimming stops at them.
    if (c < 0) return false;
    if (rule == Rule::blanks) return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
    return u_isUWhiteSpace(c);
}

}  // namespace

std::string trimmed(std::string_view text, Rule rule) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = text.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (!isTrimmed(c, rule)) break;
        begin = next;
    }
    int32_t end = length;
    // In an all-blank text begin has already reached length, so this loop doesn't run and the
    // result is empty.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (!isTrimmed(c, rule)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

}  // namespace varomel::Trimming
