#include "core/tools/WildcardPattern.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucasemap.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace varomel {

namespace {

// A text split into its characters: `text` in NFC, character k is text[bounds[k], bounds[k+1]).
struct Characters {
    std::string text;
    std::vector<size_t> bounds;

    size_t size() const { return bounds.size() - 1; }
    std::string_view at(size_t k) const {
        return std::string_view(text).substr(bounds[k], bounds[k + 1] - bounds[k]);
    }
};

bool isPlainAscii(std::string_view s) {
    // A CR LF pair is one character, so texts with CR take the full road.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

std::string lowercased(std::string_view s) {
    // One per thread, as a case map may not be shared; it goes with its thread.
    thread_local icu::LocalUCaseMapPointer map([] {
        UErrorCode status = U_ZERO_ERROR;
        return ucasemap_open("", 0, &status);
    }());
    std::string out(s.size() + 16, '\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucasemap_utf8ToLower(map.getAlias(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                              static_cast<int32_t>(s.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) return std::string(s);
        out.resize(static_cast<size_t>(length));
        return out;
    }
}

std::string nfc(std::string text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer->isNormalizedUTF8(text, status)) return text;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    status = U_ZERO_ERROR;
    normalizer->normalizeUTF8(0, text, sink, nullptr, status);
    return U_SUCCESS(status) ? out : text;
}

// Lower-cases (unless asked not to), normalises and splits `source` into `out`, reusing its storage.
void split(std::string_view source, bool lowerCase, Characters& out) {
    out.bounds.clear();
    if (isPlainAscii(source)) {
        out.text.assign(source);
        if (lowerCase)
            for (char& c : out.text)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (size_t k = 0; k <= out.text.size(); ++k) out.bounds.push_back(k);
        return;
    }
    out.text = nfc(lowerCase ? lowercased(source) : std::string(source));
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, out.text.data(), static_cast<int64_t>(out.text.size()), &status);
    if (breaks && U_SUCCESS(status)) breaks->setText(text, status);
    if (!breaks || U_FAILURE(status)) {
        utext_close(text);
        for (size_t k = 0; k <= out.text.size(); ++k) out.bounds.push_back(k);
        return;
    }
    for (int32_t b = breaks->first(); b != icu::BreakIterator::DONE; b = breaks->next())
        out.bounds.push_back(static_cast<size_t>(b));
    // The iterator keeps a reference to the text; point it at nothing before closing it.
    breaks->setText(icu::UnicodeString());
    utext_close(text);
    if (out.bounds.empty()) out.bounds.push_back(0);
}

// Backtracking goes only to the most recent star, so the work is bounded by |p| × |n|. A literal
// "*" in the name is taken as a plain character before a star in the pattern is considered.
// `fits(i, j)`: pattern character i is "?" or equals name character j.
template <typename IsStar, typename Fits>
bool matchCharacters(size_t plen, size_t nlen, IsStar isStar, Fits fits) {
    size_t i = 0, j = 0, m = 0, star = 0;
    bool haveStar = false;
    while (j < nlen) {
        if (i < plen && fits(i, j)) {
            ++i;
            ++j;
        } else if (i < plen && isStar(i)) {
            haveStar = true;
            star = i;
            m = j;
            ++i;
        } else if (haveStar) {
            i = star + 1;
            j = ++m;
        } else {
            return false;
        }
    }
    while (i < plen && isStar(i)) ++i;
    return i == plen;
}

bool matchOne(const std::vector<std::string>& p, const Characters& n) {
    return matchCharacters(
        p.size(), n.size(), [&](size_t i) { return p[i] == "*"; },
        [&](size_t i, size_t j) { return p[i] == "?" || p[i] == n.at(j); });
}

// For a pattern of single-byte characters and a plain ASCII name, which is one character per
// byte: the name is matched in place, lower-cased as it is read.
bool matchBytes(std::string_view p, std::string_view n, bool lowerCase) {
    return matchCharacters(
        p.size(), n.size(), [&](size_t i) { return p[i] == '*'; },
        [&](size_t i, size_t j) {
            char c = n[j];
            if (lowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return p[i] == '?' || p[i] == c;
        });
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view text, bool caseSensitive) : caseSensitive(caseSensitive) {
    Characters characters;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = std::min(text.find(';', start), text.size());
        std::string_view piece = text.substr(start, end - start);
        size_t first = piece.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(" \t") + 1 - first);
            split(piece, !caseSensitive, characters);
            std::vector<std::string> pattern;
            pattern.reserve(characters.size());
            std::string bytes;
            for (size_t k = 0; k < characters.size(); ++k) {
                pattern.emplace_back(characters.at(k));
                if (bytes.size() == k && characters.at(k).size() == 1) bytes += characters.at(k)[0];
            }
            if (bytes.size() != pattern.size()) bytes.clear();
            patterns.push_back(std::move(pattern));
            bytePatterns_.push_back(std::move(bytes));
        }
        start = end + 1;
    }
}

bool WildcardPattern::matches(std::string_view name) const {
    if (patterns.empty()) return false;
    // A character of more than one byte never equals one of a plain ASCII name.
    if (isPlainAscii(name))
        return std::any_of(bytePatterns_.begin(), bytePatterns_.end(),
                           [&](const std::string& b) { return !b.empty() && matchBytes(b, name, !caseSensitive); });
    thread_local Characters characters;
    split(name, !caseSensitive, characters);
    return std::any_of(patterns.begin(), patterns.end(), [](const auto& p) { return matchOne(p, characters); });
}

bool WildcardPattern::containsWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace varomel
