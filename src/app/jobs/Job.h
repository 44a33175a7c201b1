#pragma once

// One piece of work on a thread of its own: what it is called, how far it is, how to stop it,
// and what it did. Made and owned by `Jobs`, the application's one list of running jobs, which
// the quit path and the tests watch.
//
//   Job* job = jobs.start({.title = "Comparing…", .changesFiles = false, .context = context},
//                                   [](const OperationContext& c) { ...; return report; });  // on the job's thread
//   connect(job, &Job::ended, receiver, [](const OperationReport& report, bool quitting) { ... });
//
// While the work runs, `progressed` comes every refresh interval, so a panel or a status line can
// show `progress()`. Once the work has returned, on the UI thread: `ending` (the owner drops the
// job from its list), then `ended` with the work's report (its receivers in the order they
// connected: whoever started the job first, then those it was handed to), then `finished`, and
// the job is deleted on a later turn of the event loop. A job ends no sooner than the turn of the
// event loop after the one that started it, so whoever gets it back from a start may still
// connect. UI thread only, apart from the work.

#include "core/model/OperationProgress.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

class QTimer;

namespace varomel::app {

class Job : public QObject {
    Q_OBJECT
public:
    // What the work did is its report. Engines report their failures; anything thrown past them
    // still ends the job cleanly, its text the report's abort reason.
    using Work = std::function<OperationReport(const OperationContext& context)>;

    struct Setup {
        std::string title = {};
        // A job that changes files is asked about and waited for when the application quits; one
        // that only reads (a comparison) is just stopped.
        bool changesFiles = true;
        // The token, the tracker and whatever else the work runs with.
        OperationContext context = {};
        std::chrono::milliseconds refreshInterval{100};
    };

    // Starts the work at once; Jobs::start is how a job is made.
    Job(Setup setup, Work work);
    ~Job() override;

    const std::string& title() const { return setup_.title; }
    bool changesFiles() const { return setup_.changesFiles; }
    const OperationContext& context() const { return setup_.context; }
    OperationProgress progress() const { return setup_.context.progress->snapshot(); }
    bool isCancelled() const { return setup_.context.isCancelled(); }
    bool isFinished() const { return ended_; }
    // What the work did, once the job has ended; empty before.
    const OperationReport& report() const;

    // Tells the work to stop; it ends as soon as it has noticed.
    void cancel();
    // Waits until the work has returned (the job has not ended yet unless it had before).
    void wait();
    // Waits for the work and ends the job now, as quitting. Nothing when it has ended.
    void endNow();

Q_SIGNALS:
    void progressed();
    void ending();
    // `quitting`: the application is stopping every job and shows nothing more.
    void ended(const OperationReport& report, bool quitting);
    void finished(bool quitting);

private:
    void conclude(bool quitting);

    Setup setup_;
    OperationReport report_;
    std::thread worker_;
    QTimer* timer_;
    bool ended_ = false;
};

}  // namespace varomel::app
