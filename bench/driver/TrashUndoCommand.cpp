#include "Commands.h"

#include "core/operations/FileUndo.h"
#include "core/operations/TrashOperation.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace varomel::bench {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Moves every item of DIR to the Trash as one command, then takes it back with Undo, then
// trashes the items again with Redo, the way the Trash command and the undo history do. The
// Trash is the one of XDG_DATA_HOME, which the caller sets to a throw-away folder.
int trashUndo(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("trash-undo: give one folder");
    if (!std::getenv("XDG_DATA_HOME")) throw std::runtime_error("trash-undo: set XDG_DATA_HOME to a throw-away folder");
    std::vector<Path> items;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(args[0].c_str()), ::closedir);
    if (!folder) throw std::runtime_error("trash-undo: cannot read " + args[0]);
    while (auto* entry = ::readdir(folder.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") items.push_back(Path(args[0]) / name);
    }
    folder.reset();

    auto start = std::chrono::steady_clock::now();
    OperationReport report = TrashOperation::run(items, OperationContext());
    const double trashed = secondsSince(start);
    if (!report.failures.empty()) throw std::runtime_error(report.failures.front().message());

    start = std::chrono::steady_clock::now();
    UndoOutcome undone = FileUndo::revert(UndoRecord{"Trash", std::move(report.undoChanges)}, OperationContext());
    const double undo = secondsSince(start);
    if (!undone.problems.empty()) throw std::runtime_error(undone.problems.front().message());

    start = std::chrono::steady_clock::now();
    UndoOutcome redone = FileUndo::revert(undone.inverse, OperationContext());
    const double redo = secondsSince(start);
    if (!redone.problems.empty()) throw std::runtime_error(redone.problems.front().message());
    // The folder is left as it was found.
    if (!FileUndo::revert(redone.inverse, OperationContext()).problems.empty())
        throw std::runtime_error("trash-undo: the items did not come back");
    std::printf("items=%zu trash_s=%.3f undo_s=%.3f redo_s=%.3f\n", items.size(), trashed, undo, redo);
    return 0;
}

Register trashUndoCommand({"trash-undo", "DIR", trashUndo});

}  // namespace
}  // namespace varomel::bench
