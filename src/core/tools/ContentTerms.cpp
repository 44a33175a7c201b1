/*
 * Tests a file's name or content against a list of terms separated by semicolons, where one
 * matching term is enough. The constructor sorts the terms once: those with wildcards are joined
 * into a single pattern that is tried on names only, and the plain ones are folded and looked for
 * as substrings in both names and contents. Content is first classified from a sample, which rules
 * out binary data and tells whether it must be decoded before the search.
 */
#include "core/tools/ContentTerms.h"

#include "core/localization/TextFolding.h"
#include "core/text/TextFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace varomel {

namespace {

constexpr std::size_t kBinarySample = 65'536;

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Finds an ASCII term (already lower case) with ASCII letter case ignored: Horspool's skip table
// keyed by lower-cased bytes.
bool containsIgnoringAsciiCase(const std::uint8_t* data, std::size_t n, std::string_view term) {
    const std::size_t m = term.size();
    if (m == 0) return true;
    if (n < m) return false;
    std::array<std::size_t, 256> skip;
    skip.fill(m);
    // The last byte is left out, so every skip is at least 1 and the search always advances. For
    // "name" the skips are n 3, a 2, m 1, and 4 for any other byte, "e" included.
    for (std::size_t i = 0; i + 1 < m; ++i) skip[static_cast<unsigned char>(term[i])] = m - 1 - i;
    // Upper case bytes share the skip of their lower case letter, so data can index the table
    // without being lowered first.
    for (int c = 'A'; c <= 'Z'; ++c) skip[static_cast<std::size_t>(c)] = skip[static_cast<std::size_t>(c - 'A' + 'a')];
    for (std::size_t i = 0; i + m <= n; i += skip[data[i + m - 1]]) {
        std::size_t j = m;
        while (j > 0 && lower(data[i + j - 1]) == static_cast<unsigned char>(term[j - 1])) --j;
        if (j == 0) return true;
    }
    return false;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A term never holds a line break, so each line can be looked at alone: lines of ASCII with the
// fast comparison, the others folded (a folded line may match where its bytes do not: "É" for "e").
bool textContains(const std::uint8_t* data, std::size_t n, const std::string& term) {
    // The fast pass covers the whole buffer at once. Only when it fails, or the term is not ASCII,
    // are the lines with other bytes folded one by one.
    if (isAscii(term) && containsIgnoringAsciiCase(data, n, term)) return true;
    const std::uint8_t* end = data + n;
    for (const std::uint8_t* line = data; line < end;) {
        const auto* newline = static_cast<const std::uint8_t*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const std::uint8_t* lineEnd = newline ? newline : end;
        if (std::any_of(line, lineEnd, [](std::uint8_t c) { return c >= 0x80; })) {
            const std::string folded = foldedForSearch(std::string_view(reinterpret_cast<const char*>(line), lineEnd - line));
            if (folded.find(term) != std::string::npos) return true;
        }
        line = lineEnd + 1;
    }
    return false;
}

}  // namespace

ContentTerms::ContentTerms(std::string_view pattern) {
    std::string wildcards;
    // A start equal to the size yields one last empty term, which ends the loop. "*.txt; foo ;"
    // gives the wildcard "*.txt" and the plain term "foo".
    for (std::size_t start = 0; start <= pattern.size();) {
        std::size_t semicolon = pattern.find(';', start);
        if (semicolon == std::string_view::npos) semicolon = pattern.size();
        const std::string_view term = trimmed(pattern.substr(start, semicolon - start));
        // Empty terms must be dropped, since an empty string is found in every name and every
        // text.
        if (!term.empty()) {
            if (WildcardPattern::containsWildcards(term)) {
                if (!wildcards.empty()) wildcards += ';';
                wildcards += term;
            } else {
                folded_.push_back(foldedForSearch(term));
            }
        }
        start = semicolon + 1;
    }
    names_ = WildcardPattern(wildcards, false);
}

bool ContentTerms::matchesName(std::string_view name) const {
    // Wildcards see the name as given. Folding it is put off until a plain term needs it.
    if (names_.matches(name)) return true;
    if (folded_.empty()) return false;
    const std::string folded = foldedForSearch(name);
    return std::any_of(folded_.begin(), folded_.end(), [&](const std::string& t) { return folded.find(t) != std::string::npos; });
}

bool ContentTerms::matchesContent(const std::uint8_t* data, std::size_t size, bool isPrefix) const {
    // With wildcard terms alone no content matches, and the data is not even classified.
    if (folded_.empty()) return false;
    const TextFile::Bytes bytes(data, size);
    // The second argument is true when the sample may stop before the end of the file, either
    // because the caller passed a prefix or because it was cut here.
    const auto sample = TextFile::classify(bytes.first(std::min(size, kBinarySample)), isPrefix || size > kBinarySample);
    if (sample == TextClassification::binary()) return false;
    const auto encoding = sample.textEncoding();
    if (encoding == TextEncodingKind::utf16LE || encoding == TextEncodingKind::utf16BE) {
        // ASCII letters take two bytes in UTF-16, so the byte search needs decoded text. All the
        // data is decoded, not just the sample, and a failure counts as no match.
        const auto text = TextFile::decode(bytes, *encoding, isPrefix);
        if (!text) return false;
        const auto* start = reinterpret_cast<const std::uint8_t*>(text->data());
        return std::any_of(folded_.begin(), folded_.end(), [&](const std::string& t) { return textContains(start, text->size(), t); });
    }
    // UTF-8, or text in an encoding of its own: searched as it is.
    return std::any_of(folded_.begin(), folded_.end(), [&](const std::string& t) { return textContains(data, size, t); });
}

}  // namespace varomel
