/*
 * Builds a size report for one folder in two stages. The children are listed, sorted and
 * classified first, which settles files, links and folders on other volumes at once; the remaining
 * child folders then go to FolderSize in a single call. That call and the classification share the
 * sets of seen inodes, so the order of entries decides which child a shared file is counted under.
 * Totals are not stored but summed from the entries whenever they are asked for.
 */
#include "core/tools/FolderBreakdown.h"

#include "core/listing/FileSorter.h"
#include "core/model/Error.h"
#include "core/walk/TreeWalk.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unordered_map>

namespace varomel::FolderBreakdown {

namespace {

// `field` is a pointer to a member of FolderSize::Result, so one loop serves every total; the
// 64-bit start value keeps the sum from being narrowed.
template <typename Field>
std::int64_t sum(const std::vector<Entry>& entries, Field field) {
    return std::accumulate(entries.begin(), entries.end(), std::int64_t{0},
                           [&](std::int64_t total, const Entry& e) { return total + e.size.*field; });
}

struct Child {
    FileItem item;
    struct stat status;
};

// The folder's children with their own status (links not followed), in the order of a name-sorted
// listing. A child whose status cannot be read is left out.
std::vector<Child> listChildren(const Path& folder, const std::shared_ptr<FileSystem> fileSystem) {
    std::vector<FileItem> items;
    // Keyed by name, which is unique within one folder, so each status can be found again after
    // sorting has moved the items.
    std::unordered_map<std::string, struct stat> statuses;
    int listingError = 0;
    TreeWalk walk(folder, true, fileSystem);
    bool opened = walk.run(
        [&](const TreeWalk::Entry& entry) {
            struct stat st;
            if (::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                FileItem& item = items.emplace_back();
                item.setUrl(walk.pathOf(entry.name));
                item.name = entry.name;
                statuses.emplace(item.name, st);
            }
            return TreeWalk::Step::next;
        },
        [&](int code) {
            if (listingError == 0) listingError = code;
        });
    // Any listing error discards the children already gathered, so a partial listing is never
    // shown as the whole; ENOENT stands in when the walk gave no code.
    if (!opened || listingError != 0) throw SystemError(listingError != 0 ? listingError : ENOENT, folder);

    std::vector<Child> children;
    children.reserve(items.size());
    for (auto& item : FileSorter::sorted(std::move(items), SortSpec{}, false)) {
        const struct stat& st = statuses.at(item.name);
        children.push_back({std::move(item), st});
    }
    return children;
}

}  // namespace

std::int64_t Report::totalBytes() const { return sum(entries, &FolderSize::Result::bytes); }
std::int64_t Report::totalFiles() const { return sum(entries, &FolderSize::Result::files); }
std::int64_t Report::unreadable() const { return sum(entries, &FolderSize::Result::unreadable); }
std::int64_t Report::cloudOnly() const { return sum(entries, &FolderSize::Result::cloudOnly); }

std::int64_t Report::totalFolders() const {
    std::int64_t folders = sum(entries, &FolderSize::Result::folders);
    // The measured count covers only folders below a child, so a child folder with 3 folders
    // inside adds 3 above and 1 here.
    for (const auto& e : entries)
        if (e.isDirectory && !e.isSymbolicLink) ++folders;
    return folders;
}

double Report::share(const Entry& entry) const {
    std::int64_t total = totalBytes();
    return total < 1 ? 0.0 : static_cast<double>(entry.size.bytes) / static_cast<double>(total);
}

std::optional<Report> compute(const Path& folder, const OperationContext& context, double interval,
                              const Progress& progress) {
    const CancellationToken& cancellation = *context.cancellation;
    const std::shared_ptr<FileSystem>& fileSystem = context.fileSystem;
    // Links followed, as the listing follows them: a pane may show a folder through a link.
    struct stat self;
    if (::stat(folder.c_str(), &self) != 0) throw SystemError(errno, folder);
    if (!S_ISDIR(self.st_mode)) throw SystemError(ENOTDIR, folder);
    // The volume of the folder itself, or of the link's target; children are compared with it.
    const auto device = static_cast<std::uint64_t>(self.st_dev);

    std::unordered_set<std::uint64_t> seenHardLinks;
    // Starting with the folder's own inode keeps it from being counted if it turns up again below
    // itself.
    std::unordered_set<std::uint64_t> seenFolders{static_cast<std::uint64_t>(self.st_ino)};
    std::vector<size_t> toMeasure;
    Report report;
    report.folder = folder;
    for (auto& [item, st] : listChildren(folder, fileSystem)) {
        Entry& entry = report.entries.emplace_back();
        entry.url = item.url();
        entry.name = std::move(item.name);
        entry.isHidden = !entry.name.empty() && entry.name[0] == '.';
        entry.isSymbolicLink = S_ISLNK(st.st_mode);
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.isComplete = true;
        const auto inode = static_cast<std::uint64_t>(st.st_ino);
        if (S_ISREG(st.st_mode)) {
            // A second link to a file listed earlier stays at zero.
            if (st.st_nlink < 2 || seenHardLinks.insert(inode).second) {
                entry.size.files = 1;
                entry.size.bytes = static_cast<std::int64_t>(st.st_size);
            }
        } else if (entry.isDirectory) {
            if (static_cast<std::uint64_t>(st.st_dev) != device) {
                // Stays complete with a size of zero, as it never enters `toMeasure`.
                entry.isOtherVolume = true;
            } else {
                // Every child folder is marked before any is measured, so one that reappears
                // inside an earlier sibling is refused there and keeps its contents for its own
                // entry.
                seenFolders.insert(inode);
                entry.isComplete = false;
                toMeasure.push_back(report.entries.size() - 1);
            }
        }
    }
    progress(report);
    auto measured = [&](std::int64_t folders, OperationProgress::Phase phase) {
        context.progress->update([&](OperationProgress& p) {
            p.phase = phase;
            p.completedItems = folders;
            p.totalItems = std::int64_t(toMeasure.size());
            p.completedBytes = report.totalBytes();
        });
    };
    measured(0, OperationProgress::Phase::working);

    using Clock = std::chrono::steady_clock;
    const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    auto lastSent = Clock::now();
    std::int64_t done = 0;
    std::vector<Path> folders;
    for (size_t index : toMeasure) folders.push_back(report.entries[index].url);
    // `folders`, `results` and `toMeasure` share one index: with children a.txt, docs and pics,
    // `toMeasure` is {1, 2} and results[0] belongs to entry 1.
    std::vector<FolderSize::Result> results(toMeasure.size());
    bool finished = FolderSize::accumulateEach(
        folders, device, seenHardLinks, seenFolders, results, context,
        [&](std::size_t i, const FolderSize::Result& running) {
            auto now = Clock::now();
            if (now - lastSent < every) return;
            lastSent = now;
            // Running totals go into a copy only, so `report` and the bytes shown from it hold
            // nothing of an unfinished folder.
            Report partial = report;
            partial.entries[toMeasure[i]].size = running;
            progress(partial);
        },
        [&](std::size_t i) {
            // Called once the walk has moved past folder i, with its last walk errors already
            // added, so the result is final.
            report.entries[toMeasure[i]].size = results[i];
            report.entries[toMeasure[i]].isComplete = true;
            progress(report);
            measured(++done, OperationProgress::Phase::working);
            // Restarts the interval, as the receiver has just been given a full report.
            lastSent = Clock::now();
        });
    if (!finished) return std::nullopt;
    report.isComplete = true;
    // The token is read once more, so a cancellation during the last callbacks also yields no
    // report.
    if (cancellation.isCancelled()) return std::nullopt;
    measured(done, OperationProgress::Phase::finished);
    return report;
}

}  // namespace varomel::FolderBreakdown
