#include "app/kit/Dialogs.h"
#include "app/kit/QuestionBridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace varomel;
using namespace varomel::app;

namespace {

// Runs the UI thread's events until `done` holds (or five seconds pass).
template <typename Condition>
bool processUntil(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside a running event loop, dialogs deleted later go only when asked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// A question shown as a real alert, the way a conflict will be: "Keep" answers 1, "Drop" answers 2.
QuestionBridge::Present<int> alertAsking(std::atomic<int>* shown, QPointer<QMessageBox>* box) {
    return [shown, box](QuestionBridge::Reply<int> reply) -> QWidget* {
        auto* alert = Dialogs::makeAlert("Which one?", "");
        auto* keep = alert->addButton(QStringLiteral("Keep"), QMessageBox::AcceptRole);
        alert->addButton(QStringLiteral("Drop"), QMessageBox::RejectRole);
        Dialogs::show(alert, [alert, keep, reply](int) { reply(alert->clickedButton() == keep ? 1 : 2); });
        *box = alert;
        ++*shown;
        return alert;
    };
}

}  // namespace

TEST(QuestionBridge, TheWorkerWaitsForTheAnswerGivenInTheDialog) {
    QuestionBridge bridge;
    std::atomic<int> shown = 0;
    QPointer<QMessageBox> box;
    auto answer = std::async(std::launch::async, [&] { return bridge.ask<int>(alertAsking(&shown, &box), 0); });
    ASSERT_TRUE(processUntil([&] { return box && box->isVisible(); }));
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);  // still waiting
    for (auto* button : box->buttons())
        if (button->text() == QStringLiteral("Keep")) button->click();
    ASSERT_TRUE(processUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(processUntil([&] { return box.isNull(); }));
}

TEST(QuestionBridge, CancellingTheOperationGivesTheSafeDefaultAndClosesTheDialog) {
    QuestionBridge bridge;
    CancellationToken token;
    std::atomic<int> shown = 0;
    QPointer<QMessageBox> box;
    auto answer =
        std::async(std::launch::async, [&] { return bridge.ask<int>(alertAsking(&shown, &box), -1, &token); });
    ASSERT_TRUE(processUntil([&] { return box && box->isVisible(); }));
    token.cancel();
    ASSERT_TRUE(processUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), -1);
    EXPECT_TRUE(processUntil([&] { return box.isNull(); }));  // nobody waits for it any more
}

TEST(QuestionBridge, QuittingReleasesAWaitingWorkerAndLaterQuestionsAreNeverShown) {
    QuestionBridge bridge;
    std::atomic<int> shown = 0;
    QPointer<QMessageBox> box;
    auto waiting = std::async(std::launch::async, [&] { return bridge.ask<int>(alertAsking(&shown, &box), -1); });
    ASSERT_TRUE(processUntil([&] { return box && box->isVisible(); }));
    bridge.close();  // what the application's aboutToQuit does
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), -1);

    // A question asked after the quit started gets its default at once, without the event loop.
    auto late = std::async(std::launch::async, [&] { return bridge.ask<int>(alertAsking(&shown, &box), -2); });
    EXPECT_EQ(late.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(late.get(), -2);
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
    processUntil([&] { return box.isNull(); });
}

TEST(QuestionBridge, AnAnswererAnswersAtOnceAndTheUiThreadNeverBlocks) {
    QuestionBridge bridge;
    auto answered = std::async(std::launch::async, [&] {
        return bridge.ask<std::string>([](QuestionBridge::Reply<std::string> reply) -> QWidget* {
            reply("prepared");
            return nullptr;
        }, "default");
    });
    ASSERT_TRUE(processUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answered.get(), "prepared");

    // Asked on the UI thread itself, it cannot wait for its own event loop: the default.
    bool presented = false;
    EXPECT_EQ(bridge.ask<int>([&](QuestionBridge::Reply<int>) -> QWidget* {
        presented = true;
        return nullptr;
    }, 7), 7);
    QApplication::processEvents();
    EXPECT_FALSE(presented);
}
