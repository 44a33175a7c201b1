#pragma once

#include "app/commands/CommandRouter.h"
#include "app/jobs/OperationRunner.h"
#include "core/model/FileItem.h"
#include "core/operations/OperationReport.h"
#include "core/settings/Settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace varomel::app {

class Dialogs;
class FileUndoCenter;
class PaneViewController;
class PaneViewControllerDelegate;

// What the main window gives every handler of its commands, each made with this first and then
// whatever it alone needs: its panes (and the pane each command acts on), how to ask the user and
// where, the router, what operations run with, and how the panes catch up after one. The window
// outlives its handlers and keeps `dialogs` current.
struct WindowCommandContext {
    PaneViewControllerDelegate& panes;
    const Dialogs& dialogs;
    // The window's settings (the copy and move dialog's remembered choices among them).
    Settings& settings;
    QWidget* window;
    // The application's router, handed on to the windows a command opens (the editor).
    CommandRouter& router;
    // The file history that Undo and Redo of the Edit menu act on.
    FileUndoCenter& undo;
    // What an operation runs with; `undoTag` goes with the undo entry it records (an Ask run's id).
    std::function<OperationServices(std::optional<std::int64_t> undoTag)> services;
    // Reloads both panes.
    std::function<void()> refreshPanes;
    // Reloads both panes and, once `pane` has read its folder again, selects the items there by name.
    std::function<void(const std::vector<Path>& select, PaneViewController* pane)> refreshAfterOperation;

    // Reloads the panes once the job has ended and selects what it made in the folder `into`, in
    // the pane that shows it (`preferred` first, PaneViewControllerDelegate::paneShowing). Every
    // operation started from the window ends here, so its results land by one rule.
    Job* refreshWhenEnded(Job* job, const Path& into, const PaneViewController* preferred = nullptr) const;

    static std::vector<Path> urlsOf(const std::vector<FileItem>& items);
    // Where the completed items of an operation are now.
    static std::vector<Path> destinationsOf(const OperationReport& report);
};

}  // namespace varomel::app
