#include "Commands.h"

#include "core/operations/TransferEngine.h"

#include <cstdio>
#include <stdexcept>

namespace varomel::bench {
namespace {

// Copies or moves the sources into DEST the way the copy and move commands do, with the default
// conflict answer (skip). Exits 1 with the first failure's message when anything failed.
int transfer(TransferAction action, const char* name, const std::vector<std::string>& args) {
    if (args.size() < 2) throw std::runtime_error(std::string(name) + ": give at least one source and a destination folder");
    std::vector<Path> sources(args.begin(), args.end() - 1);
    TransferEngine engine({.action = action, .sources = std::move(sources), .destination = args.back()});
    auto report = engine.run();
    auto progress = engine.progress()->snapshot();
    std::printf("items=%lld bytes=%lld failures=%zu\n", static_cast<long long>(progress.completedItems),
                static_cast<long long>(progress.completedBytes), report.failures.size());
    if (report.abortReason) std::fprintf(stderr, "stopped: %s\n", report.abortReason->c_str());
    if (!report.failures.empty()) throw std::runtime_error(report.failures.front().message());
    if (report.abortReason) throw std::runtime_error(*report.abortReason);
    return 0;
}

Register copyCommand({"copy", "SRC... DEST", [](const auto& args) { return transfer(TransferAction::copy, "copy", args); }});
Register moveCommand({"move", "SRC... DEST", [](const auto& args) { return transfer(TransferAction::move, "move", args); }});

}  // namespace
}  // namespace varomel::bench
