#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace varomel {

// The volume and inode of one file-system item. The device keeps the full width of dev_t:
// narrowing it could make items on two volumes look like one.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

}  // namespace varomel

template <>
struct std::hash<varomel::FileIdentity> {
    std::size_t operator()(const varomel::FileIdentity& id) const noexcept {
        std::size_t h = std::hash<std::uint64_t>{}(id.device);
        return h ^ (std::hash<std::uint64_t>{}(id.inode) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
