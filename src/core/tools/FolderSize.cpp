#include "core/tools/FolderSize.h"

#include "core/walk/TreeWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace varomel::FolderSize {

namespace {
// How often the token is read and progress is reported, in entries.
constexpr std::int64_t kCheckInterval = 512;

struct Status {
    std::uint64_t device, inode;
    std::uint32_t mode;
    std::uint64_t links;
    std::int64_t size;
};

// An entry's status, links not followed: as read ahead by the walk, or read now. False with
// errno set when it cannot be read.
bool statusOf(const TreeWalk::Entry& entry, Status& out) {
    if (entry.status) {
        const ScannedStatus& x = *entry.status;
        out = {makedev(x.stx_dev_major, x.stx_dev_minor), x.stx_ino, x.stx_mode, x.stx_nlink,
               static_cast<std::int64_t>(x.stx_size)};
        return true;
    }
    if (entry.statusError != 0) {
        errno = entry.statusError;
        return false;
    }
    struct stat st;
    if (::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    out = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_mode,
           static_cast<std::uint64_t>(st.st_nlink), static_cast<std::int64_t>(st.st_size)};
    return true;
}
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
    walk.readAhead({TreeWalk::readers(), true, {}, [&cancellation] { return cancellation.isCancelled(); }});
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
            Status st;
            if (!statusOf(entry, st)) {
                if (errno != ENOENT) ++into.unreadable;  // an entry deleted meanwhile is simply gone
                return Step::next;
            }
            if (st.device != device) return Step::next;
            if (S_ISDIR(st.mode)) {
                if (!seenFolders.insert(st.inode).second) return Step::next;
                ++into.folders;
                return Step::enter;
            }
            if (!S_ISREG(st.mode)) return Step::next;
            if (st.links >= 2 && !seenHardLinks.insert(st.inode).second) return Step::next;
            ++into.files;
            into.bytes += st.size;
            return Step::next;
        },
        [&](int) { ++walkErrors; });
    if (cancelled) return false;
    into.unreadable += walkErrors;
    return !cancellation.isCancelled();
}

}  // namespace varomel::FolderSize
