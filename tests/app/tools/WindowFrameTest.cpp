#include "ToolHostFixture.h"

#include "app/jobs/Jobs.h"
#include "app/tools/SyncWindowController.h"
#include "app/tools/ViewerWindowController.h"

#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace varomel;
using namespace varomel::app;
using varomel::test::savedFrame;
using varomel::test::ToolHostFixture;

namespace {

struct WindowFrames : ToolHostFixture, ::testing::Test {
    test::TempDir dir;
    ~WindowFrames() override { jobs->stopAll(); }
};

}  // namespace

// The screens change (a monitor unplugged, a smaller one) and the settings may say anything; the
// window still opens whole on a screen, where the user can reach its title bar and its edges.
TEST_F(WindowFrames, ASavedFrameOffTheScreenComesBackWhollyOnIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const Path left = dir.mkdir("left");
    const Path right = dir.mkdir("right");
    const Path file = dir.write("notes.txt", "text");
    const std::vector<std::pair<std::string, QRect>> frames{
        {"almost all past the bottom right", QRect(screen.right() - 40, screen.bottom() - 30, 500, 400)},
        {"almost all past the top left", QRect(screen.left() - 460, screen.top() - 370, 500, 400)},
        {"larger than the screen", QRect(screen.left() - 100, screen.top() + 50, screen.width() + 300, screen.height() + 200)},
    };
    const std::vector<std::pair<std::string, std::function<QWidget*()>>> windows{
        {SyncWindowController::frameKey,
         [&]() -> QWidget* {
             SyncWindowController::show(left, right, host());
             return SyncWindowController::current();
         }},
        {"Viewer", [&]() -> QWidget* { return ViewerWindowController::open(file, settings); }},
    };
    for (const auto& [key, open] : windows) {
        for (const auto& [what, frame] : frames) {
            settings->store().setValue(key, savedFrame(frame));
            QWidget* window = open();
            ASSERT_TRUE(window) << key;
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(window->frameGeometry()); }, 2000))
                << key << ", " << what << ": " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
                << window->frameGeometry().width() << "×" << window->frameGeometry().height();
            window->close();
            QTest::qWait(1);
        }
    }
}

// Left flush with the bottom of the screen, the window grows by itself once shown (its options
// wrap onto a second row at a larger font): it grows downwards, and is moved back up whole.
TEST_F(WindowFrames, AWindowThatGrowsOnceShownStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    settings->store().setValue(SyncWindowController::frameKey,
                                  savedFrame(QRect(screen.left() + 40, screen.bottom() - 520, 900, 500)));
    SyncWindowController::show(dir.mkdir("left"), dir.mkdir("right"), host());
    QWidget* window = SyncWindowController::current();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.contains(window->frameGeometry()); }, 2000));
    window->setMinimumHeight(window->height() + 15);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->height() >= window->minimumHeight() && screen.contains(window->frameGeometry()); }, 2000))
        << window->frameGeometry().y() << "+" << window->frameGeometry().height() << " of " << screen.bottom();
    window->close();
}
