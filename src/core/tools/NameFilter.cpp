#include "core/tools/NameFilter.h"

#include "core/localization/TextFolding.h"

#include <algorithm>

namespace varomel {

NameFilter::NameFilter(std::string filterText) : text(std::move(filterText)), folded_(foldedForSearch(text)) {
    if (WildcardPattern::containsWildcards(text)) pattern.emplace(text, false);
}

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool NameFilter::matches(std::string_view name) const {
    if (text.empty()) return true;
    if (pattern) return pattern->matches(name);
    // Most names are ASCII, and folded they only lose their capitals: a keystroke in a folder of a
    // million names compares them where they are, without a folded copy of each.
    if (isAscii(name)) {
        if (!isAscii(folded_)) return false;
        return std::search(name.begin(), name.end(), folded_.begin(), folded_.end(), [](char c, char folded) {
                   return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == folded;
               }) != name.end() || folded_.empty();
    }
    return foldedForSearch(name).find(folded_) != std::string::npos;
}

}  // namespace varomel
