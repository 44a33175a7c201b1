#pragma once

// The running jobs of the application, oldest first: the one owner that every job is started
// through. The application makes one and hands it to its window, which hands it on to what runs
// operations (OperationServices, the tool windows' host). UI thread only.

#include "app/jobs/Job.h"

#include <QObject>

#include <vector>

namespace varomel::app {

class Jobs : public QObject {
    Q_OBJECT
public:
    explicit Jobs(QObject* parent = nullptr);

    // Starts a job (see Job.h); the pointer is valid until it has finished.
    Job* start(Job::Setup setup, Job::Work work);

    const std::vector<Job*>& running() const { return running_; }
    bool anyRunning() const { return !running_.empty(); }
    // What quitting asks about: a job that changes files is running.
    bool anyChangingFiles() const;

    // The quit path: cancels every job, answers the questions they wait on with Cancel, waits for
    // their work and ends them as quitting (what they did is recorded, nothing is shown).
    // Returns once nothing runs, also no job that an ending one started. The application does
    // this by itself when it is about to quit.
    void stopAll();

Q_SIGNALS:
    // Comes before start() returns, so whoever caused the start may follow the job from here.
    void started(Job* job);

private:
    std::vector<Job*> running_;
};

}  // namespace varomel::app
