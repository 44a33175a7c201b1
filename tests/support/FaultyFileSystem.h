#pragma once

#include "core/platform/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varomel::test {

// The real file system with failures put in on purpose: the Nth call of a kind (counted from the
// moment the failure is set) fails with a chosen error number, for `times` calls in a row (0: every
// call from then on). It can also present every volume as case-insensitive, or as having a given
// room, and refuse to open items of a given name (the superuser that CI runs as would otherwise
// open a folder whatever its permissions, and a folder deleted during a walk is hard to time).
// Safe to use from several threads.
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
    // Every later open of an item named `name` (the last part of the path opened) fails with `code`.
    void refuseOpening(std::string name, int code = EACCES) {
        std::lock_guard guard(lock_);
        refused_.push_back({std::move(name), code});
    }
    // Every later rename from one folder into another fails with `code`, as between two mounts of
    // one volume: a move then copies its items and removes the sources, as it does across volumes.
    // Renames within one folder (a replaced item's hidden name) still go through.
    void refuseRenamingBetweenFolders(int code = EXDEV) { betweenFolders_ = code; }
    // `hook` runs once, right before the next call of the kind. A move flushes its copies right
    // before it removes their sources, so a hook before the next sync meddles with a source then.
    void beforeNext(Call kind, std::function<void()> hook) {
        std::lock_guard guard(lock_);
        hooks_[kind] = std::move(hook);
    }
    // Lets readers and helper threads make its calls, as they make the system's: for a test that
    // plans no Nth-call failure.
    void shareCallsWithHelpers() { sharesWithHelpers_ = true; }
    bool sharesCallsWithHelpers() const override { return sharesWithHelpers_; }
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
        std::function<void()> hook;
        {
            std::lock_guard guard(lock_);
            if (auto it = hooks_.find(kind); it != hooks_.end()) {
                hook = std::move(it->second);
                hooks_.erase(it);
            }
        }
        if (hook) hook();
        std::lock_guard guard(lock_);
        int n = ++calls_[kind];
        auto it = plans_.find(kind);
        if (it == plans_.end() || n < it->second.from) return 0;
        if (it->second.times != 0 && n >= it->second.from + it->second.times) return 0;
        return it->second.code;
    }

    int faultAt(Call kind, const char* name) override {
        int code = fault(kind);
        if (code != 0 || kind != Call::open || name == nullptr) return code;
        std::string_view path(name);
        std::lock_guard guard(lock_);
        for (const auto& [refused, refusal] : refused_)
            if (path == refused || (path.size() > refused.size() && path.ends_with(refused) &&
                                    path[path.size() - refused.size() - 1] == '/'))
                return refusal;
        return 0;
    }

    int refuseRenaming(int fromFolderFd, const char* from, int toFolderFd, const char* to) override {
        if (betweenFolders_ == 0) return 0;
        const auto folder = [](int fd, const char* name) {
            std::string_view path(name);
            const auto slash = path.rfind('/');
            const std::string parent = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(path.substr(0, slash));
            struct stat st {};
            ::fstatat(fd, parent.c_str(), &st, 0);
            return std::pair(st.st_dev, st.st_ino);
        };
        return folder(fromFolderFd, from) == folder(toFolderFd, to) ? 0 : betweenFolders_;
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
    std::map<Call, std::function<void()>> hooks_;
    int betweenFolders_ = 0;
    bool sharesWithHelpers_ = false;
    std::vector<std::pair<std::string, int>> refused_;
    bool caseInsensitive_ = false;
    std::optional<std::int64_t> capacity_;
};

// The real file system answering as a volume of another kind does: FAT and exFAT sticks read
// through FUSE, network mounts. Each answer is one these volumes give; a test picks the ones its
// volume has.
struct VolumeBehaviour {
    std::string label;                 // for the test's own messages
    VolumeKind kind;                   // what the volume says it is
    bool refusesRenameFlag = false;    // RENAME_NOREPLACE and RENAME_EXCHANGE: EINVAL
    bool refusesHardLinks = false;     // link: EPERM
    bool refusesSymbolicLinks = false; // symlink: ENOSYS
    bool refusesUnnamedFiles = false;  // O_TMPFILE: EOPNOTSUPP
    int metadataError = 0;             // chmod and chown fail with it (ENOSYS on FAT through FUSE)
    int nameError = 0;                 // a name the kind cannot hold fails with it (EPERM, ENOENT)
    bool losesFolderContents = false;  // a folder renamed without the flag arrives empty
    bool refusesLengthening = false;   // truncate to a larger size: EPERM

    static VolumeKind fatKind() { return VolumeKind::fromMount(0x65735546, "fuse.fusefat", "rw", ""); }
    static VolumeKind exfatKind() { return VolumeKind::fromMount(0x65735546, "fuseblk", "rw", exfatBootSector()); }
    static std::string exfatBootSector() { return std::string("\xEB\x76\x90") + "EXFAT   " + std::string(501, '\0'); }

    // As fusefat answers.
    static VolumeBehaviour fatThroughFuse() {
        return {"FAT through FUSE", fatKind(), true, true, true, true, ENOSYS, EPERM, true, true};
    }
    // As the system's own FAT driver answers: no unnamed files, links or modes, so a new file is
    // written under a hidden name and renamed.
    static VolumeBehaviour fatThroughKernel() {
        return {"FAT through the kernel", VolumeKind::fromMount(0x4d44, "vfat", "rw", ""), false, true, true, true, EPERM, EINVAL};
    }
    // As the FUSE exFAT driver answers.
    static VolumeBehaviour exfatThroughFuse() {
        return {"exFAT through FUSE", exfatKind(), true, true, true, true, 0, ENOENT};
    }
    // A network or FUSE volume that knows neither the flag nor hard links, and any name.
    static VolumeBehaviour noFlagNoLinks() {
        VolumeKind kind = VolumeKind::fromMount(0x65735546, "fuse.sshfs", "rw", "");
        return {"no flag, no links", kind, true, true, false, true, 0, 0};
    }
    // Only the metadata calls are not implemented.
    static VolumeBehaviour metadataNotImplemented() {
        return {"metadata not implemented", VolumeKind::fromMount(0xEF53, "ext4", "rw", ""), false, false, false, false,
                ENOSYS, 0};
    }
};

class VolumeLikeFileSystem : public FaultyFileSystem {
public:
    explicit VolumeLikeFileSystem(VolumeBehaviour behaviour) : behaviour_(std::move(behaviour)) {}
    VolumeKind volumeKind(int) override { return behaviour_.kind; }
    bool isCaseSensitiveVolume(const Path& folder) override {
        return behaviour_.kind.refusesWindowsCharacters ? false : FaultyFileSystem::isCaseSensitiveVolume(folder);
    }

protected:
    int fault(Call kind) override {
        if (behaviour_.metadataError && (kind == Call::changeMode || kind == Call::changeOwner))
            return behaviour_.metadataError;
        return FaultyFileSystem::fault(kind);
    }
    int refuseMaking(Making what, const char* name, unsigned flags) override {
        if (what == Making::renameTarget && (flags & (RENAME_NOREPLACE | RENAME_EXCHANGE)) && behaviour_.refusesRenameFlag)
            return EINVAL;
        if (what == Making::hardLink && behaviour_.refusesHardLinks) return EPERM;
        if (what == Making::symbolicLink && behaviour_.refusesSymbolicLinks) return ENOSYS;
        if (what == Making::unnamedFile && behaviour_.refusesUnnamedFiles) return EOPNOTSUPP;
        if (behaviour_.nameError && what != Making::unnamedFile) {
            std::string_view path(name);
            const auto slash = path.rfind('/');
            if (behaviour_.kind.refusalOfName(std::string(slash == std::string_view::npos ? path : path.substr(slash + 1))))
                return behaviour_.nameError;
        }
        return 0;
    }
    int refuseTruncating(int fd, off_t size) override {
        struct stat st {};
        return behaviour_.refusesLengthening && ::fstat(fd, &st) == 0 && size > st.st_size ? EPERM : 0;
    }
    int refuseRenaming(int fromFolderFd, const char* from, int toFolderFd, const char* to) override {
        if (int code = FaultyFileSystem::refuseRenaming(fromFolderFd, from, toFolderFd, to)) return code;
        struct stat st {};
        if (behaviour_.losesFolderContents && ::fstatat(fromFolderFd, from, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
            std::string folder = from;
            if (fromFolderFd != AT_FDCWD && folder.front() != '/') {
                char place[4096];
                const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fromFolderFd)).c_str(), place, sizeof place);
                if (n > 0) folder = std::string(place, static_cast<std::size_t>(n)) + "/" + folder;
            }
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                std::filesystem::remove_all(entry.path(), ignored);
        }
        return 0;
    }

private:
    VolumeBehaviour behaviour_;
};

// FAT as its FUSE driver answers a rename to a name FAT cannot hold: the item's old entry is
// taken away first, and only then is the new name refused (EPERM), so the item is lost. Everything
// else as fatThroughFuse. Counts the calls that write data, so a test can show nothing was written.
class FatDriverFileSystem : public VolumeLikeFileSystem {
public:
    FatDriverFileSystem() : VolumeLikeFileSystem(VolumeBehaviour::fatThroughFuse()) {}
    int writes() const { return calls(Call::write) + calls(Call::clone); }

protected:
    static bool refused(const char* path) {
        std::string_view name(path);
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
        return VolumeBehaviour::fatKind().refusalOfName(name).has_value();
    }
    int refuseMaking(Making what, const char* name, unsigned flags) override {
        // Past the flag, a refused rename target goes on to lose the item below.
        if (what == Making::renameTarget && refused(name) && !(flags & RENAME_NOREPLACE)) return 0;
        return VolumeLikeFileSystem::refuseMaking(what, name, flags);
    }
    int refuseRenaming(int fromFolderFd, const char* from, int toFolderFd, const char* to) override {
        if (!refused(to)) return VolumeLikeFileSystem::refuseRenaming(fromFolderFd, from, toFolderFd, to);
        const std::string folder = fromFolderFd == AT_FDCWD ? std::string() : "/proc/self/fd/" + std::to_string(fromFolderFd) + "/";
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder + from), ignored);
        return EPERM;
    }
};

// The real file system in a process that dies by SIGKILL, as kill -9 would end it, right before
// its Nth write (a chunk of a copy, a block of an extraction). Files are never cloned, so that a
// copy really writes its data in chunks. For a forked child only.
class KillingFileSystem : public FaultyFileSystem {
public:
    explicit KillingFileSystem(int killAtWrite) : killAt_(killAtWrite) {}

protected:
    int fault(Call kind) override {
        if (kind == Call::clone) return EOPNOTSUPP;
        if (kind == Call::write && ++writes_ == killAt_) ::raise(SIGKILL);
        return FaultyFileSystem::fault(kind);
    }

private:
    int killAt_;
    int writes_ = 0;
};

}  // namespace varomel::test
