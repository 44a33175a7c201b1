#pragma once

#include <string>
#include <string_view>

namespace varomel {

// Cutting blank characters off both ends of typed or received text. Characters inside stay, and
// so do bytes that are not UTF-8 (they count as text).
namespace Trimming {

enum class Rule {
    // Every Unicode white space, line breaks included: a request, a title, an address, a path.
    whiteSpace,
    // Tabs and space separators only: a line break is part of a name pattern and stays.
    blanks,
};

std::string trimmed(std::string_view text, Rule rule = Rule::whiteSpace);

}  // namespace Trimming
}  // namespace varomel
