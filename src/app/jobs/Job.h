#pragma once

// One piece of work on a thread of its own: what it is called, how far it is, how to stop it,
// and its end. Made and owned by `Jobs`, the application's one list of running jobs, which the
// quit path, the Ask runner and the tests watch.
//
//   Job* job = Jobs::shared().start({.title = "Comparing…", .changesFiles = false, .context = context},
//                                   [](const OperationContext& c) { ... },    // on the job's thread
//                                   [](bool quitting) { ... });               // on the UI thread
//
// While the work runs, `progressed` comes every refresh interval, so a panel or a status line can
// show `progress()`. Once the work has returned: `ending` (the owner drops the job from its list),
// then the end runs on the UI thread, then `finished`, and the job is deleted on a later turn of
// the event loop. UI thread only, apart from the work.

#include "core/operations/OperationContext.h"
#include "core/operations/OperationProgress.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

class QTimer;

namespace varomel::app {

class Job : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(const OperationContext& context)>;
    // `quitting`: the application is stopping every job and shows nothing more.
    using End = std::function<void(bool quitting)>;

    struct Setup {
        std::string title = {};
        // A job that changes files is asked about and waited for when the application quits; one
        // that only reads (a comparison) is just stopped.
        bool changesFiles = true;
        // The token, the tracker and whatever else the work runs with.
        OperationContext context = {};
        std::chrono::milliseconds refreshInterval{100};
        // The id of the Ask run that started the job; none for the user's own.
        std::optional<std::int64_t> undoTag = {};
    };

    // Starts the work at once; Jobs::start is how a job is made.
    Job(Setup setup, Work work, End end);
    ~Job() override;

    const std::string& title() const { return setup_.title; }
    bool changesFiles() const { return setup_.changesFiles; }
    const std::optional<std::int64_t>& undoTag() const { return setup_.undoTag; }
    const OperationContext& context() const { return setup_.context; }
    OperationProgress progress() const { return setup_.context.progress->snapshot(); }
    bool isCancelled() const { return setup_.context.isCancelled(); }
    bool isFinished() const { return ended_; }

    // Tells the work to stop; it ends as soon as it has noticed.
    void cancel();
    // Waits until the work has returned (its end has not run yet unless it had before).
    void wait();
    // Waits for the work and runs its end now, as quitting. Nothing when it has ended.
    void endNow();

Q_SIGNALS:
    void progressed();
    void ending();
    void finished();

private:
    void conclude(bool quitting);

    Setup setup_;
    End end_;
    std::thread worker_;
    QTimer* timer_;
    bool ended_ = false;
};

}  // namespace varomel::app
