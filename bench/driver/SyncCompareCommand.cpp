#include "Commands.h"

#include "core/tools/FolderSync.h"

#include <cstdio>
#include <stdexcept>

namespace varomel::bench {
namespace {

// Compares two trees as a mirror would be planned: left to right, hidden items included, orphans
// planned for the Trash. Items are the planned entries; bytes are what their copies would move.
int syncCompare(const std::vector<std::string>& args) {
    std::vector<std::string> roots;
    FolderSync::Options options;
    options.includeHidden = true;
    options.trashOrphans = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--direction" && i + 1 < args.size()) {
            auto d = FolderSync::directionFromRaw(args[++i]);
            if (!d) throw std::runtime_error("sync-compare: unknown direction " + args[i]);
            options.direction = *d;
        } else {
            roots.push_back(args[i]);
        }
    }
    if (roots.size() != 2) throw std::runtime_error("sync-compare: give two folders");
    auto result = FolderSync::compare(roots[0], roots[1], options, OperationContext{});
    if (result.refusal) throw std::runtime_error(*result.refusal);
    long long bytes = 0;
    for (const auto& e : result.entries) {
        const auto target = FolderSync::targetSide(e.action);
        if (!target || std::holds_alternative<FolderSync::ActionCase::Trash>(e.action)) continue;
        const auto& source = *target == FolderSync::Side::right ? e.left : e.right;
        if (source) bytes += source->size;
    }
    std::printf("items=%zu bytes=%lld failures=%zu\n", result.entries.size(), bytes, result.unreadable.size());
    return 0;
}

Register syncCompareCommand({"sync-compare", "LEFT RIGHT [--direction leftToRight|rightToLeft|bothWays]", syncCompare});

}  // namespace
}  // namespace varomel::bench
