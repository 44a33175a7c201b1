/*
 * Converts rename and sync presets to and from JSON through the to_json and from_json functions
 * that nlohmann finds by argument type. Reading is strict: a bad member throws a json exception,
 * which Presets::decoded turns into an element left out of the list.
 */
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include "core/model/StoredPath.h"
#include "core/model/StrictJson.h"

#include <nlohmann/json.hpp>

namespace varomel {

namespace {

using nlohmann::json;

Uuid identifier(const json& j) {
    auto id = Uuid::parse(StrictJson::string(j, "id"));
    // Thrown as a json exception so that callers catching json::exception handle a malformed id
    // like a missing member.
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
    p.name = StrictJson::string(j, "name");
    p.rule = j.at("rule").get<BatchRenameRule>();
    // The target is assigned only once every member has decoded, so a throw leaves it unchanged.
    preset = std::move(p);
}

void to_json(json& j, const SyncPreset& preset) {
    j = json{{"id", preset.id.string()}, {"name", preset.name}, {"options", preset.options}};
    StoredPath::put(j, "left", preset.left);
    StoredPath::put(j, "right", preset.right);
}

void from_json(const json& j, SyncPreset& preset) {
    SyncPreset p;
    p.id = identifier(j);
    p.name = StrictJson::string(j, "name");
    p.left = StoredPath::get(j, "left");
    p.right = StoredPath::get(j, "right");
    p.options = j.at("options").get<FolderSync::Options>();
    preset = std::move(p);
}

}  // namespace varomel
