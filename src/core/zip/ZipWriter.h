#pragma once

#include "core/model/Error.h"
#include "core/model/FileIdentity.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"

#include <cstdint>
#include <map>
#include <vector>

namespace varomel::ZipWriter {

// Compresses the items (files, folders with everything in them, links stored as links) into the
// new archive, which must not exist yet. Never throws: every outcome is in the report. The items
// are read once, by open folder, so trees of any depth go in; an item that cannot be read fails
// the archive. The archive is written under a hidden name beside its final one and only takes
// that name once it is complete, so anything short of a complete archive leaves none behind.
// `seenFolders` holds folders as the user saw them (a pane's listed folder, by its path): an item's
// folder or the archive's found to be another folder when opened is not used, and nothing is
// written.
OperationReport compress(const std::vector<Path>& items, const Path& archive, const OperationContext& context,
                         const std::map<Path, FileIdentity>& seenFolders = {});

namespace detail {
// The same with `formatLimit` in place of the format's 4 GiB bound on offsets, so that a test can
// show where the writer stops without writing gigabytes.
OperationReport compress(const std::vector<Path>& items, const Path& archive, const OperationContext& context,
                         const std::map<Path, FileIdentity>& seenFolders, std::uint64_t formatLimit);
}  // namespace detail

}  // namespace varomel::ZipWriter
