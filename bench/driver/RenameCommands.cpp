#include "Commands.h"

#include "core/listing/FileSorter.h"
#include "core/operations/ItemActions.h"
#include "core/tools/BatchRename.h"

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <variant>

namespace varomel::bench {
namespace {

// Gives one item a new name, as the Rename command does.
int rename(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("rename: give an item and its new name");
    const Path renamed = ItemActions::rename(args[0], args[1], OperationContext{});
    std::printf("items=1 failures=0 renamed=%s\n", renamed.c_str());
    return 0;
}

// Renames every item a pane shows of FOLDER (hidden ones left out), in its order by name, with
// TEMPLATE as the Batch Rename window's name template and the extension kept. An item the plan
// cannot rename fails the run before anything changes, as the window's Rename stays off then.
int batchRename(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("batch-rename: give a folder and a name template");
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(args[0].c_str()), ::closedir);
    if (!folder) throw std::runtime_error("batch-rename: cannot read " + args[0]);
    errno = 0;
    while (auto* entry = ::readdir(folder.get())) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        errno = 0;
    }
    if (errno != 0) throw std::runtime_error("batch-rename: cannot read " + args[0] + ": " + std::strerror(errno));
    folder.reset();
    std::vector<Path> items;
    for (auto& name : FileSorter::sortedNames(std::move(names))) items.push_back(Path(args[0]) / name);

    BatchRenameRule rule;
    rule.nameTemplate = args[1];
    const auto plan = BatchRename::plan(items, rule, std::chrono::system_clock::now());
    for (const auto& entry : plan) {
        if (!entry.isProblem()) continue;
        const std::string why = std::visit(
            [](const auto& status) -> std::string {
                if constexpr (requires { status.reason; }) return status.reason;
                else return {};
            },
            entry.status);
        throw std::runtime_error(entry.source.native() + ": " + why);
    }
    OperationContext context;
    const auto report = BatchRename::apply(plan, context);
    for (const auto& failure : report.failures)
        std::fprintf(stderr, "%s: %s\n", failure.url.c_str(), failure.message().c_str());
    std::printf("items=%lld failures=%zu\n", static_cast<long long>(context.progress->snapshot().completedItems),
                report.failures.size());
    return report.isCompleteSuccess() ? 0 : 1;
}

Register renameCommand({"rename", "ITEM NEWNAME", rename});
Register batchRenameCommand({"batch-rename", "FOLDER TEMPLATE", batchRename});

}  // namespace
}  // namespace varomel::bench
