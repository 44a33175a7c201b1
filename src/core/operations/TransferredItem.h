#pragma once

#include <filesystem>

namespace varomel {

// One item an operation dealt with: where it was and where the result now is (the copy, the
// moved item, or its place in the Trash).
struct TransferredItem {
    std::filesystem::path source;
    std::filesystem::path destination;

    bool operator==(const TransferredItem&) const = default;
};

}  // namespace varomel
