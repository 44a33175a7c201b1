#include "Commands.h"

#include "core/listing/DirectoryReader.h"
#include "core/tools/FileSearch.h"
#include "core/tools/FolderBreakdown.h"
#include "core/tools/FolderSize.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace varomel::bench {
namespace {

void summary(long long items, long long bytes, long long failures) {
    std::printf("items=%lld bytes=%lld failures=%lld\n", items, bytes, failures);
}

int size(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("size: give one folder");
    auto result = FolderSize::compute(args[0], OperationContext{});
    if (!result) throw std::runtime_error("size: cancelled");
    summary(result->files + result->folders, result->bytes, result->unreadable);
    return 0;
}

int breakdown(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("breakdown: give one folder");
    auto report = FolderBreakdown::compute(args[0], OperationContext{}, 0.2, [](const FolderBreakdown::Report&) {});
    if (!report) throw std::runtime_error("breakdown: cancelled");
    summary(report->totalFiles() + report->totalFolders(), report->totalBytes(), report->unreadable());
    return 0;
}

// The Find Files window reads the size and date of the rows it shows, a screenful, rather than
// those of every match: so does this.
constexpr long long kRowsShown = 40;

void readShown(std::vector<FileItem>& batch, long long& shown, long long& bytes) {
    for (auto& item : batch) {
        if (shown++ >= kRowsShown) return;
        if (!item.isDirectory && !item.size) DirectoryReader::readStatus(item);
        bytes += item.size.value_or(0);
    }
}

// Hidden items included and no result limit, as `find -iname` searches. The bytes are those of
// the rows shown.
int search(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("search: give a folder and a pattern");
    long long bytes = 0, shown = 0;
    FileSearchOptions options{args[1], true, false, std::numeric_limits<std::int64_t>::max()};
    options.readStatus = false;
    auto result = FileSearch::run(args[0], options, OperationContext{},
                                  [&](std::vector<FileItem> batch) { readShown(batch, shown, bytes); });
    summary(result.matched, bytes, result.unreadableFolders);
    return 0;
}

// Names and the text of every text file, as the Find Files window searches inside files; hidden
// items included and no result limit, as `grep -rIli` searches. The bytes are those of the rows shown.
int searchContents(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("search-contents: give a folder and a term");
    long long bytes = 0;
    FileSearchOptions options{args[1], true, false, std::numeric_limits<std::int64_t>::max()};
    options.mode = FileSearchMode::contents;
    options.readStatus = false;
    long long shown = 0;
    auto result = FileSearch::run(args[0], options, OperationContext{},
                                  [&](std::vector<FileItem> batch) { readShown(batch, shown, bytes); });
    summary(result.matched, bytes, result.unreadableFolders);
    return 0;
}

Register sizeCommand({"size", "DIR", size});
Register breakdownCommand({"breakdown", "DIR", breakdown});
Register searchCommand({"search", "DIR PATTERN", search});
Register searchContentsCommand({"search-contents", "DIR TERM", searchContents});

}  // namespace
}  // namespace varomel::bench
