#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varomel {

// Whole-name patterns separated by ";": "*" stands for any run of characters, "?" for exactly
// one. A character is an extended grapheme cluster; canonically equivalent ones are equal.
// Immutable once built, so it may be shared between threads.
struct WildcardPattern {
    // Each pattern as its characters (NFC), trimmed and, unless case-sensitive, lower-cased.
    // Never holds an empty pattern.
    std::vector<std::vector<std::string>> patterns;
    bool caseSensitive = false;

    explicit WildcardPattern(std::string_view text, bool caseSensitive = false);

    // True when one of the patterns matches the whole name; false when there is none.
    bool matches(std::string_view name) const;
    bool isEmpty() const { return patterns.empty(); }

    static bool containsWildcards(std::string_view text);

private:
    // Each pattern as one byte per character when all of its characters are single bytes, else
    // empty: a plain ASCII name is then matched in place, without being copied and split.
    std::vector<std::string> bytePatterns_;
};

}  // namespace varomel
