#pragma once

#include <filesystem>

namespace varomel {

// One conflict put to the user: the item being transferred and the one already at its name.
struct NameConflict {
    std::filesystem::path source;
    std::filesystem::path existing;
    bool isSameItem = false;
    bool sourceIsDirectory = false;
    bool existingIsDirectory = false;
    bool canMerge = false;
};

}  // namespace varomel
