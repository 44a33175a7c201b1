#include "model/SortSpec.h"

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
    for (SortColumn column : allSortColumns)
        if (toRaw(column) == raw) return column;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const SortSpec& spec) {
    json = nlohmann::json{{"column", std::string(toRaw(spec.column))}, {"ascending", spec.ascending}};
}

void from_json(const nlohmann::json& json, SortSpec& spec) {
    // get_ref refuses every other JSON type instead of converting (a number is no Boolean).
    const auto& raw = json.at("column").get_ref<const nlohmann::json::string_t&>();
    bool ascending = json.at("ascending").get_ref<const nlohmann::json::boolean_t&>();
    auto column = sortColumnFromRaw(raw);
    if (!column) throw nlohmann::json::other_error::create(501, "unknown sort column \"" + raw + "\"", &json);
    spec = SortSpec{*column, ascending};
}

}  // namespace varomel
