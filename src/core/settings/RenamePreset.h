#pragma once

#include "core/model/Uuid.h"
#include "core/tools/BatchRenameRule.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace varomel {

// A batch rename rule saved under a name.
struct RenamePreset {
    Uuid id;
    std::string name;
    BatchRenameRule rule;

    bool operator==(const RenamePreset&) const = default;
};

// Stored as {"id": "…", "name": "…", "rule": {…}}; every member required.
void to_json(nlohmann::json& json, const RenamePreset& preset);
void from_json(const nlohmann::json& json, RenamePreset& preset);

}  // namespace varomel
