/*
 * Expands "*" and "?" in a mask into new names. The single-name apply cuts mask and name at their
 * last dots and has applyPart fill in each part by user-perceived characters. The list form
 * expands every name first, then checks the results, so a caller gets either all names or an
 * exception.
 */
#include "core/operations/RenameMask.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"

#include <memory>
#include <set>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace varomel::RenameMask {
namespace {

// The user-perceived characters of a text, as byte ranges of the text itself, so that a name
// that is not valid UTF-8 keeps its bytes.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    // One iterator per thread, made on first use and kept: it holds a text and a position, so
    // threads cannot share it.
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (breaks && U_SUCCESS(status)) breaks->setText(ut, status);
    // Without a usable iterator each byte counts as one character, so a two-byte letter takes two
    // positions.
    if (!breaks || U_FAILURE(status)) {
        utext_close(ut);
        for (char c : text) out.emplace_back(1, c);
        return out;
    }
    // Boundaries in a UTF-8 UText are byte offsets: "aé", with a two-byte é, gives 0, 1 and 3.
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        out.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    // The iterator outlives this call, so it must let go of the caller's bytes.
    breaks->setText(icu::UnicodeString());
    utext_close(ut);
    return out;
}

std::string applyPart(const std::string& maskPart, const std::string& namePart) {
    const auto mask = characters(maskPart);
    std::vector<std::string> name;
    bool split = false;
    std::string out;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == "*") {
            out += namePart;
        } else if (mask[i] == "?") {
            // The name is split at the first "?" only, so masks without one skip that work.
            if (!split) {
                name = characters(namePart);
                split = true;
            }
            // The position is that in the mask, whatever came before: "a?c" on "xyz" gives "ayc",
            // and "*?" gives "xyzy". Past the name's end "?" adds nothing.
            if (i < name.size()) out += name[i];
        } else {
            out += mask[i];
        }
    }
    return out;
}

std::string lowercased(const std::string& s) {
    auto text = icu::UnicodeString::fromUTF8(s);
    std::string out;
    // Bytes that are not UTF-8 would all read as the same replacement character, making different
    // names look alike: such a name is compared by its bytes.
    if (text.toUTF8String(out) != s) return s;
    // toUTF8String appends, so the text from the check above has to go first.
    out.clear();
    text.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

bool isMask(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::string apply(const std::string& mask, const std::string& name) {
    auto maskDot = mask.rfind('.');
    if (maskDot == std::string::npos) return applyPart(mask, name);
    auto nameDot = name.rfind('.');
    // A leading dot starts no extension: "*.bak" makes ".profile" into ".profile.bak".
    bool nameHasExtension = nameDot != std::string::npos && nameDot != 0;
    std::string stem = applyPart(mask.substr(0, maskDot), nameHasExtension ? name.substr(0, nameDot) : name);
    std::string ext = applyPart(mask.substr(maskDot + 1), nameHasExtension ? name.substr(nameDot + 1) : std::string());
    // An empty extension takes its dot along, so "*.*" leaves "README" as it is.
    return ext.empty() ? stem : stem + "." + ext;
}

std::vector<std::string> apply(const std::string& mask, const std::vector<std::string>& names) {
    std::vector<std::string> results;
    results.reserve(names.size());
    for (const auto& name : names) results.push_back(apply(mask, name));
    std::set<std::string> seen;
    for (const auto& result : results) {
        ItemActions::validateName(result);
        if (!seen.insert(lowercased(result)).second)
            throw FileOperationError::invalidName(mask, L("more than one item would be named “%@”.", result));
    }
    return results;
}

}  // namespace varomel::RenameMask
