#pragma once

#include <nlohmann/json.hpp>

#include <string>

// A path inside a stored JSON value. Paths are bytes and JSON texts are UTF-8, so a path that is
// not UTF-8 is stored twice: readable under its member (each invalid byte shown as U+FFFD) and
// exact, in Base64, under the member's name followed by "Bytes". Reading prefers the exact form,
// so such a path comes back byte for byte; values written before the exact form existed still read.
namespace varomel::StoredPath {

void put(nlohmann::json& json, const std::string& key, const std::string& path);
// Throws a nlohmann::json exception when the member is missing or either form is malformed.
std::string get(const nlohmann::json& json, const std::string& key);

// The suffix of the exact member.
inline constexpr const char* bytesSuffix = "Bytes";

}  // namespace varomel::StoredPath
