#pragma once

#include "app/shell/Dialogs.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"
#include "core/operations/UndoRecord.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace varomel::app {

// What a file operation started from a tool window shows and is recorded under: the progress
// panel's title and detail line, the verb that names its undo entry and its report, and the
// window the panel and the report stand over.
struct ToolOperation {
    std::string title;
    std::string verb;
    std::string detail;
    QPointer<QWidget> window;
};

struct ToolWindowHost;

using ToolWork = std::function<OperationReport(const OperationContext&)>;
using ToolCompletion = std::function<void(const OperationReport&)>;
// Runs `work` off the UI thread; on the UI thread afterwards: records the report's undo changes
// as one entry named by the verb, calls `completion`, then presents the report.
using ToolRunner = std::function<void(const ToolWindowHost& host, const ToolOperation& operation, ToolWork work,
                                      ToolCompletion completion)>;

// Runs the work on a thread of its own; the application waits for it before it quits, so a batch
// that has begun is never cut off halfway.
void runOnOwnThread(const ToolWindowHost& host, const ToolOperation& operation, ToolWork work,
                    ToolCompletion completion);

// What the batch rename and sync windows use of the main window that opened them. The main
// window fills it with its own services; tests fill it with theirs. The functions that reach the
// main window hold it weakly and do nothing once it is gone.
struct ToolWindowHost {
    Dialogs dialogs;
    // Reloads both panes of the opening window.
    std::function<void()> refreshPanes = [] {};
    // Adds one entry to the file-operation undo history; a record without changes adds none.
    std::function<void(const UndoRecord&)> recordUndo = [](const UndoRecord&) {};
    // The application's one way of putting items in the Trash.
    TrashFunction trash = moveToTrash;
    // The file system the operations act on.
    std::shared_ptr<FileSystem> fileSystem = FileSystem::system();
    // How a file operation runs, with its progress panel, undo entry and report.
    ToolRunner runner = runOnOwnThread;

    void run(const ToolOperation& operation, ToolWork work, ToolCompletion completion) const {
        runner(*this, operation, std::move(work), std::move(completion));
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
