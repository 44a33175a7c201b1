/*
 * Makes a comparison key from UTF-8 text: pure ASCII is lowercased byte by byte, while anything
 * else goes through ICU, where decomposition has to come before the dropping of marks so that
 * accents stand alone and can be removed.
 */
#include "core/localization/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace varomel {

std::string foldedForSearch(std::string_view s) {
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    text.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // When ICU reports a failure the folded text goes on undecomposed, so a precomposed “é” keeps
    // its accent.
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(text, status);
        if (U_SUCCESS(status)) text = decomposed;
    }
    icu::UnicodeString bare;
    for (int32_t k = 0; k < text.length();) {
        UChar32 c = text.char32At(k);
        if ((U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) == 0) bare.append(c);
        k += U16_LENGTH(c);
    }
    std::string out;
    bare.toUTF8String(out);
    return out;
}


}  // namespace varomel
