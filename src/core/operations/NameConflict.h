#pragma once

#include "core/model/Path.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace varomel {

// One conflict put to the user: the item being transferred and the one already at its name,
// with what a dialog shows of each. The engine reads both before it asks, so whoever shows the
// question never has to touch the disk (the user interface thread must not).
struct NameConflict {
    struct Item {
        enum class Kind { file, folder, link, other };
        Kind kind = Kind::file;
        std::int64_t size = 0;  // bytes of a file or link; 0 for a folder
        std::optional<std::chrono::system_clock::time_point> modified;  // absent when unknown

        bool operator==(const Item&) const = default;
    };

    Path source;
    Path existing;
    bool isSameItem = false;
    bool sourceIsDirectory = false;
    bool existingIsDirectory = false;
    bool canMerge = false;
    Item sourceItem;
    Item existingItem;
};

}  // namespace varomel
