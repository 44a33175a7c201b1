/*
 * Drives the feedback window through its widgets and its model, with a transport inside the test
 * process standing where a server would be. A test opens the window with the fixture's show, acts
 * by keys, clicks, drag events or model calls, and then reads both the model and the widgets back.
 * The window is reached through static calls on FeedbackWindowController, so TearDown has to
 * delete it before the next test starts. A closed window goes by deferred deletion, which the
 * tests flush by hand before they look whether it is gone.
 */
#include "app/kit/Dialogs.h"
#include "app/tools/FeedbackModel.h"
#include "app/tools/FeedbackView.h"
#include "app/tools/FeedbackWindowController.h"

#include "core/model/CancellationToken.h"
#include "core/server/ServerTransport.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"
#include "support/ImageFixtures.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

using namespace varomel;
using namespace varomel::test;
using namespace varomel::app;

namespace {

// Answers 200 once released, so a test can look at the window while the report is on its way.
struct GatedTransport : ServerTransport {
    // Guards open, which the test changes while a send may be reading it. The counter is atomic
    // and needs no lock.
    std::mutex lock;
    bool open = true;
    // Counted on entry, before the wait, so a test can tell that a request has started while the
    // gate still holds it.
    std::atomic<int> posted{0};
    // Polls the gate about every 5 ms. The gate is looked at before the cancellation, so an open
    // gate answers 200 even to a cancelled call; a held call leaves the loop only by release or by
    // cancellation, which throws.
    ServerResponse send(const std::vector<std::uint8_t>&, const CancellationToken& cancellation) override {
        ++posted;
        for (;;) {
            {
                // The guard ends with this inner block, before the sleep, so hold can take the
                // lock while a send is waiting.
                std::lock_guard guard(lock);
                if (open) return {200, {}};
            }
            if (cancellation.isCancelled()) throw TransportError("cancelled");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A send already waiting notices the change on its next pass, not at once.
    void hold(bool held) {
        std::lock_guard guard(lock);
        open = !held;
    }
};

class FeedbackWindowTest : public ::testing::Test {
protected:
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    // Runs before the members are destroyed, so the window goes while its settings, folder and
    // transport still exist.
    void TearDown() override {
        // Whatever the test left in the form goes without a question.
        delete FeedbackWindowController::window();
        QApplication::processEvents();
        // With no event loop running, processEvents leaves deferred deletions in the queue, so
        // they are sent explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A test that stopped at a failed ASSERT may have left the gate held; without this, a send
        // that nobody cancelled would loop for ever.
        transport->hold(false);
    }
    // Opens the window (or fronts the open one) over the test's transport, asking the user.
    void show(FeedbackReport::Kind kind) {
        // The lambda holds its own shared pointer, so the transport lives as long as anything can
        // still ask for it, even past the fixture. The cast gives the lambda the base type as its
        // return type.
        auto sends = [transport = transport] { return std::static_pointer_cast<ServerTransport>(transport); };
        FeedbackWindowController::show(kind, {sends, Dialogs(), settings});
    }

    // Looks the view up afresh on each call and does not check for a missing window, so call it
    // only while one is open.
    static FeedbackView* view() { return FeedbackWindowController::window()->findChild<FeedbackView*>(); }
    // The question shown over the window, with its buttons in order; none when none is shown.
    struct Question {
        // Not owned: the pointer is good only until the box is deleted, so a Question should not
        // be kept past its answer.
        QMessageBox* box = nullptr;
        explicit operator bool() const { return box; }
        // Drops the invisible left-to-right marks (U+200E), so the tests can compare the words
        // alone.
        QString text() const { return QString(box->text()).remove(QChar(0x200E)); }
        // Matches the whole title exactly and gives null when no button has it, which is why the
        // tests assert the button before they click it.
        QAbstractButton* button(const QString& title) const {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == title) return b;
            return nullptr;
        }
    };
    // Runs the pending events first, so a box about to appear is seen. Only visible boxes count:
    // one already answered but not yet deleted is not taken for a new question.
    static Question question() {
        QApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return {box};
        return {};
    }
    static FeedbackModel* model() { return FeedbackWindowController::model(); }

    // Writes a 30 by 20 picture into the test's folder. The stream is a temporary that closes at
    // the end of its statement, so the file is complete when the path is returned.
    Path png(const std::string& name) {
        const Path path = dir.path() / name;
        const auto bytes = encoded(halves(30, 20), "PNG");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    TempDir dir;
    std::shared_ptr<GatedTransport> transport = std::make_shared<GatedTransport>();
};

TEST_F(FeedbackWindowTest, OneWindowWhoseKindFollowsOnlyAnEmptyForm) {
    show(FeedbackReport::Kind::bug);
    QDialog* window = FeedbackWindowController::window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Send Feedback"));
    QApplication::processEvents();
    EXPECT_EQ(window->width(), FeedbackView::width);
    EXPECT_EQ(window->minimumWidth(), window->maximumWidth());  // fixed width; as high as the screen allows
    EXPECT_TRUE(view()->kindButton(0)->isChecked());
    EXPECT_EQ(view()->titleField()->placeholderText(), QStringLiteral("What went wrong, in a few words"));

    model()->setEmail("me@example.org");  // an address alone leaves the form empty
    show(FeedbackReport::Kind::feature);
    EXPECT_EQ(FeedbackWindowController::window(), window);
    EXPECT_EQ(model()->kind(), FeedbackReport::Kind::feature);
    EXPECT_TRUE(view()->kindButton(1)->isChecked());

    // From here the form has a title and is no longer empty, so asking for a bug report below
    // fronts the window but leaves its kind at feature.
    QTest::keyClicks(view()->titleField(), QStringLiteral("Slow"));
    EXPECT_EQ(model()->title(), "Slow");
    show(FeedbackReport::Kind::bug);
    EXPECT_EQ(model()->kind(), FeedbackReport::Kind::feature);

    // Escape, once the user agrees to discard, closes; the next window starts empty.
    QPointer<QDialog> closed(window);
    QTest::keyClick(view()->titleField(), Qt::Key_Escape);
    ASSERT_TRUE(question());
    ASSERT_TRUE(question().button(QStringLiteral("Discard")));
    question().button(QStringLiteral("Discard"))->click();
    QTest::qWait(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A QPointer turns null only when its object is destroyed, so this tells a deleted dialog from
    // one that is merely hidden.
    EXPECT_FALSE(closed);
    EXPECT_FALSE(FeedbackWindowController::window());
    show(FeedbackReport::Kind::bug);
    ASSERT_TRUE(model());
    EXPECT_TRUE(model()->isEmpty());
    EXPECT_TRUE(view()->titleField()->text().isEmpty());
    EXPECT_EQ(model()->kind(), FeedbackReport::Kind::bug);
}

// The window opens ready for typing, and nothing typed is thrown away without asking: Escape,
// Cancel and the close button each ask, and Cancel in the question keeps the report as it was.
TEST_F(FeedbackWindowTest, TypedTextGoesIntoTheTitleAndIsDiscardedOnlyWhenTheUserSaysSo) {
    show(FeedbackReport::Kind::bug);
    QDialog* window = FeedbackWindowController::window();
    QApplication::processEvents();
    ASSERT_EQ(window->focusWidget(), view()->titleField());
    // The keys go to whatever holds the focus, not to the title field by name.
    QTest::keyClicks(window->focusWidget(), QStringLiteral("Crash"));
    EXPECT_EQ(model()->title(), "Crash");

    // The first two find the view when they are called, and the third keeps the window's pointer;
    // all of them rely on the window surviving the pass before.
    const std::function<void()> closings[] = {
        [] { QTest::keyClick(view()->titleField(), Qt::Key_Escape); },
        [] { view()->cancelButton()->click(); },
        [window] { window->close(); },  // the title bar's close button
    };
    for (const auto& close : closings) {
        close();
        const auto asked = question();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked.text(), QStringLiteral("Discard this report?"));
        ASSERT_TRUE(asked.button(QStringLiteral("Discard")) && asked.button(QStringLiteral("Cancel")));
        asked.button(QStringLiteral("Cancel"))->click();
        // Flushed even though the window should stay: had the close gone through, the window would
        // really be gone by the next check.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(FeedbackWindowController::window(), window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(view()->titleField()->text(), QStringLiteral("Crash"));
    }
    view()->cancelButton()->click();
    ASSERT_TRUE(question());
    question().button(QStringLiteral("Discard"))->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FeedbackWindowController::window());

    // Nothing written but the address: closing asks nothing.
    show(FeedbackReport::Kind::bug);
    model()->setEmail("me@example.org");
    QTest::keyClick(view()->titleField(), Qt::Key_Escape);
    // Looking for a question also runs the pending events, so a box that came up late would be
    // found too.
    EXPECT_FALSE(question());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FeedbackWindowController::window());
}

TEST_F(FeedbackWindowTest, KeysSendWhileTheDescriptionKeepsReturn) {
    show(FeedbackReport::Kind::bug);
    QTest::keyClicks(view()->detailsField(), QStringLiteral("one"));
    // Return in this field is a line break. The post count of 0 below shows that it did not send
    // as well.
    QTest::keyClick(view()->detailsField(), Qt::Key_Return);
    QTest::keyClicks(view()->detailsField(), QStringLiteral("two"));
    EXPECT_EQ(model()->details(), "one\ntwo");
    EXPECT_EQ(transport->posted.load(), 0);

    // The description is filled in but the title is still empty, so the report is refused with a
    // message. The total of one post at the end shows that this attempt never reached the
    // transport.
    QTest::keyClick(view()->titleField(), Qt::Key_Return);  // Send is the default button
    EXPECT_EQ(view()->messageLabel()->text(), QStringLiteral("Add a short title."));
    // Asks whether the label would show if the view did, so the answer doesn't hang on the
    // window's own state.
    EXPECT_TRUE(view()->messageLabel()->isVisibleTo(view()));
    EXPECT_EQ(view()->messageLabel()->textFormat(), Qt::PlainText);

    // Held before Return is pressed, so the sending state lasts until every check on it is done.
    transport->hold(true);
    QTest::keyClicks(view()->titleField(), QStringLiteral("Crash"));
    view()->emailField()->setFocus();
    // Typed with a leading space, which the sentence of thanks below no longer has.
    QTest::keyClicks(view()->emailField(), QStringLiteral(" me@example.org"));
    QTest::keyClick(view()->emailField(), Qt::Key_Return);
    EXPECT_TRUE(model()->isSending());
    EXPECT_FALSE(view()->sendButton()->isEnabled());
    EXPECT_FALSE(view()->addImageButton()->isEnabled());
    EXPECT_TRUE(view()->progressShown());
    EXPECT_TRUE(view()->titleField()->isEnabled());
    transport->hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->sent(); }, 5000));
    EXPECT_EQ(transport->posted.load(), 1);
    EXPECT_FALSE(view()->form()->isVisibleTo(view()));
    EXPECT_EQ(view()->thanksLabel()->text(), QStringLiteral("Thank you. Your report was sent."));
    EXPECT_EQ(view()->replyLabel()->text(), QStringLiteral("We read every report, and we’ll answer at me@example.org."));
    QTest::keyClick(view()->closeButton(), Qt::Key_Return);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FeedbackWindowController::window());
}

TEST_F(FeedbackWindowTest, ClosingWhileSendingDropsTheResult) {
    show(FeedbackReport::Kind::feature);
    transport->hold(true);
    model()->setTitle("Tabs");
    model()->setDetails("More tabs.");
    view()->sendButton()->click();
    // Waits until the call is inside the transport, so the close really happens with a request
    // under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport->posted == 1; }, 5000));
    // No question is answered here, yet the window is gone after the flush: a report being sent
    // closes without asking, although the form has text.
    view()->cancelButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FeedbackWindowController::window());
    transport->hold(false);
    QTest::qWait(50);  // the answer arrives for a form that is gone
    show(FeedbackReport::Kind::bug);
    EXPECT_FALSE(model()->sent());
    EXPECT_FALSE(model()->message());
}

TEST_F(FeedbackWindowTest, ThumbnailsCountAndRemove) {
    show(FeedbackReport::Kind::feature);
    EXPECT_EQ(view()->countLabel()->text(), QStringLiteral("or drag a screenshot here"));
    // Four files against a limit of three: the last is turned down with a message, and the first
    // three stay.
    for (int i = 0; i < 4; ++i) model()->addImageFile(png("shot" + std::to_string(i) + ".png"));
    // Images are read in the background, so the counts mean something only once none is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->pendingImages() == 0; }, 5000));
    EXPECT_EQ(view()->countLabel()->text(), QStringLiteral("3 of 3"));
    EXPECT_FALSE(view()->addImageButton()->isEnabled());
    EXPECT_EQ(view()->messageLabel()->text(), QStringLiteral("Add at most 3 images."));
    auto removers = view()->removeButtons();
    ASSERT_EQ(removers.size(), 3);
    EXPECT_EQ(removers[0]->toolTip(), QStringLiteral("Remove this image"));
    // Removing one image also clears the message about the limit and lets images be added again.
    // The buttons are fetched anew afterwards, as the old list still names the removed one.
    removers[1]->click();
    EXPECT_EQ(model()->images().size(), 2u);
    EXPECT_EQ(view()->removeButtons().size(), 2);
    EXPECT_EQ(view()->countLabel()->text(), QStringLiteral("2 of 3"));
    EXPECT_FALSE(view()->messageLabel()->isVisibleTo(view()));
    EXPECT_TRUE(view()->addImageButton()->isEnabled());
}

TEST_F(FeedbackWindowTest, PasteAttachesImagesButTextFieldsTakeText) {
    show(FeedbackReport::Kind::bug);
    auto* withText = new QMimeData;
    withText->setText(QStringLiteral("pasted words"));
    // The clipboard offers words and an image file at once; in a text field the words win.
    withText->setUrls({QUrl::fromLocalFile(QString::fromStdString(png("a.png").string()))});
    // The clipboard takes ownership of the data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(withText);
    view()->titleField()->setFocus();
    QTest::keyClick(view()->titleField(), Qt::Key_V, Qt::ControlModifier);
    // Pending images are counted with the finished ones, or an image wrongly taken and still
    // loading would go unnoticed.
    EXPECT_EQ(model()->pendingImages() + static_cast<int>(model()->images().size()), 0);
    EXPECT_FALSE(view()->titleField()->text().isEmpty());

    auto* imageOnly = new QMimeData;
    const auto bytes = encoded(halves(20, 20), "PNG");
    imageOnly->setData(QStringLiteral("image/png"),
                       QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    QApplication::clipboard()->setMimeData(imageOnly);
    // The same key in the same field now attaches the picture, because the clipboard holds no
    // text.
    QTest::keyClick(view()->titleField(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->images().size() == 1; }, 5000));
}

TEST_F(FeedbackWindowTest, DropTakesImageFilesAndWordsTheRest) {
    show(FeedbackReport::Kind::bug);
    const Path text = dir.path() / "notes.txt";
    std::ofstream(text) << "not an image";
    // The drag events only point at this data, so it lives on the stack and must outlast them.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(png("a.png").string())),
                   QUrl::fromLocalFile(QString::fromStdString(png("b.png").string())),
                   QUrl::fromLocalFile(QString::fromStdString(text.string()))});
    const QPointF at(100, 100);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view(), &enter);
    // One usable file is enough for the drag to be welcome; the text file is sorted out only after
    // the drop.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->pendingImages() == 0; }, 5000));
    EXPECT_EQ(model()->images().size(), 2u);
    EXPECT_EQ(model()->message(), "That file isn’t an image Varomel can read.");

    QMimeData words;
    words.setText(QStringLiteral("dragged words"));
    // Words without a file are refused as the drag enters, before any drop.
    QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
