#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace varomel {

// The identity and state of one item, read without following a final link. Undo compares a
// stamp taken right after a change with a fresh one before it touches the item again.
struct ItemStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool isDirectory = false;
    std::int64_t size = 0;
    // Nanoseconds since 1970. A time outside the signed 64-bit range wraps, the same way each
    // time, so an unchanged item still matches its own stamp.
    std::int64_t modified = 0;

    bool operator==(const ItemStamp&) const = default;

    // The stamp of the item at `path`, or none when it cannot be read (missing, unreachable).
    static std::optional<ItemStamp> of(const std::filesystem::path& path);
    // The stamp of the item whose status was read (by its open folder, say).
    static ItemStamp ofStatus(const struct stat& status);

    // Same device and inode, and for files also the same size and modification time. A folder
    // matches by identity and kind alone: its contents may change without making it another folder.
    bool matches(const std::optional<ItemStamp>& other) const;
};

}  // namespace varomel
