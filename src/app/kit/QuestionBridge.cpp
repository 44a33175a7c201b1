/*
 * Tracks the questions that workers wait on and the one turn they share, under `lock_`. A question
 * enters before it is presented and leaves once its worker wakes. Closing is final: `closed_` is
 * not reset, so later questions and turns are refused.
 */
#include "app/kit/QuestionBridge.h"

#include <QCoreApplication>
#include <QThread>

namespace varomel::app {

QuestionBridge::QuestionBridge(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &QuestionBridge::close);
}

QuestionBridge::~QuestionBridge() { close(); }

bool QuestionBridge::onUiThread() const { return QThread::currentThread() == thread(); }

void QuestionBridge::close() {
    std::set<std::shared_ptr<Waiting>> dropped;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        // Taken out under the lock but dropped after it, so `lock_` is not held while a question's
        // own lock is taken.
        dropped.swap(waiting_);
    }
    turnChanged_.notify_all();
    for (const auto& question : dropped) question->drop();
}

bool QuestionBridge::takeTurn(const CancellationToken& token) {
    std::unique_lock guard(lock_);
    // The token has no way to wake us, so it is looked at a few times a second.
    while (turnTaken_) {
        if (closed_ || token.isCancelled()) return false;
        turnChanged_.wait_for(guard, std::chrono::milliseconds(50));
    }
    // The turn may be free on a closed bridge, where the loop above never runs.
    if (closed_) return false;
    turnTaken_ = true;
    return true;
}

void QuestionBridge::giveTurn() {
    {
        std::lock_guard guard(lock_);
        turnTaken_ = false;
    }
    turnChanged_.notify_one();
}

bool QuestionBridge::enter(const std::shared_ptr<Waiting>& question) {
    std::lock_guard guard(lock_);
    if (closed_) return false;
    waiting_.insert(question);
    return true;
}

void QuestionBridge::leave(const std::shared_ptr<Waiting>& question) {
    std::lock_guard guard(lock_);
    waiting_.erase(question);
}

}  // namespace varomel::app
