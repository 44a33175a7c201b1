#pragma once

#include "core/model/Error.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"

#include <cstdint>
#include <vector>

namespace varomel::ZipWriter {

// Compresses the items (files, folders with everything in them, links stored as links) into the
// new archive, which must not exist yet. Never throws: every outcome is in the report. The items
// are read once, by open folder, so trees of any depth go in; an item that cannot be read fails
// the archive. The archive is written under a hidden name beside its final one and only takes
// that name once it is complete, so anything short of a complete archive leaves none behind.
OperationReport compress(const std::vector<Path>& items, const Path& archive, const OperationContext& context);

namespace detail {
// The same with `formatLimit` in place of the format's 4 GiB bound on offsets, so that a test can
// show where the writer stops without writing gigabytes.
OperationReport compress(const std::vector<Path>& items, const Path& archive, const OperationContext& context,
                         std::uint64_t formatLimit);
}  // namespace detail

}  // namespace varomel::ZipWriter
