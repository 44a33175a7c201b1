#pragma once

#include "core/tools/WildcardPattern.h"

#include <optional>
#include <string>
#include <string_view>

namespace varomel {

// A pane's filter: a wildcard pattern when the text holds "*" or "?" (letter case ignored,
// accents not), otherwise a piece of text found anywhere in a name, ignoring both letter case
// and accents. Immutable once built.
struct NameFilter {
    std::string text;
    std::optional<WildcardPattern> pattern;

    explicit NameFilter(std::string text);

    bool matches(std::string_view name) const;

private:
    // `text` folded once: letter case folded, accents and other combining marks dropped.
    std::string folded_;
};

}  // namespace varomel
