#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace varomel {

// A 128-bit identifier in the standard 36-character text form (groups of 8-4-4-4-12 hexadecimal
// digits). Written in upper case; read in either case.
class Uuid {
public:
    Uuid() = default;  // all zero

    // A new random (version 4) identifier.
    static Uuid random();
    // Parses the standard form; anything else (braces, missing hyphens, other lengths) gives none.
    static std::optional<Uuid> parse(const std::string& text);

    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace varomel

template <>
struct std::hash<varomel::Uuid> {
    size_t operator()(const varomel::Uuid& u) const noexcept;
};
