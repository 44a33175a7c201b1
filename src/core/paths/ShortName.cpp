/*
 * Finds where each displayed character starts as a byte offset, then joins the head and tail of a
 * long name around an ellipsis, cutting only at those offsets.
 */
#include "core/paths/ShortName.h"

#include "core/paths/DisplayText.h"
#include "core/paths/CharacterBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <vector>

namespace varomel::ShortName {

std::string visible(const std::string& name, std::size_t maxCharacters) {
    const std::string shown = DisplayText::visibleName(name);  // valid UTF-8 from here on
    if (shown.size() <= maxCharacters) return shown;  // no character is shorter than a byte
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    // Over a UTF-8 UText the iterator reports byte offsets, so they index `shown` directly.
    UText* text = utext_openUTF8(nullptr, shown.data(), static_cast<int64_t>(shown.size()), &status);
    std::vector<std::size_t> starts;  // where each character begins, escapes taken whole
    if (breaks && U_SUCCESS(status)) {
        breaks->setText(text, status);
        static const std::string open = "\u2039", close = "\u203A";
        std::size_t escapeEnd = 0;
        for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE && static_cast<std::size_t>(at) < shown.size();
             at = breaks->next()) {
            const auto offset = static_cast<std::size_t>(at);
            if (offset < escapeEnd) continue;
            starts.push_back(offset);
            if (shown.compare(offset, open.size(), open) == 0) {
                const auto end = shown.find(close, offset);
                const auto inside =
                    end == std::string::npos ? std::string() : shown.substr(offset + open.size(), end - offset - open.size());
                // "U+202E" has 6 bytes inside, "\xFF" has 4; an opening mark that is never closed
                // leaves `inside` empty and counts as ordinary text.
                if (inside.size() >= 4 && inside.size() <= 8 && (inside.rfind("U+", 0) == 0 || inside.rfind("\\x", 0) == 0))
                    escapeEnd = end + close.size();
            }
        }
        // The iterator is not freed here, so it must let go of the bytes of `shown` before they
        // are destroyed.
        breaks->setText(icu::UnicodeString());
    }
    utext_close(text);
    // When the iterator or the text could not be had, `starts` is empty and the name comes back
    // whole.
    if (starts.size() <= maxCharacters || maxCharacters < 3) return shown;
    // For 60: 30 in front, 29 behind, one for the ellipsis.
    const std::size_t head = maxCharacters / 2, tail = maxCharacters - 1 - head;  // and the ellipsis
    return shown.substr(0, starts[head]) + "\u2026" + shown.substr(starts[starts.size() - tail]);
}

}  // namespace varomel::ShortName
