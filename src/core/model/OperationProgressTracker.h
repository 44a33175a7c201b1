#pragma once

#include "core/model/OperationProgress.h"

#include <memory>
#include <mutex>
#include <utility>

namespace varomel {

// The latest progress of one operation, written by its worker and read by the UI thread.
class OperationProgressTracker {
public:
    OperationProgressTracker() = default;
    OperationProgressTracker(const OperationProgressTracker&) = delete;
    OperationProgressTracker& operator=(const OperationProgressTracker&) = delete;

    // A tracker for an engine that another engine runs for one of its steps. The inner engine
    // keeps its own items, totals and phase here; its bytes show in `outer` on top of the bytes
    // `outer` had done when this tracker was made, and its current item becomes the outer one.
    // The outer engine's items, totals and phase stay its own. Make one per inner run.
    static std::shared_ptr<OperationProgressTracker> forwardingTo(std::shared_ptr<OperationProgressTracker> outer) {
        auto inner = std::make_shared<OperationProgressTracker>();
        inner->bytesBefore_ = outer->snapshot().completedBytes;
        inner->outer_ = std::move(outer);
        return inner;
    }

    // Runs `change` on the stored progress under the lock, so that the fields it sets become
    // visible together. The lock is not recursive: `change` must be short and must not touch
    // this tracker.
    template <typename F>
    void update(F&& change) {
        std::lock_guard guard(lock_);
        std::forward<F>(change)(value_);
        if (outer_) outer_->takeInner(bytesBefore_ + value_.completedBytes, value_.currentPath);
    }

    OperationProgress snapshot() const {
        std::lock_guard guard(lock_);
        return value_;
    }

private:
    // Always an inner tracker's lock before its outer one's, so two trackers never wait on each other.
    void takeInner(std::int64_t completedBytes, const std::optional<std::string>& currentPath) {
        std::lock_guard guard(lock_);
        value_.completedBytes = completedBytes;
        if (currentPath) value_.currentPath = currentPath;
        if (outer_) outer_->takeInner(bytesBefore_ + value_.completedBytes, value_.currentPath);
    }

    mutable std::mutex lock_;
    OperationProgress value_;
    std::shared_ptr<OperationProgressTracker> outer_;
    std::int64_t bytesBefore_ = 0;
};

}  // namespace varomel
