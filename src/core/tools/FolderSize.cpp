#include "core/tools/FolderSize.h"

#include "core/walk/TreeWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace varomel::FolderSize {

namespace {
// How often the token is read and progress is reported, in entries.
constexpr std::int64_t kCheckInterval = 512;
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
    const CancellationToken& cancellation = *context.cancellation;
    using Step = TreeWalk::Step;
    std::int64_t walkErrors = 0;
    std::int64_t seen = 0;
    bool cancelled = false;
    TreeWalk walk(folder, false, context.fileSystem);
    walk.run(
        [&](const TreeWalk::Entry& entry) {
            if (++seen % kCheckInterval == 0) {
                if (cancellation.isCancelled()) {
                    cancelled = true;
                    return Step::stop;
                }
                into.unreadable += walkErrors;
                walkErrors = 0;
                progress(into);
            }
            struct stat st;
            if (::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) ++into.unreadable;  // an entry deleted meanwhile is simply gone
                return Step::next;
            }
            if (static_cast<std::uint64_t>(st.st_dev) != device) return Step::next;
            if (S_ISDIR(st.st_mode)) {
                if (!seenFolders.insert(static_cast<std::uint64_t>(st.st_ino)).second) return Step::next;
                ++into.folders;
                return Step::enter;
            }
            if (!S_ISREG(st.st_mode)) return Step::next;
            if (st.st_nlink >= 2 && !seenHardLinks.insert(static_cast<std::uint64_t>(st.st_ino)).second)
                return Step::next;
            ++into.files;
            into.bytes += static_cast<std::int64_t>(st.st_size);
            return Step::next;
        },
        [&](int) { ++walkErrors; });
    if (cancelled) return false;
    into.unreadable += walkErrors;
    return !cancellation.isCancelled();
}

}  // namespace varomel::FolderSize
