#pragma once

#include "core/model/Error.h"
#include "core/operations/CancellationToken.h"
#include "core/operations/OperationProgressTracker.h"
#include "core/operations/OperationReport.h"

#include <vector>

namespace varomel::ZipWriter {

// Compresses the items (files, folders with everything in them, links stored as links) into the
// new archive, which must not exist yet. Never throws: every outcome is in the report. Anything
// short of a complete archive leaves no archive behind.
OperationReport compress(const std::vector<Path>& items, const Path& archive, const CancellationToken& cancellation,
                         OperationProgressTracker& progress);

}  // namespace varomel::ZipWriter
