#pragma once

#include <cstdint>
#include <span>

namespace varomel {

// The CRC-32 that ZIP prescribes (ISO-HDLC: reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF). Feeding the data in pieces gives the same value as feeding it at once.
struct CRC32 {
    std::uint32_t reg = 0xFFFFFFFFu;

    void update(std::span<const std::uint8_t> bytes);
    std::uint32_t value() const { return ~reg; }
};

}  // namespace varomel
