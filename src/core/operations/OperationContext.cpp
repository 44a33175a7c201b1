#include "core/operations/OperationContext.h"

#include "core/platform/Trash.h"

namespace varomel {

std::optional<Path> moveToTrash(const Path& item) { return Trash::trashItem(item); }

}  // namespace varomel
