#include "core/tools/NameFilter.h"

#include "core/localization/TextFolding.h"

namespace varomel {

NameFilter::NameFilter(std::string filterText) : text(std::move(filterText)), folded_(foldedForSearch(text)) {
    if (WildcardPattern::containsWildcards(text)) pattern.emplace(text, false);
}

bool NameFilter::matches(std::string_view name) const {
    if (text.empty()) return true;
    if (pattern) return pattern->matches(name);
    return foldedForSearch(name).find(folded_) != std::string::npos;
}

}  // namespace varomel
