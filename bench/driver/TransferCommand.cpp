#include "Commands.h"

#include "core/operations/TransferEngine.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace varomel::bench {
namespace {

// Copies or moves the sources into DEST the way the copy and move commands do, with the default
// conflict answer (skip); with --merge, folders met are merged and files met are replaced, the
// replaced ones going to the Trash of XDG_DATA_HOME. Exits 1 with the first
// failure's message when anything failed.
int transfer(TransferAction action, const char* name, std::vector<std::string> args) {
    const bool merge = !args.empty() && args.front() == "--merge";
    if (merge) args.erase(args.begin());
    if (args.size() < 2) throw std::runtime_error(std::string(name) + ": give at least one source and a destination folder");
    if (merge && !std::getenv("XDG_DATA_HOME")) throw std::runtime_error(std::string(name) + ": set XDG_DATA_HOME to a throw-away folder");
    std::vector<Path> sources(args.begin(), args.end() - 1);
    OperationContext context;
    if (merge)
        context.askConflict = [](const NameConflict& conflict) {
            return ConflictDecision(conflict.canMerge ? ConflictChoice::merge : ConflictChoice::replace);
        };
    TransferEngine engine({.action = action, .sources = std::move(sources), .destination = args.back()}, context);
    auto report = engine.run();
    auto progress = engine.progress()->snapshot();
    std::printf("items=%lld bytes=%lld failures=%zu\n", static_cast<long long>(progress.completedItems),
                static_cast<long long>(progress.completedBytes), report.failures.size());
    if (report.abortReason) std::fprintf(stderr, "stopped: %s\n", report.abortReason->c_str());
    if (!report.failures.empty()) throw std::runtime_error(report.failures.front().message());
    if (report.abortReason) throw std::runtime_error(*report.abortReason);
    return 0;
}

Register copyCommand({"copy", "[--merge] SRC... DEST", [](const auto& args) { return transfer(TransferAction::copy, "copy", args); }});
Register moveCommand({"move", "[--merge] SRC... DEST", [](const auto& args) { return transfer(TransferAction::move, "move", args); }});

}  // namespace
}  // namespace varomel::bench
