#include "core/operations/TrashOperation.h"

#include "core/platform/Trash.h"

namespace varomel::TrashOperation {

OperationReport run(const std::vector<std::filesystem::path>& urls, const CancellationToken& cancellation,
                    OperationProgressTracker& progress) {
    progress.update([&](OperationProgress& p) {
        p.totalItems = static_cast<std::int64_t>(urls.size());
        p.phase = OperationProgress::Phase::working;
    });
    OperationReport report;
    for (const auto& url : urls) {
        if (cancellation.isCancelled()) {
            report.cancelled = true;
            break;
        }
        progress.update([&](OperationProgress& p) { p.currentPath = url.native(); });
        try {
            Path inTrash = Trash::trashItem(url);
            report.completed.push_back({url, inTrash});
            report.undoChanges.push_back(UndoChange::trashed(url, inTrash));
        } catch (const std::exception&) {
            report.failures.emplace_back(url, std::current_exception());
        }
        progress.update([](OperationProgress& p) { ++p.completedItems; });
    }
    progress.update([](OperationProgress& p) { p.phase = OperationProgress::Phase::finished; });
    return report;
}

}  // namespace varomel::TrashOperation
