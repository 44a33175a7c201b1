#pragma once

#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"

#include <filesystem>
#include <vector>

namespace varomel::TrashOperation {

// Moves the items to the Trash in order, each through the context's trash function. A failed
// item is recorded and the rest go on; the context's Cancel stops before the next item, and what
// was trashed stays trashed with its undo change in the report.
OperationReport run(const std::vector<std::filesystem::path>& urls, const OperationContext& context);

}  // namespace varomel::TrashOperation
