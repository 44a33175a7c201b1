#pragma once

#include "core/operations/TransferTarget.h"

#include <optional>
#include <string>

namespace varomel::TransferTargetResolver {

// Turns the destination text of a copy or move into a target. Relative text is taken from
// `base` (the active pane's folder) and "~" from `home`. An existing folder always wins, so a
// folder whose name holds "*" is a folder; otherwise text with "*" or "?" in its last component
// is a mask, and anything else is a new name for a single item. Only reads the disk. Throws
// FileOperationError: invalidName for empty text or a bad new name, destinationNotFolder for a
// folder part that is missing, or for a new name given to several items.
TransferTarget resolve(const std::string& text, const Path& base, std::size_t sourceCount,
                       const std::optional<Path>& home);

}  // namespace varomel::TransferTargetResolver
