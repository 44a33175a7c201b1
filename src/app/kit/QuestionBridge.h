#pragma once

#include "app/kit/BackgroundPool.h"
#include "core/model/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace varomel::app {

// Lets work on another thread ask the user a question. The worker blocks while the UI thread
// shows a dialog without a nested event loop; the dialog's answer wakes the worker. The worker
// never waits forever: when its operation is cancelled or the application quits, it gets the
// question's safe default (skip, cancel) and the dialog, if one is still open, goes away.
//
// The bridge lives on the UI thread and outlives the workers that ask through it: the owner
// closes it when the application quits, waits for its workers, then destroys it.
class QuestionBridge : public QObject {
    Q_OBJECT
public:
    explicit QuestionBridge(QObject* parent = nullptr);
    ~QuestionBridge() override;

    // Gives the answer; call it once, on the UI thread, whenever the user has answered.
    template <typename Answer>
    using Reply = std::function<void(Answer)>;
    // Runs on the UI thread: shows the question and returns the dialog it opened, or nullptr when
    // it answered at once (an injected answerer). It must hold copies of what it shows, never
    // references into the asking thread, which may have stopped waiting by the time it runs.
    template <typename Answer>
    using Present = std::function<QWidget*(Reply<Answer>)>;

    // Called on a worker thread: asks and waits for the answer. Gives `safeDefault` when the token
    // is cancelled while waiting, when the bridge is closed (the application quits) before or
    // while waiting, and when called on the UI thread itself, which must never block.
    template <typename Answer>
    Answer ask(Present<Answer> present, Answer safeDefault, const CancellationToken* token = nullptr);

    // Every waiting worker gets its safe default now, and every later question at once.
    // Runs by itself when the application is about to quit.
    void close();

    // One question at a time across the workers that ask through this bridge (the conflict
    // dialog): a worker takes the turn before it asks and gives it back once answered. False when
    // the token is cancelled or the bridge closes while it waits: the worker asks nothing then.
    bool takeTurn(const CancellationToken& token);
    void giveTurn();

private:
    struct Waiting {
        virtual ~Waiting() = default;
        virtual void drop() = 0;
    };
    template <typename Answer>
    struct Question;

    bool enter(const std::shared_ptr<Waiting>& question);
    void leave(const std::shared_ptr<Waiting>& question);
    bool onUiThread() const;

    std::mutex lock_;
    bool closed_ = false;
    std::set<std::shared_ptr<Waiting>> waiting_;
    std::condition_variable turnChanged_;
    bool turnTaken_ = false;
};

template <typename Answer>
struct QuestionBridge::Question : QuestionBridge::Waiting {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<Answer> answer;
    bool dropped = false;
    QPointer<QWidget> shown;  // UI thread only

    void give(Answer a) {
        std::lock_guard guard(lock);
        if (answer || dropped) return;
        answer = std::move(a);
        changed.notify_all();
    }
    void drop() override {
        std::lock_guard guard(lock);
        dropped = true;
        changed.notify_all();
    }
    bool over() {
        std::lock_guard guard(lock);
        return answer || dropped;
    }
};

template <typename Answer>
Answer QuestionBridge::ask(Present<Answer> present, Answer safeDefault, const CancellationToken* token) {
    if (onUiThread()) return safeDefault;
    auto question = std::make_shared<Question<Answer>>();
    if (!enter(question)) return safeDefault;

    runOnThreadOf(this, [question, present = std::move(present)] {
        if (question->over()) return;
        question->shown = present([question](Answer a) { question->give(std::move(a)); });
    });

    std::optional<Answer> answer;
    {
        // The token has no way to wake us, so it is looked at a few times a second.
        std::unique_lock guard(question->lock);
        while (!question->answer && !question->dropped) {
            if (token && token->isCancelled()) {
                question->dropped = true;
                break;
            }
            question->changed.wait_for(guard, std::chrono::milliseconds(50));
        }
        answer = question->answer;
    }
    leave(question);
    // A dialog still open was left by a cancellation or a quit: nobody waits for its answer.
    runOnThreadOf(this, [question] {
        if (question->shown && question->shown->isVisible()) question->shown->deleteLater();
    });
    return answer ? std::move(*answer) : safeDefault;
}

}  // namespace varomel::app
