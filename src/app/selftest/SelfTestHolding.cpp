#include "app/selftest/SelfTestHolding.h"

#include "app/window/MainWindowController.h"
#include "core/model/FileOperationError.h"
#include "core/platform/RenameExclusive.h"

#include <cerrno>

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
    if (controller_) controller_->replacedItemDisposer = nullptr;
}

}  // namespace varomel::app::SelfTest
