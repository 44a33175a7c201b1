#include "app/ask/AskModel.h"
#include "app/ask/AskPanelController.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/FakeServers.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/Showcase.h"
#include "app/sidebar/SidebarColumn.h"
#include "app/window/AskCommands.h"
#include "app/window/MainWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/model/Uuid.h"
#include "core/platform/RenameExclusive.h"
#include "core/server/WireText.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace varomel::app::Showcase {

namespace fs = std::filesystem;
using SelfTest::Task;

namespace {

// Whatever way the flow leaves, Ask talks to no server afterwards.
struct OfflineAfterwards {
    SelfTest::StandIns standIns;
    ~OfflineAfterwards() { standIns.setAskServer(std::make_shared<SelfTest::OfflineTransport>()); }
};

void answerWith(SelfTest::StandIns& standIns, const std::string& reply) {
    standIns.setAskServer(std::make_shared<SelfTest::FakeAskServer>(200, reply));
}

// The undo history gives back its usual Trash, however the video ends.
struct UsualTrashAfterwards {
    FileUndoCenter& undo;
    ~UsualTrashAfterwards() { undo.setTrash(moveToTrash); }
};

// What undo takes away during the video goes into a folder of the demo, never the user's Trash.
TrashFunction videoTrash(Path trash) {
    return [trash](const Path& item) -> std::optional<Path> {
        const Path target = trash / (Uuid::random().string() + "__" + item.filename().native());
        if (const int error = renameExclusive(item, target))
            throw std::system_error(error, std::generic_category(), "cannot move " + shown(item) + " aside");
        return target;
    };
}

bool present(const Path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// One frame after each character as the reader sees it (a Hebrew letter, not its two bytes).
Task<> type(AskModel* model, VideoFrames* frames, QWidget* window, std::string text) {
    model->setRequest("");
    for (std::size_t count = 1;; ++count) {
        const std::string typed = WireText::firstCharacters(text, count);
        model->setRequest(typed);
        co_await SelfTest::wait(0.03);
        frames->capture(window, 0.045);
        if (typed.size() == text.size()) break;
    }
}

Task<> askVideo(Context context) {
    MainWindowController* controller = context.controller;
    QWidget* window = context.window;
    AskModel* model = controller->askPanel()->model();
    PaneViewController* left = controller->leftPane();
    const Path video = context.options.outputFolder / "ask-video";
    const Path projects = context.demo / "Projects";
    const Path archive = projects / "Archive";

    prepareVideoFolder(video);
    VideoFrames frames(video);
    const QPalette original = QApplication::palette();
    QApplication::setPalette(SelfTest::lightPalette());
    window->show();
    window->raise();
    window->activateWindow();
    co_await SelfTest::waitUntil(contentWait, [&] { return window->isActiveWindow(); });

    const Path trash = projects / ".VideoTrash";
    std::error_code ec;
    fs::create_directories(trash, ec);
    FileUndoCenter& undo = controller->undoCenter();
    undo.setTrash(videoTrash(trash));
    UsualTrashAfterwards usualTrash{undo};
    controller->activate(left, true);
    left->select({});
    co_await SelfTest::wait(0.3);

    frames.capture(window, 1.2);
    const AskExchange move = videoMoveExchange();
    answerWith(context.standIns, move.reply);
    co_await type(model, &frames, window, move.request);
    frames.capture(window, 0.6);
    model->submit();
    const bool planned = co_await SelfTest::waitUntil(contentWait, [&] { return model->plan() != nullptr; });
    require(planned, "ask-video: no plan of the move within 10 s");
    co_await SelfTest::wait(0.3);

    frames.capture(window, 3.2);
    model->submit();
    // Undo is offered once the run has settled; pressed earlier it would be lost.
    const bool moved = co_await SelfTest::waitUntil(contentWait, [&] {
        return model->canUndo() && present(archive / "Roadmap.pdf") && present(archive / "Budget 2026.xlsx");
    });
    require(moved, "ask-video: the run did not move both files into “Archive” within 10 s");
    controller->refreshPanes();
    co_await SelfTest::wait(0.6);

    frames.capture(window, 2.6);
    model->undoRun();
    const bool undone = co_await SelfTest::waitUntil(contentWait, [&] {
        return undo.isIdle() && !present(archive) && present(projects / "Roadmap.pdf") &&
               present(projects / "Budget 2026.xlsx");
    });
    require(undone, "ask-video: undo did not put both files back and take “Archive” away within 10 s");
    controller->refreshPanes();
    co_await SelfTest::wait(0.6);

    frames.capture(window, 2.2);
    model->setRequest("");
    model->clearAnswer();
    const AskExchange question = videoQuestionExchange();
    answerWith(context.standIns, question.reply);
    co_await type(model, &frames, window, question.request);
    frames.capture(window, 0.5);
    model->submit();
    const bool answered = co_await SelfTest::waitUntil(contentWait, [&] {
        return model->message() && model->message()->find('\n') != std::string::npos;
    });
    require(answered, "ask-video: no answer about the three largest files within 10 s");
    co_await SelfTest::wait(0.3);

    frames.capture(window, 3.6);
    model->setRequest("");
    model->clearAnswer();
    frames.capture(window, 0.8);
    frames.finish();
    QApplication::setPalette(original);
}

// Every optional member the planner reads, null, in the order the server writes them.
constexpr const char* intentPrefix =
    "{\"intent\":{\"folderName\":null,\"inOtherPane\":false,\"newName\":null,\"sortBy\":null,\"turnOn\":null,"
    "\"textToReplace\":null,\"replacement\":null,\"reason\":null,\"clarify\":null,\"limit\":null,";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string askReply(const std::string& fragment) { return intentPrefix + fragment + "}}"; }

AskExchange planExchange() {
    return {"copy the PDFs and spreadsheets to the other pane",
            askReply("\"operation\":\"copy\",\"patterns\":[\"*.pdf\",\"*.xlsx\"],\"destination\":\"otherPane\","
                     "\"source\":\"active\",\"scope\":\"matching\",\"includeSubfolders\":false,\"option\":null")};
}

AskExchange answerExchange() {
    return {"how many files are in each pane?",
            askReply("\"operation\":\"count\",\"patterns\":[],\"destination\":\"none\",\"source\":\"both\","
                     "\"scope\":\"all\",\"includeSubfolders\":false,\"option\":null")};
}

AskExchange videoMoveExchange() {
    // The folder's name stands after the destination, as the server writes it for a new folder.
    return {"move the PDFs and spreadsheets into a new folder called Archive",
            replaced(askReply("\"operation\":\"move\",\"patterns\":[\"*.pdf\",\"*.xlsx\"],\"destination\":\"newFolder\","
                              "\"folderName\":\"Archive\",\"source\":\"active\",\"scope\":\"matching\","
                              "\"includeSubfolders\":false,\"option\":null"),
                     "\"folderName\":null,", "")};
}

AskExchange videoQuestionExchange() {
    return {"מהם שלושת הקבצים הגדולים ביותר כאן?",
            replaced(askReply("\"operation\":\"largest\",\"patterns\":[],\"destination\":\"none\",\"source\":\"active\","
                              "\"scope\":\"all\",\"includeSubfolders\":true,\"option\":null"),
                     "\"limit\":null", "\"limit\":3")};
}

Task<> askScenes(Context context) {
    OfflineAfterwards offline{context.standIns};
    MainWindowController* controller = context.controller;
    QWidget* window = context.window;
    PaneViewController* left = controller->leftPane();
    AskModel* model = controller->askPanel()->model();

    context.settings->setAskEnabled(true);
    controller->activate(left, true);
    left->select({});
    controller->askCommands().setPanelVisible(true);
    model->requestFocus();
    const bool enabled = co_await SelfTest::waitUntil(contentWait, [&] { return model->isEnabled(); });
    require(enabled, "ask-plan: Ask did not turn on within 10 s");

    const AskExchange copy = planExchange();
    answerWith(context.standIns, copy.reply);
    model->setRequest(copy.request);
    model->submit();
    const bool planned = co_await SelfTest::waitUntil(contentWait, [&] { return model->plan() != nullptr; });
    require(planned, "ask-plan: no plan of the copy within 10 s");
    // The sidebar gives the panel all the room it may, so the plan shows whole: its lines, the
    // patterns and the items.
    controller->askColumn()->moveDivider(SidebarColumn::smallestSidebar);
    co_await snapshots(window, "ask-plan", context.options.outputFolder);

    model->setRequest("");
    model->clearAnswer();
    const AskExchange count = answerExchange();
    answerWith(context.standIns, count.reply);
    model->setRequest(count.request);
    model->submit();
    const bool answered = co_await SelfTest::waitUntil(contentWait, [&] {
        return model->message() && model->message()->find('\n') != std::string::npos;
    });
    require(answered, "ask-answer: no answer of more than one line within 10 s");
    co_await snapshots(window, "ask-answer", context.options.outputFolder);
    model->setRequest("");
    model->clearAnswer();

    if (context.options.withVideo) co_await askVideo(context);
}

}  // namespace varomel::app::Showcase
