#pragma once

#include "core/operations/CancellationToken.h"
#include "core/operations/OperationProgressTracker.h"
#include "core/operations/OperationReport.h"

#include <filesystem>
#include <vector>

namespace varomel::TrashOperation {

// Moves the items to the Trash in order. A failed item is recorded and the rest go on; a
// cancellation stops before the next item, and what was trashed stays trashed with its undo
// change in the report.
OperationReport run(const std::vector<std::filesystem::path>& urls, const CancellationToken& cancellation,
                    OperationProgressTracker& progress);

}  // namespace varomel::TrashOperation
