#include "Commands.h"

#include "core/tools/FileSearch.h"
#include "core/tools/FolderSize.h"
#include "core/tools/FolderSync.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>

namespace varomel::bench {
namespace {

// Runs folder size, search by name or sync comparison over a large tree and presses Cancel after
// a while (never when the delay is 0): prints the wall time, the peak resident memory of the
// process and, when cancelled, the time from Cancel until the engine returned.
int cancelled(const std::vector<std::string>& args) {
    if (args.size() < 3) throw std::runtime_error("cancel: give SECONDS, size|search|sync-compare and its folders");
    const double after = std::stod(args[0]);
    const std::string& what = args[1];
    OperationContext context;
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Clock::time_point pressed{};
    std::thread canceller([&] {
        if (after <= 0) return;
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, std::chrono::duration<double>(after), [&] { return done; })) return;
        pressed = Clock::now();
        context.cancellation->cancel();
    });
    const auto start = Clock::now();
    long long items = 0;
    if (what == "size") {
        auto result = FolderSize::compute(args[2], context);
        if (result) items = result->files + result->folders;
    } else if (what == "search" && args.size() == 4) {
        FileSearchOptions options{args[3], true, false, std::numeric_limits<std::int64_t>::max()};
        // As the Find Files window searches: the status of a match is read once its row is shown.
        options.readStatus = false;
        items = FileSearch::run(args[2], options, context, [](std::vector<FileItem>) {}).matched;
    } else if (what == "sync-compare" && args.size() == 4) {
        FolderSync::Options options;
        options.includeHidden = true;
        items = static_cast<long long>(FolderSync::compare(args[2], args[3], options, context).entries.size());
    } else {
        throw std::runtime_error("cancel: unknown engine or wrong folders: " + what);
    }
    const auto end = Clock::now();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    canceller.join();
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    const bool wasCancelled = context.isCancelled();
    std::printf("items=%lld seconds=%.3f peak_mb=%.1f cancelled=%d cancel_to_end_ms=%.1f\n", items,
                std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0, wasCancelled ? 1 : 0,
                wasCancelled ? std::chrono::duration<double, std::milli>(end - pressed).count() : 0.0);
    return 0;
}

Register cancelCommand({"cancel", "SECONDS size DIR | search DIR PATTERN | sync-compare LEFT RIGHT", cancelled});

}  // namespace
}  // namespace varomel::bench
