#pragma once

#include "WindowTestSupport.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/QuestionBridge.h"
#include "support/OperationTestSupport.h"

#include <string>

namespace varomel::test {

// A main window with two panes on folders of their own, operations asking through a bridge, and
// undo and Replace putting items aside in the test's folder rather than the Trash. Made with
// `userAnswers`, its dialogs are shown and wait to be answered as the user would.
class CommandWindowTest : public WindowTest {
protected:
    CommandWindowTest() : CommandWindowTest(false) {}
    explicit CommandWindowTest(bool userAnswers) {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        app::MainWindowController::Launchers launchers;
        launchers.defaultApplication = [this](const Path& file, std::string& error) { return openWithDefault(file, error); };
        auto withAsk = app::MainWindowController::System::defaults();
        withAsk.ask.transport = askTransport.function();
        withAsk.settings = settings;
        controller = std::make_unique<app::MainWindowController>(app::Dialogs(userAnswers ? nullptr : &automation), &bridge, launchers, withAsk);
        auto putAside = [this](const Path& item) -> std::optional<Path> {
            const Path aside = dir.mkdir("trash") / (item.filename().native() + std::to_string(++trashed));
            std::filesystem::rename(item, aside);
            return aside;
        };
        controller->undoCenter().setTrash(putAside);
        controller->setReplacedItemDisposer(putAside);
        show(left, right);
    }
    ~CommandWindowTest() override {
        controller->jobs().stopAll();
        processFor(20);
    }

    // Sends a command to the window and waits until every operation and the refresh are over.
    void command(QLatin1String id) {
        controller->performCommand(QString(id), {});
        settle();
    }
    void settle() {
        EXPECT_TRUE(processUntil([this] { return !controller->jobs().anyRunning(); }));
        EXPECT_TRUE(processUntil([this] { return controller->undoCenter().isIdle(); }));
        // The reloads, and the selection that comes with the end of each.
        EXPECT_TRUE(processUntil(
            [this] { return !controller->leftPane()->isLoading() && !controller->rightPane()->isLoading(); }));
        processFor(60);
    }
    void undo() {
        controller->undoCenter().undo();
        settle();
    }
    void redo() {
        controller->undoCenter().redo();
        settle();
    }

    app::QuestionBridge bridge;
    // What opening a file with its default application does in this window.
    std::function<bool(const Path& file, std::string& error)> openWithDefault = app::OpenWith::openWithDefault;
    EnvironmentGuard dataHome{"XDG_DATA_HOME", dir.mkdir("data")};
    Path left = dir.mkdir("left");
    Path right = dir.mkdir("right");
    int trashed = 0;
};

}  // namespace varomel::test
