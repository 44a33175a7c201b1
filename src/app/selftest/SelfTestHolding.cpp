/*
 * Keeps items that tests displace or undo in ordinary folders and resets the window's hooks
 * afterwards. Both movers use renameExclusive, so an existing item is never overwritten; one tries
 * further names, the other avoids clashes with a UUID.
 */
#include "app/selftest/SelfTestHolding.h"

#include "app/jobs/FileUndoCenter.h"
#include "app/window/MainWindowController.h"
#include "core/model/FileOperationError.h"
#include "core/model/Uuid.h"
#include "core/platform/RenameExclusive.h"

#include <cerrno>
#include <system_error>

namespace varomel::app::SelfTest {

std::optional<Path> holdReplacedItem(const ItemToTrash& item, const Path& holdingFolder) {
    // An item moved aside under a hidden name is held under the name it stood for, as the Trash
    // records it.
    std::string name = item.recordedName.empty() ? item.item.filename().native() : item.recordedName;
    for (;;) {
        const Path candidate = holdingFolder / name;
        const int error = renameExclusive(item.item, candidate);
        if (error == 0) return candidate;
        // Only a taken name leads to another round. Any other error would come back on each try,
        // so it ends the loop.
        if (error != EEXIST) throw FileOperationError::system(error, SystemAction::move, item.item);
        // a.txt becomes "again a.txt", then "again again a.txt".
        name = "again " + name;
    }
}

DisposerGuard::DisposerGuard(MainWindowController* controller) : controller_(controller) {}

DisposerGuard::~DisposerGuard() {
    // The QPointer is null if the controller was destroyed first.
    if (controller_) controller_->setReplacedItemDisposer(nullptr);
}

TrashFunction trashInto(Path folder) {
    // The folder is captured by value, since the function outlives this call.
    return [folder](const ItemToTrash& item) -> std::optional<Path> {
        const std::string name = item.recordedName.empty() ? item.item.filename().native() : item.recordedName;
        const Path to = folder / (Uuid::random().string() + "__" + name);
        if (const int error = renameExclusive(item.item, to)) throw std::system_error(error, std::generic_category());
        return to;
    };
}

// Saves the current trash on construction, so the guard has to be made before a replacement is
// set.
UndoTrashGuard::UndoTrashGuard(MainWindowController* controller)
    : controller_(controller), trash_(controller->undoCenter().trash()) {}

UndoTrashGuard::~UndoTrashGuard() {
    if (controller_) controller_->undoCenter().setTrash(trash_);
}

}  // namespace varomel::app::SelfTest
