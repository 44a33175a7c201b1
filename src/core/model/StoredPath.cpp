/*
 * Moves paths between raw bytes and JSON members. One scan in readable() both builds the text to
 * show and decides, through its flag, whether put() adds the Base64 member; get() goes by that
 * member's presence alone.
 */
#include "core/model/StoredPath.h"

#include "core/model/Base64.h"
#include "core/model/StrictJson.h"

#include <unicode/utf8.h>

namespace varomel::StoredPath {

namespace {

// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD; the
// same text when it is valid.
std::string readable(const std::string& bytes, bool& valid) {
    valid = true;
    std::string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // Advances i past the sequence and makes c negative if it is malformed: the bytes 61 FF 62
        // come out as a, U+FFFD, b, with valid false.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            valid = false;
            out += "\uFFFD";
        } else {
            out.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

}  // namespace

void put(nlohmann::json& json, const std::string& key, const std::string& path) {
    bool valid = true;
    json[key] = readable(path, valid);
    if (!valid) json[key + bytesSuffix] = Base64::encode(path);
}

std::string get(const nlohmann::json& json, const std::string& key) {
    // Read first, so the readable member is required even when the exact one is there.
    auto shown = StrictJson::string(json, key.c_str());
    const auto exactKey = key + bytesSuffix;
    if (!json.contains(exactKey)) return shown;
    auto exact = Base64::decode(StrictJson::string(json, exactKey.c_str()));
    // A damaged exact form throws instead of falling back to the readable text, which may name
    // another path.
    if (!exact) throw nlohmann::json::other_error::create(501, "\"" + exactKey + "\" is not Base64", &json);
    return *exact;
}

}  // namespace varomel::StoredPath
