#pragma once

#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/Dialogs.h"
#include "core/operations/OperationContext.h"
#include "core/operations/UndoRecord.h"
#include "core/settings/Settings.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace varomel::app {

// What the batch rename and sync windows use of the main window that opened them. The main
// window fills it with its own services; tests fill it with theirs. Everything that reaches the
// main window is held weakly and does nothing once it is gone.
struct ToolWindowHost {
    // The settings are never left out: a tool window on blank ones would keep nothing.
    explicit ToolWindowHost(std::shared_ptr<Settings> settings) : settings(std::move(settings)) {}

    Dialogs dialogs;
    // Where the operations' undo entries go.
    QPointer<FileUndoCenter> undo;
    // Reloads both panes of the opening window.
    std::function<void()> refreshPanes = [] {};
    // Reloads both panes and selects each of these items in a pane that shows its folder; with
    // none given, the same as refreshPanes.
    std::function<void(const std::vector<Path>&)> refreshShowing;
    void refreshPanesShowing(const std::vector<Path>& items) const {
        if (refreshShowing) refreshShowing(items);
        else refreshPanes();
    }
    // The application's one way of putting items in the Trash.
    TrashFunction trash = moveToTrash;
    // The file system the operations act on.
    std::shared_ptr<FileSystem> fileSystem = FileSystem::system();
    // The running jobs the operations join: the application's, which outlive the main window.
    std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();
    // The settings the tool windows keep their frames, options and presets in (the main window's).
    std::shared_ptr<Settings> settings;

    // What an operation run for a tool window shares with the main window's own: the dialogs,
    // the undo history and the Trash; it acts on this host's file system.
    OperationServices services() const {
        OperationServices s;
        s.dialogs = dialogs;
        s.undo = undo.data();
        s.replacedItemDisposer = trash;
        s.jobs = jobs.get();
        s.fileSystem = fileSystem;
        return s;
    }
    // Adds one entry to the undo history; a record without changes adds none.
    void recordUndo(const UndoRecord& record) const {
        if (undo) undo->record(record);
    }
    // A context for one operation: a new token and tracker, this host's trash and file system.
    OperationContext context() const {
        OperationContext c;
        c.trash = trash;
        c.fileSystem = fileSystem;
        return c;
    }
};

}  // namespace varomel::app
