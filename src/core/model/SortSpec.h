#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace varomel {

enum class SortColumn { name, size, date, kind };

inline constexpr std::array<SortColumn, 4> allSortColumns{SortColumn::name, SortColumn::size, SortColumn::date,
                                                          SortColumn::kind};

// The stored name of a column: "name", "size", "date", "kind".
std::string_view toRaw(SortColumn column);
// The column whose stored name is exactly `raw` (letter case counts); none for any other text.
std::optional<SortColumn> sortColumnFromRaw(std::string_view raw);

// A column and a direction; a new tab sorts by name, ascending.
struct SortSpec {
    SortColumn column = SortColumn::name;
    bool ascending = true;

    bool operator==(const SortSpec&) const = default;
};

// Stored as {"column": "size", "ascending": false}. Reading is strict: a missing member, a member
// of another JSON type or an unknown column throws nlohmann::json::exception, so the value that
// holds the sort order fails to read as a whole. Other members are ignored.
void to_json(nlohmann::json& json, const SortSpec& spec);
void from_json(const nlohmann::json& json, SortSpec& spec);

}  // namespace varomel
