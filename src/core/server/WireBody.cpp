/*
 * Writes a JSON value as bytes, giving none when dump() throws on invalid UTF-8 or when memory
 * runs out.
 */
#include "core/server/WireBody.h"

namespace varomel::WireBody {

std::optional<std::vector<std::uint8_t>> encode(const nlohmann::ordered_json& json) {
    try {
        const std::string text = json.dump();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace varomel::WireBody
