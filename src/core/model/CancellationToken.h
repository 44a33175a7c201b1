#pragma once

#include <mutex>

namespace varomel {

// A one-way stop flag that long work polls between items. The worker reads it; the UI thread
// sets it when the user presses Cancel. Once set it stays set, so every new operation gets a
// new token.
class CancellationToken {
public:
    CancellationToken() = default;
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;

    void cancel() {
        std::lock_guard guard(lock_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        std::lock_guard guard(lock_);
        return cancelled_;
    }

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

}  // namespace varomel
