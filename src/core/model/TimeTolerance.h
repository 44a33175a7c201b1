#pragma once

#include <cstdint>

namespace varomel {

// How far apart two modification times must be before they count as a change: volumes that keep
// times to two seconds (FAT, exFAT) must not make every copied file look changed. In nanoseconds.
inline constexpr std::int64_t modificationTimeTolerance = 2'000'000'000;

}  // namespace varomel
