#include "Commands.h"

#include "core/model/FileOperationError.h"
#include "core/tools/FolderSync.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace varomel::bench {
namespace {

// Compares two trees as a mirror would be planned: left to right, hidden items included, orphans
// planned for the Trash.
FolderSync::CompareResult comparedAsAMirror(const char* name, const std::vector<std::string>& args,
                                            std::vector<std::string>& roots) {
    FolderSync::Options options;
    options.includeHidden = true;
    options.trashOrphans = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--direction" && i + 1 < args.size()) {
            auto d = FolderSync::directionFromRaw(args[++i]);
            if (!d) throw std::runtime_error(std::string(name) + ": unknown direction " + args[i]);
            options.direction = *d;
        } else {
            roots.push_back(args[i]);
        }
    }
    if (roots.size() != 2) throw std::runtime_error(std::string(name) + ": give two folders");
    auto result = FolderSync::compare(roots[0], roots[1], options, OperationContext{});
    if (result.refusal) throw std::runtime_error(*result.refusal);
    for (const auto& loop : result.loops)
        std::fprintf(stderr, "%s\n", FileOperationError::fileSystemLoop(Path(roots[0]) / loop).message().c_str());
    return result;
}

// Items are the planned entries; bytes are what their copies would move.
int syncCompare(const std::vector<std::string>& args) {
    std::vector<std::string> roots;
    const auto result = comparedAsAMirror("sync-compare", args, roots);
    long long bytes = 0;
    for (const auto& e : result.entries) {
        const auto target = FolderSync::targetSide(e.action);
        if (!target || std::holds_alternative<FolderSync::ActionCase::Trash>(e.action)) continue;
        const auto& source = *target == FolderSync::Side::right ? e.left : e.right;
        if (source) bytes += source->size;
    }
    std::printf("items=%zu bytes=%lld failures=%zu\n", result.entries.size(), bytes,
                result.unreadable.size() + result.loops.size());
    return 0;
}

// Compares as sync-compare does, then carries out every entry but the conflicts; replaced and
// orphaned items go to the Trash of XDG_DATA_HOME, which the caller sets to a throw-away folder.
// Exits 1 when anything failed.
int sync(const std::vector<std::string>& args) {
    if (!std::getenv("XDG_DATA_HOME")) throw std::runtime_error("sync: set XDG_DATA_HOME to a throw-away folder");
    std::vector<std::string> roots;
    const auto result = comparedAsAMirror("sync", args, roots);
    OperationContext context;
    const auto report = FolderSync::run(result.entries, roots[0], roots[1], context);
    for (const auto& failure : report.failures) std::fprintf(stderr, "%s: %s\n", failure.url.c_str(), failure.message().c_str());
    if (report.abortReason) std::fprintf(stderr, "%s\n", report.abortReason->c_str());
    std::printf("items=%zu failures=%zu\n", result.entries.size(), report.failures.size());
    return report.isCompleteSuccess() && result.unreadable.empty() && result.loops.empty() ? 0 : 1;
}

Register syncCompareCommand({"sync-compare", "LEFT RIGHT [--direction leftToRight|rightToLeft|bothWays]", syncCompare});
Register syncCommand({"sync", "LEFT RIGHT [--direction leftToRight|rightToLeft|bothWays]", sync});

}  // namespace
}  // namespace varomel::bench
