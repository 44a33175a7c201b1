#pragma once

#include <optional>
#include <string>
#include <string_view>

// The standard Base64 alphabet with padding, for bytes that must travel inside text.
namespace varomel::Base64 {

std::string encode(std::string_view bytes);
// None when the text is not Base64 (a character outside the alphabet, wrong length or padding).
std::optional<std::string> decode(std::string_view text);

}  // namespace varomel::Base64
