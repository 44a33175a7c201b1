#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), for bytes that must travel
// inside text: a path's exact bytes in a setting, an image or a body in JSON.
namespace varomel::Base64 {

std::string encode(std::string_view bytes);
std::string encode(const std::vector<std::uint8_t>& bytes);
// The bytes of a padded Base64 text; none for anything else (a character outside the alphabet, a
// length that is no multiple of four, "=" anywhere but at the end of the last four).
std::optional<std::string> decode(std::string_view text);

}  // namespace varomel::Base64
