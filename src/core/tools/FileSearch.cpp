#include "tools/FileSearch.h"

#include "listing/DirectoryReader.h"
#include "tools/NameFilter.h"
#include "tools/TreeWalk.h"

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace varomel::FileSearch {

namespace {
constexpr std::int64_t kCheckInterval = 256;
constexpr size_t kBatchSize = 200;
constexpr auto kBatchDelay = std::chrono::milliseconds(250);

bool isFolder(const TreeWalk::Entry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st;
    return ::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

FileSearchSummary run(const Path& root, const FileSearchOptions& options, const CancellationToken& cancellation,
                      const std::function<void(std::vector<FileItem>)>& onResults) {
    using Step = TreeWalk::Step;
    using Clock = std::chrono::steady_clock;
    // The pattern is prepared once: folded for the text search, split for the wildcard one.
    const NameFilter filter(options.pattern);
    FileSearchSummary summary;
    std::vector<FileItem> batch;
    auto lastDelivery = Clock::now();
    auto deliver = [&] {
        onResults(std::move(batch));
        batch.clear();
        lastDelivery = Clock::now();
    };

    TreeWalk walk(root, true);
    bool walked = walk.run(
        [&](const TreeWalk::Entry& entry) {
            if (!options.includeHidden && entry.name[0] == '.') return Step::next;
            if (summary.scanned % kCheckInterval == 0 && cancellation.isCancelled()) {
                summary.cancelled = true;
                return Step::stop;
            }
            ++summary.scanned;
            if (filter.matches(entry.name)) {
                batch.push_back(DirectoryReader::makeItem(entry.folderFd, entry.name, walk.pathOf(entry.name)));
                if (++summary.matched >= options.maxResults) {
                    summary.truncated = true;
                    return Step::stop;
                }
            }
            if (!batch.empty() && (batch.size() >= kBatchSize || Clock::now() - lastDelivery > kBatchDelay)) deliver();
            return isFolder(entry) ? Step::enter : Step::next;
        },
        [&](int) { ++summary.unreadableFolders; });
    if (!walked) return FileSearchSummary{};
    if (!batch.empty()) deliver();
    return summary;
}

}  // namespace varomel::FileSearch
