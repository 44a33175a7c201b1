/*
 * Builds the work that creates a folder or an empty file, and interprets the exception it may
 * leave behind. The work writes its outcome into a shared `QuickChange`; once the job has ended,
 * `present` shows the error and `refusesTheName` tells whether another name could help.
 */
#include "app/window/QuickChange.h"

#include "app/errors/ErrorPresenter.h"
#include "core/operations/ItemActions.h"

#include <cerrno>
#include <utility>

namespace varomel::app {

OperationRunner::Work QuickChange::creation(std::shared_ptr<QuickChange> change, std::string name, Path folder, bool file,
                                            bool recordsUndo) {
    // Capturing the shared pointer keeps the change alive until the work has run, even if the
    // caller lets go of it.
    return [change, name = std::move(name), folder = std::move(folder), file, recordsUndo](const OperationContext& context) {
        OperationReport report;
        try {
            change->result = file ? ItemActions::createEmptyFile(name, folder, context)
                                  : ItemActions::createDirectory(name, folder, context);
            report.completed.push_back({.source = {}, .destination = change->result});
            if (recordsUndo) report.undoChanges.push_back(UndoChange::created(change->result));
        } catch (...) {
            // Kept instead of thrown on, so the job still returns a report. A failed creation
            // leaves its completed items empty.
            change->error = std::current_exception();
        }
        return report;
    };
}

void QuickChange::present(const std::exception_ptr& error, const Dialogs& dialogs, const std::string& title,
                          QWidget* window, std::function<void()> done) {
    try {
        // Rethrowing recovers the exception's type. The pointer must not be null, here or in
        // `refusesTheName`.
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        ErrorPresenter::presentError(dialogs, thrown, title, window, std::move(done));
    } catch (...) {
        // Something not derived from `std::exception` gets no alert, but `done` still runs so that
        // the caller can go on.
        if (done) done();
    }
}

bool QuickChange::refusesTheName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileOperationError& thrown) {
        if (thrown.as<FileOperationError::InvalidName>() || thrown.as<FileOperationError::ItemExists>()) return true;
        // Of the system errors only a name that is too long counts; EACCES, for example, gives
        // false.
        if (const auto* system = thrown.as<FileOperationError::System>()) return system->code == ENAMETOOLONG;
        if (const auto* volume = thrown.as<FileOperationError::VolumeCannotHold>())
            return volume->limit == VolumeLimit::character || volume->limit == VolumeLimit::trailingDotOrSpace ||
                   volume->limit == VolumeLimit::notText || volume->limit == VolumeLimit::nameTooLong ||
                   volume->limit == VolumeLimit::nameTooLongBytes;
    } catch (...) {
    }
    return false;
}

}  // namespace varomel::app
