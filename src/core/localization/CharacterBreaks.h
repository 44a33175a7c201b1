#pragma once

#include <unicode/brkiter.h>

#include <memory>

namespace varomel {

// The calling thread's iterator over grapheme clusters (what a user sees as one character), or
// null when ICU cannot make one. Callers give it their text and hand it back empty
// (setText(icu::UnicodeString())), as it outlives the text it is given.
inline icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return breaks.get();
}

}  // namespace varomel
