#pragma once

#include <string>
#include <string_view>

namespace varomel {

// A text prepared for searching with letter case and accents ignored: case folded, decomposed
// and stripped of combining marks, so "É" and "e" come out alike. No locale is involved.
std::string foldedForSearch(std::string_view text);

}  // namespace varomel
