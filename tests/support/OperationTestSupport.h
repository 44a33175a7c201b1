#pragma once

#include "app/kit/AlertDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace varomel::test {

// Runs the UI thread's events until `done` holds (or ten seconds pass).
template <typename Condition>
bool processUntil(Condition done, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside a running event loop, objects deleted later go only when asked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Runs the UI thread's events for a while.
inline void processFor(int milliseconds) {
    processUntil([] { return false; }, milliseconds);
}

// The alerts and prompts shown now.
inline std::vector<app::AlertDialog*> shownAlerts() {
    std::vector<app::AlertDialog*> alerts;
    for (auto* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<app::AlertDialog*>(w); a && a->isVisible()) alerts.push_back(a);
    return alerts;
}

// Clicks the alert's button with this title.
inline void press(app::AlertDialog* alert, const QString& title) {
    for (int i = 0; i < alert->buttonCount(); ++i)
        if (alert->button(i)->text() == title) return alert->button(i)->click();
    ADD_FAILURE() << "no button " << title.toStdString();
}

// A gate a worker waits at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }
private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace varomel::test
