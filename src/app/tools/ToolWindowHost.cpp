/*
 * Runs a tool window's file work on a thread of its own and brings the result back to the
 * application's thread, where undo, the caller's completion and the error report follow in that
 * order. Running threads stay in a shared list so that quitting can wait for them.
 */
#include "app/tools/ToolWindowHost.h"

#include "app/errors/ErrorPresenter.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>

#include <memory>

namespace varomel::app {

namespace {

// Threads still running their work; quitting waits for them.
QList<QPointer<QThread>>& runningThreads() {
    static QList<QPointer<QThread>> threads;
    // A static initialiser, so the quit handler is connected once, on first use.
    static bool waits = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            for (auto& thread : runningThreads())
                if (thread) thread->wait();
        });
        return true;
    }();
    (void)waits;
    return threads;
}

}  // namespace

void runOnOwnThread(const ToolWindowHost& host, const ToolOperation& operation, ToolWork work,
                    ToolCompletion completion) {
    auto report = std::make_shared<OperationReport>();
    OperationContext context = host.context();
    QThread* thread = QThread::create([work = std::move(work), context, report] {
        try {
            *report = work(context);
        } catch (const std::exception& e) {
            // An exception leaving the thread would end the program, so it becomes the report's
            // abort reason.
            report->abortReason = e.what();
        }
    });
    runningThreads().append(thread);
    // With qApp as context the handler runs on its thread, after the worker has finished writing
    // the report.
    QObject::connect(thread, &QThread::finished, qApp, [host, operation, completion, report, thread] {
        runningThreads().removeAll(thread);
        thread->deleteLater();
        host.recordUndo(UndoRecord{operation.verb, report->undoChanges});
        if (completion) completion(*report);
        ErrorPresenter::presentReport(host.dialogs, *report, operation.verb, operation.window);
    });
    thread->start();
}

}  // namespace varomel::app
