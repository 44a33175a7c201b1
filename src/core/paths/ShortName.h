#pragma once

#include <cstddef>
#include <string>

namespace varomel::ShortName {

// A name made visible as DisplayText::visibleName makes it, shortened in the middle ("Holiday
// phot…2024 final") when it has more than `maxCharacters` characters (grapheme clusters), for
// places that cannot shorten it to their width: menu items, dialog texts. An escape such as
// "‹U+202E›" counts as one character and is never cut.
std::string visible(const std::string& name, std::size_t maxCharacters = 60);

}  // namespace varomel::ShortName
