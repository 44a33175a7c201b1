/*
 * Trashes items one at a time and builds the report as it goes: a success adds the item and its
 * undo change, a failure adds the exception and the loop carries on. The tally is taken after the
 * loop, so it is right for a cancelled run too.
 */
#include "core/operations/TrashOperation.h"

namespace varomel::TrashOperation {

OperationReport run(const std::vector<std::filesystem::path>& urls, const OperationContext& context) {
    OperationProgressTracker& progress = *context.progress;
    progress.update([&](OperationProgress& p) {
        p.totalItems = static_cast<std::int64_t>(urls.size());
        p.phase = OperationProgress::Phase::working;
    });
    OperationReport report;
    for (const auto& url : urls) {
        if (context.isCancelled()) {
            report.cancelled = true;
            break;
        }
        progress.update([&](OperationProgress& p) { p.currentPath = url.native(); });
        try {
            // A trash function that cannot say where the item went leaves undo its old place.
            const Path inTrash = context.trashItem(url).value_or(url);
            report.completed.push_back({url, inTrash});
            report.undoChanges.push_back(UndoChange::trashed(url, inTrash));
        } catch (const std::exception&) {
            report.failures.emplace_back(url, std::current_exception());
        }
        // Failures count here as well: three items with one failure end at 3, while the tally says
        // 2 of 3.
        progress.update([](OperationProgress& p) { ++p.completedItems; });
    }
    report.tally = {OperationReport::Tally::Work::trashed, static_cast<std::int64_t>(report.completed.size()),
                    static_cast<std::int64_t>(urls.size())};
    // Set after a cancellation too; only the report's `cancelled` tells the two endings apart.
    progress.update([](OperationProgress& p) { p.phase = OperationProgress::Phase::finished; });
    return report;
}

}  // namespace varomel::TrashOperation
