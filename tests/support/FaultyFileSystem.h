#pragma once

#include "core/platform/FileSystem.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace varomel::test {

// The real file system with failures put in on purpose: the Nth call of a kind (counted from the
// moment the failure is set) fails with a chosen error number, for `times` calls in a row (0: every
// call from then on). It can also present every volume as case-insensitive, or as having a given
// room. Safe to use from several threads.
class FaultyFileSystem : public FileSystem {
public:
    static std::shared_ptr<FaultyFileSystem> make() { return std::make_shared<FaultyFileSystem>(); }

    void failCall(Call kind, int nth, int code, int times = 1) {
        std::lock_guard guard(lock_);
        plans_[kind] = Plan{calls_[kind] + nth, code, times};
    }
    int calls(Call kind) const {
        std::lock_guard guard(lock_);
        auto it = calls_.find(kind);
        return it == calls_.end() ? 0 : it->second;
    }
    void presentCaseInsensitive(bool on = true) { caseInsensitive_ = on; }
    void presentCapacity(std::optional<std::int64_t> bytes) { capacity_ = bytes; }

    std::optional<std::int64_t> availableCapacity(const Path& onVolume) override {
        if (capacity_) return *capacity_;
        return FileSystem::availableCapacity(onVolume);
    }
    bool isCaseSensitiveVolume(const Path& folder) override {
        return caseInsensitive_ ? false : FileSystem::isCaseSensitiveVolume(folder);
    }

protected:
    int fault(Call kind) override {
        std::lock_guard guard(lock_);
        int n = ++calls_[kind];
        auto it = plans_.find(kind);
        if (it == plans_.end() || n < it->second.from) return 0;
        if (it->second.times != 0 && n >= it->second.from + it->second.times) return 0;
        return it->second.code;
    }

private:
    struct Plan {
        int from = 0;
        int code = 0;
        int times = 1;
    };
    mutable std::mutex lock_;
    std::map<Call, int> calls_;
    std::map<Call, Plan> plans_;
    bool caseInsensitive_ = false;
    std::optional<std::int64_t> capacity_;
};

}  // namespace varomel::test
