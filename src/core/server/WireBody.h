#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace varomel::WireBody {

// The compact JSON text of a body; none when it cannot be written (a text that is not UTF-8).
std::optional<std::vector<std::uint8_t>> encode(const nlohmann::ordered_json& json);

}  // namespace varomel::WireBody
