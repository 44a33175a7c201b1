#pragma once

#include <filesystem>
#include <sys/mount.h>

namespace varomel::test {

// A fresh tmpfs mounted on `at` for as long as it lives; mounted() is false where the process
// may not mount.
class ScratchMount {
public:
    explicit ScratchMount(const std::filesystem::path& at) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::mount("varomel-test", at.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    ~ScratchMount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Mounts it again read-only, as a card with its lock set is; false where that is not allowed.
    bool makeReadOnly() {
        return mounted_ && ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// A folder bound at another place for as long as this lives; `bound` says whether this process
// could bind it.
struct BindMount {
    BindMount(const std::filesystem::path& folder, const std::filesystem::path& at)
        : at(at), bound(::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0) {}
    ~BindMount() {
        if (bound) ::umount2(at.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    std::filesystem::path at;
    bool bound;
};

}  // namespace varomel::test
