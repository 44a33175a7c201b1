#pragma once

#include "core/model/Uuid.h"
#include "core/tools/FolderSyncTypes.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace varomel {

// Two folders and the sync options, saved under a name.
struct SyncPreset {
    Uuid id;
    std::string name;
    std::string left;   // the left folder's path
    std::string right;  // the right folder's path
    FolderSync::Options options;

    bool operator==(const SyncPreset&) const = default;
};

// Stored as {"id", "name", "left", "right", "options"}, every member required; a folder path
// that is not UTF-8 also has its exact bytes beside it ("leftBytes", "rightBytes").
void to_json(nlohmann::json& json, const SyncPreset& preset);
void from_json(const nlohmann::json& json, SyncPreset& preset);

}  // namespace varomel
