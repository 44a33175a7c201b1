#include "core/tools/FileSearch.h"

#include "core/listing/DirectoryReader.h"
#include "core/platform/Cores.h"
#include "core/platform/UniqueFd.h"
#include "core/tools/ContentTerms.h"
#include "core/tools/FileTags.h"
#include "core/tools/NameFilter.h"
#include "core/walk/TreeWalk.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace varomel::FileSearch {

namespace {
constexpr std::int64_t kCheckInterval = 256;
constexpr size_t kBatchSize = 200;
constexpr auto kBatchDelay = std::chrono::milliseconds(250);

// Reading the status of each match (for its size and date) costs more than the walk itself when
// many names match, so the matches are completed in chunks on a few threads while the walk goes
// on. Chunks keep their place in line: results still come out in the order of the walk.
class MatchCompleter {
public:
    struct Match {
        std::shared_ptr<UniqueFd> folder;
        std::string name;
        std::string url;  // made a Path by the thread that completes it: that takes a while too
        std::optional<FileItem> item;  // already completed when its folder could not be held
    };

    MatchCompleter() {
        unsigned cores = usableCores();
        workers_ = cores > 1 ? std::min(cores - 1, 3u) : 0;
    }
    ~MatchCompleter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // Queues one match; `folderFd` is the open folder `folderPath` that holds it. The first
    // matches are completed here and now: most searches never get further.
    void add(int folderFd, const std::string& folderPath, const char* name, std::string url) {
        if (workers_ == 0 || added_++ < kInlineMatches) {
            ready_.push_back(DirectoryReader::makeItem(folderFd, name, Path(std::move(url))));
            return;
        }
        if (!folder_ || folderPath != folderPath_) {
            folder_.reset();
            if (chunkFolders_ == kChunkFolders) flush();
            waitForRoom();
            folder_ = holdFolder(folderFd);
            folderPath_ = folderPath;
            if (folder_) ++chunkFolders_;
        }
        // Without a descriptor of its own (the program is out of them) the match is completed
        // here, while its folder is still open, and keeps its place in line.
        if (folder_) current_.push_back({folder_, name, std::move(url), std::nullopt});
        else current_.push_back({nullptr, {}, {}, DirectoryReader::makeItem(folderFd, name, Path(std::move(url)))});
        if (current_.size() >= kChunk) flush();
    }

    // Hands the matches queued so far on; small searches complete them here and now.
    void flush() {
        if (current_.empty()) return;
        std::vector<Match> chunk = std::move(current_);
        current_.clear();
        chunkFolders_ = 0;
        std::lock_guard lock(mutex_);
        pooled_ = true;
        // A thread that cannot be started (the process or user is at its limit) leaves fewer to
        // do the work; with none at all the chunk is completed here, in its turn.
        try {
            while (threads_.size() < workers_) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            workers_ = static_cast<unsigned>(threads_.size());
        }
        if (threads_.empty()) {
            slots_.emplace_back(complete(chunk));
            return;
        }
        slots_.emplace_back(std::nullopt);
        queue_.push_back({slots_.size() - 1 + taken_, std::move(chunk)});
        wake_.notify_one();
    }

    // The completed items that are next in line; with `wait`, all of them.
    std::vector<FileItem> take(bool wait) {
        std::vector<FileItem> out = std::move(ready_);
        ready_.clear();
        if (!pooled_) return out;
        std::unique_lock lock(mutex_);
        if (wait) done_.wait(lock, [this] { return std::all_of(slots_.begin(), slots_.end(), [](auto& s) { return s.has_value(); }); });
        while (!slots_.empty() && slots_.front()) {
            auto& items = *slots_.front();
            std::move(items.begin(), items.end(), std::back_inserter(out));
            slots_.pop_front();
            ++taken_;
        }
        return out;
    }

    bool hasReady() const { return !ready_.empty(); }

private:
    static constexpr size_t kChunk = 128;
    static constexpr size_t kInlineMatches = 1024;
    // Every queued match keeps its folder open until it is completed. On a slow volume completing
    // falls behind the walk, and without a bound the search would take every descriptor the
    // program may open: a chunk spans few folders, and the walk waits while many are held.
    static constexpr size_t kChunkFolders = 16;
    static constexpr int kHeldFolders = 64;

    // A descriptor of its own for the folder, or none when the program has none left.
    std::shared_ptr<UniqueFd> holdFolder(int folderFd) {
        UniqueFd copy(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
        if (!copy) return nullptr;
        {
            std::lock_guard lock(heldMutex_);
            ++held_;
        }
        return std::shared_ptr<UniqueFd>(new UniqueFd(std::move(copy)), [this](UniqueFd* fd) {
            delete fd;
            {
                std::lock_guard lock(heldMutex_);
                --held_;
            }
            released_.notify_one();
        });
    }

    void waitForRoom() {
        std::unique_lock lock(heldMutex_);
        if (held_ < kHeldFolders) return;
        lock.unlock();
        flush();  // the folders of the chunk being filled count too
        lock.lock();
        released_.wait(lock, [this] { return held_ < kHeldFolders; });
    }

    static std::vector<FileItem> complete(std::vector<Match>& chunk) {
        std::vector<FileItem> items;
        items.reserve(chunk.size());
        for (auto& m : chunk)
            items.push_back(m.item ? std::move(*m.item)
                                   : DirectoryReader::makeItem(m.folder->get(), m.name.c_str(), Path(std::move(m.url))));
        return items;
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            auto items = complete(job.chunk);
            lock.lock();
            slots_[job.slot - taken_] = std::move(items);
            done_.notify_all();
        }
    }

    struct Job {
        size_t slot;  // counted from the first chunk ever queued
        std::vector<Match> chunk;
    };

    // First, so that they outlive every match that still holds a folder.
    std::mutex heldMutex_;
    std::condition_variable released_;
    int held_ = 0;

    unsigned workers_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool stopping_ = false;
    std::deque<Job> queue_;
    std::deque<std::optional<std::vector<FileItem>>> slots_;
    size_t taken_ = 0;  // slots already handed out and removed from the front
    size_t added_ = 0;
    bool pooled_ = false;
    std::vector<FileItem> ready_;  // completed on the walking thread, ahead of every chunk
    std::vector<Match> current_;
    std::shared_ptr<UniqueFd> folder_;
    std::string folderPath_;
    size_t chunkFolders_ = 0;  // folders held by `current_`
};

// Whether a regular file (never followed through a link, never a pipe or a device) holds one of
// the text terms in its first `limit` bytes.
bool contentMatches(const TreeWalk::Entry& entry, const ContentTerms& terms, std::int64_t limit, std::vector<std::uint8_t>& buffer) {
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

bool isFolder(FileSystem& fs, const TreeWalk::Entry& entry) {

    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st;
    return fs.statAt(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}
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
    using Step = TreeWalk::Step;
    using Clock = std::chrono::steady_clock;
    // The pattern is prepared once: folded for the text search, split for the wildcard one.
    const NameFilter filter(options.mode == FileSearchMode::names ? options.pattern : std::string());
    const ContentTerms terms(options.mode == FileSearchMode::contents ? options.pattern : std::string());
    std::vector<std::uint8_t> contentBuffer;
    auto matches = [&](const TreeWalk::Entry& entry) {
        switch (options.mode) {
            case FileSearchMode::names: return entry.mark >= 0 ? entry.mark == 1 : filter.matches(entry.name);
            case FileSearchMode::contents:
                return terms.matchesName(entry.name) ||
                       (terms.hasTextTerms() && contentMatches(entry, terms, options.contentLimit, contentBuffer));
            case FileSearchMode::tag: return FileTags::holdsAny(FileTags::read(entry.folderFd, entry.name), options.tags);
        }
        return false;
    };
    FileSearchSummary summary;
    MatchCompleter completer;
    std::vector<FileItem> batch;
    auto lastDelivery = Clock::now();
    auto deliver = [&] {
        onResults(std::move(batch));
        batch.clear();
        lastDelivery = Clock::now();
    };
    // Moves the completed matches into the batch and hands out full batches; a batch that is not
    // full goes out too once a quarter of a second has passed since the last one.
    auto collect = [&](bool wait) {
        if (Clock::now() - lastDelivery > kBatchDelay) completer.flush();
        for (auto& item : completer.take(wait)) {
            batch.push_back(std::move(item));
            if (batch.size() >= kBatchSize) deliver();
        }
        if (!batch.empty() && Clock::now() - lastDelivery > kBatchDelay) deliver();
    };

    TreeWalk walk(root, true, context.fileSystem);
    // Names are matched by the readers too: folding a name's letters costs more than reading it.
    TreeWalk::ReadAhead ahead{TreeWalk::readers(), false, {}, [&cancellation] { return cancellation.isCancelled(); }};
    if (options.mode == FileSearchMode::names && !options.pattern.empty())
        ahead.mark = [&filter](const char* name) { return filter.matches(name); };
    walk.readAhead(std::move(ahead));
    bool walked = walk.run(
        [&](const TreeWalk::Entry& entry) {
            if (!options.includeHidden && entry.name[0] == '.') return Step::next;
            if (summary.scanned % kCheckInterval == 0) {
                if (cancellation.isCancelled()) {
                    summary.cancelled = true;
                    return Step::stop;
                }
                show(OperationProgress::Phase::working, summary.scanned);
            }
            ++summary.scanned;
            if (matches(entry)) {
                completer.add(entry.folderFd, walk.folderPath(), entry.name, walk.pathOf(entry.name));
                if (++summary.matched >= options.maxResults) {
                    summary.truncated = true;
                    return Step::stop;
                }
            }
            if (completer.hasReady() || summary.scanned % 64 == 0) collect(false);
            return isFolder(*context.fileSystem, entry) ? Step::enter : Step::next;
        },
        [&](int) { ++summary.unreadableFolders; });
    if (!walked) {
        show(OperationProgress::Phase::finished, 0);
        return FileSearchSummary{};
    }
    completer.flush();
    collect(true);
    if (!batch.empty()) deliver();
    show(OperationProgress::Phase::finished, summary.scanned);
    return summary;
}

}  // namespace varomel::FileSearch
