/*
 * Packs items into a zip archive or extracts one, and reports both the same way. Each command
 * makes a fresh context, lets the zip engine run with it, and passes the engine's report and the
 * context's progress to one shared function, whose result is the exit status.
 */
#include "Commands.h"

#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include <cstdio>
#include <stdexcept>

namespace varomel::bench {
namespace {

// Prints the summary line; a report with failures prints them and fails the run.
int summarise(const OperationReport& report, const OperationProgressTracker& progress) {
    // The callers run the engine while building this call's arguments, so the work is over and
    // these are the final totals.
    auto p = progress.snapshot();
    for (const auto& failure : report.failures)
        std::fprintf(stderr, "%s: %s\n", failure.url.c_str(), failure.message().c_str());
    if (report.abortReason) std::fprintf(stderr, "%s\n", report.abortReason->c_str());
    std::printf("items=%lld bytes=%lld failures=%zu\n", static_cast<long long>(p.completedItems),
                static_cast<long long>(p.completedBytes), report.failures.size());
    return report.isCompleteSuccess() ? 0 : 1;
}

int zip(const std::vector<std::string>& args) {
    if (args.size() < 2) throw std::runtime_error("zip: an archive and at least one item are needed");
    // The first argument is the archive to write; all the others are items.
    std::vector<Path> items(args.begin() + 1, args.end());
    OperationContext context;
    return summarise(ZipWriter::compress(items, args[0], context), *context.progress);
}

int unzip(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("unzip: an archive and a destination folder are needed");
    OperationContext context;
    return summarise(ZipReader::extract(args[0], args[1], context), *context.progress);
}

Register zipCommand({"zip", "ARCHIVE ITEM...", zip});
Register unzipCommand({"unzip", "ARCHIVE DEST", unzip});

}  // namespace
}  // namespace varomel::bench
