#pragma once

// Runs one file operation as a job (see Job.h), in the frame every operation shares.
//
//   OperationServices services{.dialogs = dialogs, .questions = &questions, .undo = &undoCenter, .jobs = &jobs};
//   Job* job = OperationRunner::transfer(services, {.action = TransferAction::copy, .sources = sources,
//                                                   .destination = into}, window);
//   connect(job, &Job::ended, receiver, [](const OperationReport& report) { ... });
//
// Each entry point returns the job at once (UI thread only). After 0.4 s a progress panel appears
// if it still runs, refreshed with the job's progress every 0.1 s, with Cancel. When it ends, on
// the UI thread and in this order: the panel closes, the report's undo changes become one undo
// entry (named `undoName`, else the verb), whoever connected to the job's `ended` gets the report,
// and the report alert shows the counts, the items each conflict answer left out, and the first
// failures (nothing for a success with nothing left out by an answer, or a bare Cancel). A transfer's conflicts go to the conflict dialog through the question
// bridge, one dialog at a time across all operations; other work is never asked about one. A
// runner belongs to its job and goes with it.
//
// Quitting: Jobs::stopAll() stops every token, answers any waiting conflict with Cancel, waits for
// the workers, records their undo entries and ends their jobs (without alerts). Engines leave
// nothing under a temporary name when they stop.

#include "app/jobs/Job.h"
#include "app/jobs/ProgressPanel.h"
#include "app/kit/Dialogs.h"
#include "core/model/Path.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"
#include "core/operations/TransferOrder.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace varomel::app {

class FileUndoCenter;
class Jobs;
class QuestionBridge;

// What every operation runs with. Copies are cheap.
struct OperationServices {
    Dialogs dialogs;                        // the conflict dialog and the report alert
    QuestionBridge* questions = nullptr;    // how a worker asks; none: conflicts are skipped
    FileUndoCenter* undo = nullptr;         // where undo entries go; none: not recorded
    // Takes away an item that a Replace answer displaces; empty: the Trash. The self-test sets it.
    TrashFunction replacedItemDisposer;
    // Carried by the undo entry the operation records: the id of the Ask run that started it;
    // none for the user's own.
    std::optional<std::int64_t> undoTag = std::nullopt;
    // The application's running jobs, which the operation's job joins; required.
    Jobs* jobs = nullptr;
    // The file system the work acts on; none: the system's.
    std::shared_ptr<FileSystem> fileSystem = nullptr;
};

class OperationRunner : public QObject {
    Q_OBJECT
public:
    // The work gets the job's context: its token, its tracker, and the conflict dialog as asker.
    using Work = Job::Work;

    static constexpr std::chrono::milliseconds panelDelay{400};
    static constexpr std::chrono::milliseconds refreshInterval{100};

    // Any work that returns a report.
    static Job* run(const OperationServices& services, std::string title, std::string verb, std::string detail,
                    QWidget* window, Work work);

    // A copy, move or rename through the transfer engine; its action picks the titles, the verb
    // and the conflict dialog's wording.
    static Job* transfer(const OperationServices& services, TransferOrder order, QWidget* window);

    // Moves the items to the Trash; the undo entry is "Move to Trash".
    static Job* trash(const OperationServices& services, std::vector<Path> urls, QWidget* window);

    // The runner of a job these started; none for any other job.
    static OperationRunner* of(const Job* job);

    // The titles a transfer's panel gets.
    static std::string transferTitle(TransferAction action, const std::vector<Path>& sources);
    static std::string transferDetail(const std::vector<Path>& sources, const Path& destination);

    const std::string& title() const { return title_; }
    const std::string& verb() const { return verb_; }
    const std::string& detail() const { return detail_; }
    const std::optional<std::string>& undoName() const { return undoName_; }
    bool isFinished() const { return finished_; }
    // The panel while it is shown.
    ProgressPanel* panel() const { return panel_.data(); }
    // What Cancel in the panel does.
    void cancel();

private:
    OperationRunner(const OperationServices& services, std::string title, std::string verb, std::string detail,
                    QWidget* window);
    // Starts the job; `context` holds what a transfer adds to a fresh one (its conflict asker and
    // the disposer of replaced items).
    Job* start(Work work, OperationContext context);
    void finish(const OperationReport& report);
    void showPanel();

    OperationServices services_;
    std::string title_;
    std::string verb_;
    std::string detail_;
    std::optional<std::string> undoName_;
    QPointer<QWidget> parentWindow_;
    QPointer<ProgressPanel> panel_;
    Job* job_ = nullptr;
    bool finished_ = false;
};

}  // namespace varomel::app
