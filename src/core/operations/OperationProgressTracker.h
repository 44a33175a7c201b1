#pragma once

#include "core/operations/OperationProgress.h"

#include <mutex>
#include <utility>

namespace varomel {

// The latest progress of one operation, written by its worker and read by the UI thread.
class OperationProgressTracker {
public:
    OperationProgressTracker() = default;
    OperationProgressTracker(const OperationProgressTracker&) = delete;
    OperationProgressTracker& operator=(const OperationProgressTracker&) = delete;

    // Runs `change` on the stored progress under the lock, so that the fields it sets become
    // visible together. The lock is not recursive: `change` must be short and must not touch
    // this tracker.
    template <typename F>
    void update(F&& change) {
        std::lock_guard guard(lock_);
        std::forward<F>(change)(value_);
    }

    OperationProgress snapshot() const {
        std::lock_guard guard(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    OperationProgress value_;
};

}  // namespace varomel
