#include "core/tools/FileSearch.h"

#include "core/listing/DirectoryReader.h"
#include "core/platform/UniqueFd.h"
#include "core/tools/ContentTerms.h"
#include "core/tools/FileTags.h"
#include "core/tools/NameFilter.h"
#include "core/walk/SplitWalk.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace varomel::FileSearch {

namespace {
constexpr std::int64_t kCheckInterval = 256;  // items examined between readings of the token
constexpr size_t kBatchSize = 200;
constexpr auto kBatchDelay = std::chrono::milliseconds(250);

// Whether a regular file (never followed through a link, never a pipe or a device) holds one of
// the text terms in its first `limit` bytes.
bool contentMatches(const SplitWalk::Entry& entry, const ContentTerms& terms, std::int64_t limit, std::vector<std::uint8_t>& buffer) {
    if (entry.type != DT_REG && entry.type != DT_UNKNOWN) return false;
    // Opening some devices has effects of its own: an item of unknown type is looked at first.
    struct stat st;
    if (entry.type == DT_UNKNOWN && (::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)))
        return false;
    const int fd = ::openat(entry.folderFd, entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    UniqueFd file(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    const auto want = static_cast<size_t>(std::min<std::int64_t>(st.st_size, limit));
    if (buffer.size() < want) buffer.resize(want);
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, buffer.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return terms.matchesContent(buffer.data(), got, got < static_cast<size_t>(st.st_size));
}

bool isFolder(FileSystem& fs, const SplitWalk::Entry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st;
    return fs.statAt(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// What the search found among consecutive entries of one folder, on the thread that listed them:
// matching a name (letter case and accents folded) and reading each match's status, when asked,
// cost more than the listing, so they are spread with it.
class Found : public SplitWalk::Part {
public:
    // Small, as most parts hold a few dozen: the item itself is made by take().
    struct Match {
        std::int64_t place;  // among the entries of the part that were examined
        std::uint32_t nameAt = 0, nameSize = 0;  // the name among `names_`; none: the next of `read_`
        bool isDirectory = false;
    };

    Found(const FileSearchOptions& options, const NameFilter& filter, const ContentTerms& terms, FileSystem& fs,
          std::shared_ptr<const std::string> folder, std::vector<std::uint8_t>& buffer)
        : options_(options), filter_(filter), terms_(terms), fs_(fs), folder_(std::move(folder)), buffer_(buffer) {}

    bool visit(const SplitWalk::Entry& entry) override {
        if (!options_.includeHidden && entry.name[0] == '.') return false;
        const std::int64_t place = examined++;
        if (matches(entry)) add(entry, place);
        return isFolder(fs_, entry);
    }

    // The item of each match, on the calling thread, in the order of `found`.
    FileItem take(const Match& match) {
        if (match.nameSize == 0) return std::move(read_[taken_++]);
        if (!kept_) {
            auto storage = std::make_shared<Kept>();
            storage->folder = folder_;
            storage->names = std::move(names_);
            kept_ = std::shared_ptr<const std::string>(storage, storage->folder.get());
            keptNames_ = storage->names.data();
        }
        return DirectoryReader::makeUnreadItem(keptNames_ + match.nameAt, match.nameSize, match.isDirectory, kept_);
    }

    std::int64_t examined = 0;
    std::vector<Match> found;

private:
    // The names of a part's unread matches lie side by side in one block that their items share,
    // as a listing's do: one allocation each, made on this thread and freed on another, had cost
    // the search of 200,000 entries 6 % of its processor time.
    struct Kept {
        std::shared_ptr<const std::string> folder;
        std::vector<char> names;
    };

    void add(const SplitWalk::Entry& entry, std::int64_t place) {
        if (found.empty()) found.reserve(32);
        if (options_.readStatus || entry.type == DT_UNKNOWN || entry.type == DT_LNK) {
            read_.push_back(DirectoryReader::makeItem(entry.folderFd, entry.name, folder_));
            found.push_back({place});
            return;
        }
        const std::size_t size = std::strlen(entry.name);
        if (names_.empty()) names_.reserve(512);
        const auto at = static_cast<std::uint32_t>(names_.size());
        names_.insert(names_.end(), entry.name, entry.name + size + 1);
        found.push_back({place, at, static_cast<std::uint32_t>(size), entry.type == DT_DIR});
    }

    bool matches(const SplitWalk::Entry& entry) {
        switch (options_.mode) {
            case FileSearchMode::names: return options_.pattern.empty() || filter_.matches(entry.name);
            case FileSearchMode::contents:
                return terms_.matchesName(entry.name) ||
                       (terms_.hasTextTerms() && contentMatches(entry, terms_, options_.contentLimit, buffer_));
            case FileSearchMode::tag: return FileTags::holdsAny(FileTags::read(entry.folderFd, entry.name), options_.tags);
        }
        return false;
    }

    const FileSearchOptions& options_;
    const NameFilter& filter_;
    const ContentTerms& terms_;
    FileSystem& fs_;
    std::shared_ptr<const std::string> folder_;
    std::vector<std::uint8_t>& buffer_;
    std::vector<FileItem> read_;  // the matches whose status was read, in their order
    std::size_t taken_ = 0;
    std::vector<char> names_;
    std::shared_ptr<const std::string> kept_;
    const char* keptNames_ = nullptr;
};
}  // namespace

FileSearchSummary run(const Path& root, const FileSearchOptions& options, const OperationContext& context,
                      const std::function<void(std::vector<FileItem>)>& onResults) {
    const CancellationToken& cancellation = *context.cancellation;
    auto show = [&](OperationProgress::Phase phase, std::int64_t scanned) {
        context.progress->update([&](OperationProgress& p) {
            p.phase = phase;
            p.completedItems = scanned;
        });
    };
    show(OperationProgress::Phase::working, 0);
    using Clock = std::chrono::steady_clock;
    // The pattern is prepared once: folded for the text search, split for the wildcard one.
    const NameFilter filter(options.mode == FileSearchMode::names ? options.pattern : std::string());
    const ContentTerms terms(options.mode == FileSearchMode::contents ? options.pattern : std::string());
    FileSearchSummary summary;
    std::vector<FileItem> batch;
    batch.reserve(kBatchSize);
    auto lastDelivery = Clock::now();
    auto deliver = [&] {
        onResults(std::move(batch));
        batch.clear();
        batch.reserve(kBatchSize);
        lastDelivery = Clock::now();
    };

    SplitWalk walk(root, true, context.fileSystem);
    walk.useThreads(SplitWalk::threads());
    walk.stopWhen([&cancellation] { return cancellation.isCancelled(); });
    // Scratch space for the text of files, one for each thread.
    std::vector<std::vector<std::uint8_t>> buffers(SplitWalk::threads() + 1);
    // Each part is merged as if its entries were examined here one by one: the token is read and
    // progress shown every 256 items, and the search stops at the limit's match, so the counts
    // are those of a search on one thread.
    std::int64_t checkpoint = 0;
    auto checkUpTo = [&](std::int64_t place) {
        for (; checkpoint <= place; checkpoint += kCheckInterval) {
            if (cancellation.isCancelled()) {
                summary.scanned = checkpoint;
                summary.cancelled = true;
                return false;
            }
            show(OperationProgress::Phase::working, checkpoint);
        }
        return true;
    };
    bool walked = walk.run(
        [&](const std::shared_ptr<const std::string>& folder, unsigned thread) {
            return std::make_unique<Found>(options, filter, terms, *context.fileSystem, folder, buffers[thread]);
        },
        [&](SplitWalk::Part& part) {
            auto& found = static_cast<Found&>(part);
            const std::int64_t first = summary.scanned;
            for (auto& match : found.found) {
                if (!checkUpTo(first + match.place)) return false;
                batch.push_back(found.take(match));
                if (batch.size() >= kBatchSize) deliver();
                if (++summary.matched >= options.maxResults) {
                    summary.scanned = first + match.place + 1;
                    summary.truncated = true;
                    return false;
                }
            }
            if (!checkUpTo(first + found.examined - 1)) return false;
            summary.scanned = first + found.examined;
            if (!batch.empty() && Clock::now() - lastDelivery > kBatchDelay) deliver();
            return true;
        },
        [&](int) { ++summary.unreadableFolders; });
    if (!walked) {
        show(OperationProgress::Phase::finished, 0);
        return FileSearchSummary{};
    }
    if (walk.cancelled()) summary.cancelled = true;
    if (!batch.empty()) deliver();
    show(OperationProgress::Phase::finished, summary.scanned);
    return summary;
}

}  // namespace varomel::FileSearch
