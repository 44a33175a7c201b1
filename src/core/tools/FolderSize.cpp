#include "core/tools/FolderSize.h"

#include "core/walk/SplitWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace varomel::FolderSize {

namespace {
// How often the token is read and progress is reported, in entries.
constexpr std::int64_t kCheckInterval = 512;

// What one entry adds to the totals, read on the thread that listed its folder. Whether a folder
// or a file with several links counts depends on what the walk met before it, so that is
// decided as the parts are merged, in the order of a walk on one thread.
struct Seen {
    enum Kind : std::uint8_t { nothing, unreadable, file, linkedFile, folder };
    Kind kind;
    std::uint64_t inode;
    std::int64_t size;
};

class Measured : public SplitWalk::Part {
public:
    // Room for a usual folder at once: grown one entry at a time, the list of one of a hundred
    // entries took eight allocations, on a walking thread, freed on the merging one.
    explicit Measured(std::uint64_t device) : device_(device) { seen.reserve(128); }

    bool visit(const SplitWalk::Entry& entry) override {
        struct stat st;
        if (::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry deleted meanwhile is simply gone.
            seen.push_back({errno == ENOENT ? Seen::nothing : Seen::unreadable, 0, 0});
            return false;
        }
        const auto inode = static_cast<std::uint64_t>(st.st_ino);
        if (static_cast<std::uint64_t>(st.st_dev) != device_) seen.push_back({Seen::nothing, 0, 0});
        else if (S_ISDIR(st.st_mode)) seen.push_back({Seen::folder, inode, 0});
        else if (!S_ISREG(st.st_mode)) seen.push_back({Seen::nothing, 0, 0});
        else seen.push_back({st.st_nlink >= 2 ? Seen::linkedFile : Seen::file, inode, static_cast<std::int64_t>(st.st_size)});
        return seen.back().kind == Seen::folder;
    }

    std::vector<Seen> seen;

private:
    std::uint64_t device_;
};
}  // namespace

std::optional<Result> compute(const Path& folder, const OperationContext& context) {
    auto show = [&](const Result& r, OperationProgress::Phase phase) {
        context.progress->update([&](OperationProgress& p) {
            p.phase = phase;
            p.completedItems = r.files + r.folders;
            p.completedBytes = r.bytes;
        });
    };
    show(Result{}, OperationProgress::Phase::working);
    struct stat st;
    Result result;
    if (::lstat(folder.c_str(), &st) == 0) {
        std::unordered_set<std::uint64_t> seenHardLinks;
        std::unordered_set<std::uint64_t> seenFolders{static_cast<std::uint64_t>(st.st_ino)};
        if (!accumulate(folder, static_cast<std::uint64_t>(st.st_dev), seenHardLinks, seenFolders, result, context,
                        [&](const Result& running) { show(running, OperationProgress::Phase::working); }))
            return std::nullopt;
    }
    show(result, OperationProgress::Phase::finished);
    return result;
}

bool accumulate(const Path& folder, std::uint64_t device, std::unordered_set<std::uint64_t>& seenHardLinks,
                std::unordered_set<std::uint64_t>& seenFolders, Result& into, const OperationContext& context,
                const Progress& progress) {
    std::vector<Result> one{into};
    const bool finished = accumulateEach({folder}, device, seenHardLinks, seenFolders, one, context,
                                         [&](std::size_t, const Result& running) { progress(running); }, [](std::size_t) {});
    into = one[0];
    return finished;
}

bool accumulateEach(const std::vector<Path>& folders, std::uint64_t device, std::unordered_set<std::uint64_t>& seenHardLinks,
                    std::unordered_set<std::uint64_t>& seenFolders, std::vector<Result>& into, const OperationContext& context,
                    const std::function<void(std::size_t index, const Result&)>& progress,
                    const std::function<void(std::size_t index)>& measured) {
    const CancellationToken& cancellation = *context.cancellation;
    // The folder being merged, and what its walk has counted so far.
    std::size_t at = 0;
    std::int64_t walkErrors = 0;
    std::int64_t seen = 0;
    bool cancelled = false;
    auto moveTo = [&](std::size_t index) {
        for (; at < index; ++at) {
            into[at].unreadable += walkErrors;
            walkErrors = 0;
            seen = 0;
            measured(at);
        }
    };
    SplitWalk walk(folders, context.fileSystem);
    walk.useThreads(SplitWalk::threads());
    walk.stopWhen([&cancellation] { return cancellation.isCancelled(); });
    walk.run([device](const std::shared_ptr<const std::string>&, unsigned) { return std::make_unique<Measured>(device); },
             // Each entry counted as a walk on one thread counts it, the token read and progress
             // shown at the same entries.
             [&](SplitWalk::Part& part) {
                 moveTo(part.root);
                 Result& totals = into[at];
                 std::size_t entered = 0;
                 for (const Seen& s : static_cast<Measured&>(part).seen) {
                     if (++seen % kCheckInterval == 0) {
                         if (cancellation.isCancelled()) {
                             cancelled = true;
                             return false;
                         }
                         totals.unreadable += walkErrors;
                         walkErrors = 0;
                         progress(at, totals);
                     }
                     switch (s.kind) {
                     case Seen::nothing: break;
                     case Seen::unreadable: ++totals.unreadable; break;
                     case Seen::folder:
                         if (seenFolders.insert(s.inode).second) ++totals.folders;
                         else part.refused.push_back(entered);
                         ++entered;
                         break;
                     case Seen::linkedFile:
                         if (!seenHardLinks.insert(s.inode).second) break;
                         [[fallthrough]];
                     case Seen::file:
                         ++totals.files;
                         totals.bytes += s.size;
                         break;
                     }
                 }
                 return true;
             },
             [&](int) {
                 moveTo(walk.failedRoot());
                 ++walkErrors;
             });
    if (cancelled || walk.cancelled() || cancellation.isCancelled()) return false;
    moveTo(folders.size());
    return true;
}

}  // namespace varomel::FolderSize
