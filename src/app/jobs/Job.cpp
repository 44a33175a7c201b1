#include "app/jobs/Job.h"

#include "app/kit/BackgroundPool.h"

#include <QTimer>

namespace varomel::app {

Job::Job(Setup setup, Work work, End end)
    : setup_(std::move(setup)), end_(std::move(end)), timer_(new QTimer(this)) {
    timer_->setInterval(setup_.refreshInterval);
    connect(timer_, &QTimer::timeout, this, &Job::progressed);
    timer_->start();
    worker_ = std::thread([this, work = std::move(work)] {
        work(setup_.context);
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

void Job::conclude(bool quitting) {
    if (ended_) return;
    ended_ = true;
    timer_->stop();
    Q_EMIT ending();
    wait();
    if (end_) end_(quitting);
    Q_EMIT finished();
    deleteLater();
}

}  // namespace varomel::app
