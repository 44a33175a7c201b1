#include "settings/RenamePreset.h"
#include "settings/SyncPreset.h"

#include <nlohmann/json.hpp>

namespace varomel {

namespace {

using nlohmann::json;

const std::string& text(const json& j, const char* member) {
    return j.at(member).get_ref<const json::string_t&>();
}

Uuid identifier(const json& j) {
    auto id = Uuid::parse(text(j, "id"));
    if (!id) throw json::other_error::create(501, "preset id is not a UUID", &j);
    return *id;
}

}  // namespace

void to_json(json& j, const RenamePreset& preset) {
    j = json{{"id", preset.id.string()}, {"name", preset.name}, {"rule", preset.rule}};
}

void from_json(const json& j, RenamePreset& preset) {
    RenamePreset p;
    p.id = identifier(j);
    p.name = text(j, "name");
    p.rule = j.at("rule").get<BatchRenameRule>();
    preset = std::move(p);
}

void to_json(json& j, const SyncPreset& preset) {
    j = json{{"id", preset.id.string()}, {"name", preset.name}, {"left", preset.left}, {"right", preset.right},
             {"options", preset.options}};
}

void from_json(const json& j, SyncPreset& preset) {
    SyncPreset p;
    p.id = identifier(j);
    p.name = text(j, "name");
    p.left = text(j, "left");
    p.right = text(j, "right");
    p.options = j.at("options").get<FolderSync::Options>();
    preset = std::move(p);
}

}  // namespace varomel
