#include "app/selftest/SelfTestHolding.h"

#include "app/jobs/FileUndoCenter.h"
#include "app/window/MainWindowController.h"
#include "core/model/FileOperationError.h"
#include "core/model/Uuid.h"
#include "core/platform/RenameExclusive.h"

#include <cerrno>
#include <system_error>

namespace varomel::app::SelfTest {

std::optional<Path> holdReplacedItem(const Path& item, const Path& holdingFolder) {
    std::string name = item.filename().native();
    for (;;) {
        const Path candidate = holdingFolder / name;
        const int error = renameExclusive(item, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) throw FileOperationError::system(error, SystemAction::move, item);
        name = "again " + name;
    }
}

DisposerGuard::DisposerGuard(MainWindowController* controller) : controller_(controller) {}

DisposerGuard::~DisposerGuard() {
    if (controller_) controller_->setReplacedItemDisposer(nullptr);
}

TrashFunction trashInto(Path folder) {
    return [folder](const Path& item) -> std::optional<Path> {
        const Path to = folder / (Uuid::random().string() + "__" + item.filename().native());
        if (const int error = renameExclusive(item, to)) throw std::system_error(error, std::generic_category());
        return to;
    };
}

UndoTrashGuard::UndoTrashGuard(MainWindowController* controller)
    : controller_(controller), trash_(controller->undoCenter().trash()) {}

UndoTrashGuard::~UndoTrashGuard() {
    if (controller_) controller_->undoCenter().setTrash(trash_);
}

}  // namespace varomel::app::SelfTest
