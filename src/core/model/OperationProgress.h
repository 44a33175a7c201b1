#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varomel {

// One snapshot of an operation's progress, copied out of the tracker for the progress panel.
struct OperationProgress {
    enum class Phase { preparing, working, finished };

    Phase phase = Phase::preparing;
    std::int64_t completedItems = 0;
    // Absent until the operation has counted or measured them; absent is not the same as 0.
    std::optional<std::int64_t> totalItems;
    std::int64_t completedBytes = 0;
    std::optional<std::int64_t> totalBytes;
    std::optional<std::string> currentPath;

    bool operator==(const OperationProgress&) const = default;
};

}  // namespace varomel
