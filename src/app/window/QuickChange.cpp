#include "app/window/QuickChange.h"

#include "app/errors/ErrorPresenter.h"
#include "core/operations/ItemActions.h"

#include <utility>

namespace varomel::app {

OperationRunner::Work QuickChange::creation(std::shared_ptr<QuickChange> change, std::string name, Path folder, bool file,
                                            bool recordsUndo) {
    return [change, name = std::move(name), folder = std::move(folder), file, recordsUndo](const OperationContext& context) {
        OperationReport report;
        try {
            change->result = file ? ItemActions::createEmptyFile(name, folder, context)
                                  : ItemActions::createDirectory(name, folder, context);
            if (recordsUndo) report.undoChanges.push_back(UndoChange::created(change->result));
        } catch (...) {
            change->error = std::current_exception();
        }
        return report;
    };
}

void QuickChange::present(const std::exception_ptr& error, const Dialogs& dialogs, const std::string& title,
                          QWidget* window) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        ErrorPresenter::presentError(dialogs, thrown, title, window);
    } catch (...) {
    }
}

}  // namespace varomel::app
