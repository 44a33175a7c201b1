#pragma once

#include "app/jobs/OperationRunner.h"
#include "app/kit/Dialogs.h"
#include "core/model/Path.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace varomel::app {

// A change to one item too quick to need its panel (a new folder or text file, a rename), run as
// a job all the same, so that a volume that stops answering holds the job and never the window.
// What it did is read on the UI thread once the job has ended: the item it made or renamed, or
// why it failed. A failure is told as an alert of its own, not as the job's report.
struct QuickChange {
    Path result;
    std::exception_ptr error;

    // The work that makes the folder or the empty file `name` in `folder` into `change`; its
    // report holds what it made as its completed item (none when it failed), so whoever follows
    // the job alone knows, and the undo change of it when `recordsUndo`.
    static OperationRunner::Work creation(std::shared_ptr<QuickChange> change, std::string name, Path folder, bool file,
                                          bool recordsUndo);
    // Shows `error` as an alert titled `title`; `done` runs once it is dismissed.
    static void present(const std::exception_ptr& error, const Dialogs& dialogs, const std::string& title, QWidget* window,
                        std::function<void()> done = {});
    // Whether `error` refuses the name typed (taken, not a name, too long, a character the volume
    // cannot hold) rather than the place: a prompt for the name comes back with it to correct.
    static bool refusesTheName(const std::exception_ptr& error);
};

}  // namespace varomel::app
