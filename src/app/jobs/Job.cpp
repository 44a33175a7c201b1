#include "app/jobs/Job.h"

#include "app/kit/BackgroundPool.h"

#include <QTimer>

namespace varomel::app {

Job::Job(Setup setup, Work work) : setup_(std::move(setup)), timer_(new QTimer(this)) {
    timer_->setInterval(setup_.refreshInterval);
    connect(timer_, &QTimer::timeout, this, &Job::progressed);
    timer_->start();
    worker_ = std::thread([this, work = std::move(work)] {
        try {
            report_ = work(setup_.context);
        } catch (const std::exception& error) {
            report_.abortReason = error.what();
        }
        // The job waits for this thread before it ends, so `this` is alive here.
        runOnThreadOf(this, [this] { conclude(false); });
    });
}

Job::~Job() {
    if (worker_.joinable()) worker_.join();
}

void Job::cancel() { setup_.context.cancellation->cancel(); }

void Job::wait() {
    if (worker_.joinable()) worker_.join();
}

void Job::endNow() { conclude(true); }

const OperationReport& Job::report() const {
    static const OperationReport none;
    return ended_ ? report_ : none;
}

void Job::conclude(bool quitting) {
    if (ended_) return;
    timer_->stop();
    // The report is the worker's until it has returned.
    wait();
    ended_ = true;
    Q_EMIT ending();
    Q_EMIT ended(report_, quitting);
    Q_EMIT finished(quitting);
    deleteLater();
}

}  // namespace varomel::app
