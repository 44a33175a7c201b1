#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), as JSON bodies carry bytes.
namespace varomel::Base64 {

std::string encode(const std::vector<std::uint8_t>& bytes);

// The bytes of a padded Base64 text; none for anything else (other characters, wrong padding).
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace varomel::Base64
