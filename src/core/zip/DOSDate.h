#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace varomel {

// The MS-DOS time and date words of ZIP headers, in the machine's local time (ZIP stores no zone).
namespace DOSDate {

struct Words {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool operator==(const Words&) const = default;
};

// Times before 1980 are stored as its first moment and years after 2107 as the last moment of
// 2107, so that the order of times survives; odd seconds are stored one second early.
Words encode(std::chrono::system_clock::time_point when);
Words encode(std::int64_t unixSeconds);

// The words as a point in time; none when they form no local date at all, or are empty (a date
// word of 0). Out-of-range fields are normalised, as the C library does, rather than refused.
std::optional<std::chrono::system_clock::time_point> decode(std::uint16_t time, std::uint16_t date);

}  // namespace DOSDate
}  // namespace varomel
