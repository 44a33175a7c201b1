/*
 * Converts a sort order to JSON and back, with one switch supplying the column names for both
 * directions.
 */
#include "core/model/SortSpec.h"

#include "core/model/StrictJson.h"

#include <nlohmann/json.hpp>

#include <string>

namespace varomel {

std::string_view toRaw(SortColumn column) {
    switch (column) {
    case SortColumn::name: return "name";
    case SortColumn::size: return "size";
    case SortColumn::date: return "date";
    case SortColumn::kind: return "kind";
    }
    return "name";
}

std::optional<SortColumn> sortColumnFromRaw(std::string_view raw) {
    // A column left out of allSortColumns would still be written by toRaw but could not be read
    // back.
    for (SortColumn column : allSortColumns)
        if (toRaw(column) == raw) return column;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const SortSpec& spec) {
    json = nlohmann::json{{"column", std::string(toRaw(spec.column))}, {"ascending", spec.ascending}};
}

void from_json(const nlohmann::json& json, SortSpec& spec) {
    auto column = StrictJson::enumeration(json, "column", sortColumnFromRaw);
    // Both members are read before the assignment, so a throw leaves the caller's spec unchanged.
    spec = SortSpec{column, StrictJson::boolean(json, "ascending")};
}

}  // namespace varomel
