#pragma once

#include <optional>
#include <string_view>

namespace varomel {

// The answers to "an item with this name already exists". The raw values are stored as the
// remembered copy and move policy, so they never change.
enum class ConflictChoice { skip, keepBoth, cancel, replace, replaceIfOlder, replaceIfDifferent, renameExisting, merge };

std::string_view toRaw(ConflictChoice choice);
// The choice whose raw value is exactly `raw` (letter case counts); none for anything else.
std::optional<ConflictChoice> conflictChoiceFromRaw(std::string_view raw);

// True for the answers that leave the existing item untouched (skip, keep both, cancel): the
// only ones that may be applied without asking when source and existing item are one item.
bool isSafeForSameItem(ConflictChoice choice);

}  // namespace varomel
