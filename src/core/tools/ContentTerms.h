#pragma once

#include "core/tools/WildcardPattern.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varomel {

// What a search inside files looks for: the pattern split on ";" into terms, each trimmed of
// spaces and tabs. A term with "*" or "?" matches names only; any other term matches a name that
// contains it or a text file that contains it, letter case and accents ignored. Immutable once
// built, so it may be shared between threads.
class ContentTerms {
public:
    explicit ContentTerms(std::string_view pattern);

    bool isEmpty() const { return names_.isEmpty() && folded_.empty(); }
    bool hasTextTerms() const { return !folded_.empty(); }

    bool matchesName(std::string_view name) const;
    // Whether the bytes of a file (its start, when `isPrefix`) are text that holds a text term.
    // Binary data never matches; UTF-16 with its mark is read as text.
    bool matchesContent(const std::uint8_t* data, std::size_t size, bool isPrefix) const;

private:
    WildcardPattern names_{""};
    std::vector<std::string> folded_;  // the text terms, folded for searching
};

}  // namespace varomel
