#include "core/paths/NameEditing.h"

#include "core/localization/DisplayText.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace varomel::NameEditing {

std::string edited(const std::string& original, const std::string& typed) {
    // The original as the field showed it, piece by piece: a character, or the escape of an
    // invisible character or of a byte that is not UTF-8.
    struct Shown {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };
    std::vector<Shown> shown;
    const auto* s = reinterpret_cast<const std::uint8_t*>(original.data());
    const auto length = static_cast<std::int32_t>(original.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) i = begin + 1;  // one byte that is not UTF-8, escaped on its own
        const auto from = static_cast<std::size_t>(begin), to = static_cast<std::size_t>(i);
        shown.push_back({from, to, DisplayText::visibleName(original.substr(from, to - from))});
    }

    std::size_t head = 0, headBytes = 0;
    while (head < shown.size() && typed.compare(headBytes, shown[head].text.size(), shown[head].text) == 0) {
        headBytes += shown[head].text.size();
        ++head;
    }
    std::size_t tail = shown.size(), tailBytes = 0;
    while (tail > head) {
        const std::string& text = shown[tail - 1].text;
        if (typed.size() - headBytes - tailBytes < text.size() ||
            typed.compare(typed.size() - tailBytes - text.size(), text.size(), text) != 0)
            break;
        tailBytes += text.size();
        --tail;
    }
    const std::size_t keptHead = head ? shown[head - 1].end : 0;
    const std::size_t keptTail = tail < shown.size() ? shown[tail].begin : original.size();
    return original.substr(0, keptHead) + typed.substr(headBytes, typed.size() - headBytes - tailBytes) +
           original.substr(keptTail);
}

}  // namespace varomel::NameEditing
