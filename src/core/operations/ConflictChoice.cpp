/*
 * Converts conflict answers to and from their stored names through one table, so both directions
 * agree, and tells which answers leave the existing item alone.
 */
#include "core/operations/ConflictChoice.h"

#include <array>
#include <utility>

namespace varomel {

namespace {

constexpr std::array<std::pair<ConflictChoice, std::string_view>, 8> kRaw{{
    {ConflictChoice::skip, "skip"},
    {ConflictChoice::keepBoth, "keepBoth"},
    {ConflictChoice::cancel, "cancel"},
    {ConflictChoice::replace, "replace"},
    {ConflictChoice::replaceIfOlder, "replaceIfOlder"},
    {ConflictChoice::replaceIfDifferent, "replaceIfDifferent"},
    {ConflictChoice::renameExisting, "renameExisting"},
    {ConflictChoice::merge, "merge"},
}};

}  // namespace

std::string_view toRaw(ConflictChoice choice) {
    for (const auto& [c, raw] : kRaw)
        if (c == choice) return raw;
    // Reached only by a choice without a row in the table; the empty text matches no row either,
    // so it reads back as none.
    return {};
}

std::optional<ConflictChoice> conflictChoiceFromRaw(std::string_view raw) {
    for (const auto& [c, r] : kRaw)
        if (r == raw) return c;
    return std::nullopt;
}

bool isSafeForSameItem(ConflictChoice choice) {
    // Lists the accepted choices, so one added to the enumeration gives false until it is named
    // here.
    return choice == ConflictChoice::skip || choice == ConflictChoice::keepBoth || choice == ConflictChoice::cancel;
}

}  // namespace varomel
