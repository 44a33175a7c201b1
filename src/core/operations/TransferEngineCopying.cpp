#include "core/operations/TransferEngine.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/platform/FileCopier.h"

#include <algorithm>
#include <set>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel {
namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

constexpr size_t kEntriesSyncedOneByOne = 64;

int syncPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Links are passed over: they cannot be opened without following them, and hold no data.
        if (errno == ELOOP) return 0;
        // A copy its owner may not read (kept from a source of mode 0044, say) is flushed with its
        // whole volume instead; a copy that is gone is an error, so its source stays.
        if (errno != EACCES && errno != EPERM) return errno;
        fd = ::open(Path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int e = ::syncfs(fd) == 0 ? 0 : errno;
        ::close(fd);
        return e;
    }
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their data is not at stake.
    return e == EINVAL || e == EROFS ? 0 : e;
}

}  // namespace

TransferEngine::Outcome TransferEngine::copyEntry(const Path& source, const Path& dest, bool isRoot, bool& rootCreated) {
    if (cancellation_->isCancelled()) return Outcome::stopped;
    if (stopRequested_) return Outcome::failed;
    progress_->update([&](OperationProgress& p) { p.currentPath = source.native(); });

    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) {
        if (errno == ENOENT) fail(source, FileOperationError::itemMissing(source));
        else fail(source, FileOperationError::system(errno, SystemAction::read, source));
        return Outcome::failed;
    }
    auto record = [&](bool isDirectory) {
        if (kind_ != Kind::move) return;
        copiedForMove_.push_back(CopiedRecord{source.native(), dest.native(), isDirectory,
                                              static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                              static_cast<std::int64_t>(st.st_size), st.st_mtim, st.st_ctim});
    };

    if (S_ISLNK(st.st_mode)) {
        std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<size_t>(n) >= text.size()) {
            fail(source, FileOperationError::system(n < 0 ? errno : ENAMETOOLONG, SystemAction::read, source));
            return Outcome::failed;
        }
        text.resize(static_cast<size_t>(n));
        if (::symlink(text.c_str(), dest.c_str()) != 0) {
            fail(source, FileOperationError::system(errno, SystemAction::copyLink, source));
            return Outcome::failed;
        }
        if (isRoot) rootCreated = true;
        FileCopier::copyMetadata(source, dest);
        record(false);
        addCompletedItems(1);
        return Outcome::copied;
    }

    if (S_ISDIR(st.st_mode)) {
        // Private while it fills; its own mode and times are given once its contents are in.
        if (::mkdir(dest.c_str(), 0700) != 0) {
            int e = errno;
            if (e == EEXIST) fail(source, FileOperationError::itemExists(dest.filename().native()));
            else fail(source, FileOperationError::system(e, SystemAction::createFolderFor, source));
            if (e == ENOSPC || e == EDQUOT) abort(e);
            return Outcome::failed;
        }
        if (isRoot) rootCreated = true;
        record(true);
        addCompletedItems(1);
        std::vector<std::string> names;
        Outcome result = Outcome::copied;
        if (int e = listNames(source, names)) {
            fail(source, FileOperationError::system(e, SystemAction::read, source));
            result = Outcome::failed;
            names.clear();
        }
        for (const auto& name : names) {
            bool childCreated = false;
            Outcome child = copyEntry(source / name, dest / name, false, childCreated);
            if (child == Outcome::stopped) {
                result = Outcome::stopped;
                break;
            }
            if (child == Outcome::failed) result = Outcome::failed;
            if (stopRequested_) break;
        }
        int e = FileCopier::copyMetadata(source, dest);
        if (e != 0 && result == Outcome::copied) {
            fail(source, FileOperationError::system(e, SystemAction::copyAttributesOf, source));
            result = Outcome::failed;
        }
        return result;
    }

    if (!S_ISREG(st.st_mode)) {
        fail(source, FileOperationError::unsupportedFileType(source));
        return Outcome::failed;
    }

    const std::int64_t before = bytesDoneBeforeCurrentFile_;
    auto result = FileCopier::copyFile(
        source, dest, [&] { return cancellation_->isCancelled(); },
        [&](std::int64_t n) { progress_->update([&](OperationProgress& p) { p.completedBytes = before + n; }); });
    if (std::holds_alternative<FileCopier::Cancelled>(result)) return Outcome::stopped;
    if (auto* failed = std::get_if<FileCopier::Failed>(&result)) {
        // The copier removed whatever part of the file it had written.
        if (failed->code == EEXIST) fail(source, FileOperationError::itemExists(dest.filename().native()));
        else fail(source, FileOperationError::system(failed->code, SystemAction::copy, source));
        if (failed->code == ENOSPC || failed->code == EDQUOT) abort(failed->code);
        return Outcome::failed;
    }
    if (isRoot) rootCreated = true;
    record(false);
    bytesDoneBeforeCurrentFile_ += st.st_size;
    progress_->update([&](OperationProgress& p) {
        p.completedBytes = bytesDoneBeforeCurrentFile_;
        p.completedItems += 1;
    });
    return Outcome::copied;
}

int TransferEngine::flushCopies() {
    if (copiedForMove_.empty()) return 0;
    const Path holder = Path(copiedForMove_.front().destination).parent_path();
    // An item of many entries is flushed with its whole volume at once: one call instead of one
    // journal commit per file, with the same promise, since the kernel reports any write-back
    // error of the volume to it.
    if (copiedForMove_.size() > kEntriesSyncedOneByOne) {
        int fd = ::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int e = ::syncfs(fd) == 0 ? 0 : errno;
        ::close(fd);
        return e;
    }
    // The files, the folders that hold them, and the folder that holds the item's copy: after a
    // crash, every copied entry must still be there before any source may be gone.
    for (const auto& record : copiedForMove_)
        if (int e = syncPath(record.destination)) return e;
    return syncPath(holder.native());
}

std::vector<std::string> TransferEngine::removeCopiedSources() {
    std::vector<std::string> left;
    // Files of which one name was already removed here: that removal changed their change time.
    std::set<std::pair<std::uint64_t, std::uint64_t>> unlinked;
    for (auto it = copiedForMove_.rbegin(); it != copiedForMove_.rend(); ++it) {
        struct stat st;
        if (::lstat(it->source.c_str(), &st) != 0) continue;
        if (static_cast<std::uint64_t>(st.st_dev) != it->device || static_cast<std::uint64_t>(st.st_ino) != it->inode) {
            left.push_back(it->source);
            continue;
        }
        if (it->isDirectory) {
            if (::rmdir(it->source.c_str()) != 0) left.push_back(it->source);
            continue;
        }
        // The change time catches an edit whose writer put the modification time back.
        const bool changeTimeKept = sameTime(st.st_ctim, it->changed) || unlinked.count({it->device, it->inode});
        if (st.st_size == it->size && sameTime(st.st_mtim, it->modified) && changeTimeKept) {
            if (::unlink(it->source.c_str()) != 0) left.push_back(it->source);
            else if (st.st_nlink > 1) unlinked.insert({it->device, it->inode});
        } else {
            left.push_back(it->source);
        }
    }
    // A folder that stayed only because something inside it stayed is not named.
    std::vector<std::string> innermost;
    for (const auto& p : left) {
        bool holdsAnother = std::any_of(left.begin(), left.end(), [&](const std::string& q) {
            return q.size() > p.size() && q.compare(0, p.size(), p) == 0 && q[p.size()] == '/';
        });
        if (!holdsAnother) innermost.push_back(p);
    }
    return innermost;
}

void TransferEngine::removeCreatedItem(const Path& url) {
    std::error_code ec;
    std::filesystem::remove_all(url, ec);
    if (ec) fail(url, FileOperationError::cleanupFailed(url, ec.message()));
}

void TransferEngine::abort(int code) {
    stopRequested_ = true;
    report_.abortReason = L("The destination volume is full (%@). Remaining items were not processed.", systemErrorText(code));
}

}  // namespace varomel
