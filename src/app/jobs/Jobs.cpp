#include "app/jobs/Jobs.h"

#include <QCoreApplication>

#include <algorithm>

namespace varomel::app {

Jobs::Jobs(QObject* parent) : QObject(parent) {
    // However the application is told to quit, no job is cut off halfway.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Jobs::stopAll);
}

Job* Jobs::start(Job::Setup setup, Job::Work work) {
    auto* job = new Job(std::move(setup), std::move(work));
    running_.push_back(job);
    connect(job, &Job::ending, this, [this, job] { std::erase(running_, job); });
    Q_EMIT started(job);
    return job;
}

bool Jobs::anyChangingFiles() const {
    return std::any_of(running_.begin(), running_.end(), [](const Job* job) { return job->changesFiles(); });
}

void Jobs::stopAll() {
    // An undo job that ends may start the next one: keep going until nothing runs.
    while (!running_.empty()) {
        auto jobs = running_;
        for (auto* job : jobs) job->cancel();
        for (auto* job : jobs) job->wait();
        for (auto* job : jobs) job->endNow();
    }
}

}  // namespace varomel::app
