#include "app/access/FolderAccess.h"
#include "app/ask/AskModel.h"
#include "app/ask/AskPanelController.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/FakeServers.h"
#include "app/selftest/SelfTestAsk.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/window/AskCommands.h"
#include "app/window/MainWindowController.h"
#include "core/ask/AskPlan.h"
#include "core/localization/L10n.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <set>

namespace varomel::app::SelfTest {

namespace {

// Whether the plan's preview is exactly these lines, the marks that isolate names left out.
bool showsLines(const AskModel* model, const std::vector<std::string>& expected) {
    return model->plan() && withoutIsolates(model->plan()->lines()) == withoutIsolates(expected);
}

// The panel's Run: only while it offers Run, since submitting otherwise sends a new request.
void run(AskModel* model) {
    if (model->canRun()) model->submit();
}

// A shown text inside a check name: a report line has no line breaks, so the text's lines are
// joined with " | ".
std::string orDash(const std::optional<std::string>& text, const std::string& none = "-") {
    return text ? replaced(*text, "\n", " | ") : none;
}

// The planted fault: the request reaches the server without the active pane's selection.
class SelectionDroppingTransport : public ServerTransport {
public:
    explicit SelectionDroppingTransport(std::shared_ptr<ServerTransport> next) : next_(std::move(next)) {}
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override {
        auto json = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
        if (json.is_object()) json["activeSelection"] = nlohmann::ordered_json::array();
        const std::string text = json.is_discarded() ? std::string(body.begin(), body.end()) : json.dump();
        return next_->send({text.begin(), text.end()}, cancellation);
    }

private:
    std::shared_ptr<ServerTransport> next_;
};

void install(StandIns& standIns, const std::shared_ptr<RecordingAskServer>& recorder) {
    if (plantedFault() == Fault::askBodyLosesSelection)
        standIns.setAskServer(std::make_shared<SelectionDroppingTransport>(recorder));
    else
        standIns.setAskServer(recorder);
}

// A request typed and submitted through a recorder; waits until it has been answered.
Task<> askThrough(StandIns standIns, AskModel* model, std::shared_ptr<RecordingAskServer> recorder, std::string request) {
    install(standIns, recorder);
    model->setRequest(request);
    model->submit();
    co_await waitUntil(5, [&] { return !model->isAsking(); });
}

bool isString(const nlohmann::json& sent, const char* key, const std::string& value) {
    return sent.contains(key) && sent[key].is_string() && sent[key].get<std::string>() == value;
}

// The strings of a list member, sorted; none when the member is missing or not a list of strings.
std::optional<std::vector<std::string>> sortedStrings(const nlohmann::json& sent, const char* key) {
    if (!sent.contains(key) || !sent[key].is_array()) return std::nullopt;
    std::vector<std::string> values;
    for (const auto& value : sent[key]) {
        if (!value.is_string()) return std::nullopt;
        values.push_back(value.get<std::string>());
    }
    std::sort(values.begin(), values.end());
    return values;
}

// The pane's rows that are files, as shown now (no folders, no "..").
long long fileRows(const PaneViewController* pane) {
    long long count = 0;
    for (const auto& row : pane->rows())
        if (!row.isDirectory && !row.isParentLink) ++count;
    return count;
}

}  // namespace

Task<> askEditChecks(Context context, AskFolders folders) {
    MainWindowController* main = context.controller;
    DialogAutomation* automation = context.automation;
    if (!main || !context.window || !automation) co_return;
    AskModel* model = main->askPanel()->model();
    PaneViewController* left = paneOnLeft(main);
    PaneViewController* right = paneOnRight(main);
    const Path& here = folders.here;
    const Path& other = folders.other;
    const std::string inRightPane = L("%@ in the right pane", AskPlan::displayPath(other, FolderAccess::homeDirectory()));

    // A rename waits for Run (the request the first half ends with).
    check(showsLines(model, {L("Rename “%@” to “%@”", "notes.txt", "todo.txt")}) && model->actionTitle() == L("Run"),
          "A rename waits for Run");
    run(model);
    // Each change is waited for in the pane as well as on disk: Ask plans the next request from
    // what the pane lists, which a loaded machine may show a moment after the disk has it.
    const bool renamed =
        co_await waitUntil(5, [&] { return SelfTest::exists(here / "todo.txt") && contains(names(left), "todo.txt"); });
    check(renamed, "Run renames the file");

    // Compress into the other pane.
    std::string reply = AskReplyForm::more(R"("operation":"compress","newName":"letter")");
    reply = replaced(reply, R"("newName":null,)", "");
    reply = replaced(reply, R"("patterns":[])", R"("patterns":["*.docx"])");
    reply = replaced(reply, R"("destination":"none")", R"("destination":"otherPane")");
    co_await ask(context.standIns, model, "compress the letter into the other pane", 200, reply);
    check(showsLines(model, {L("Compress %@ into “%@” in %@", L("%lld files", 1), "letter.zip", inRightPane)}),
          "Compress is planned into the other pane");
    run(model);
    const bool compressed =
        co_await waitUntil(5, [&] { return SelfTest::exists(other / "letter.zip") && contains(names(right), "letter.zip"); });
    check(compressed, "Run makes the archive");

    // Move to the Trash: the plan is the confirmation.
    reply = replaced(AskReplyForm::more(R"("operation":"trash")"), R"("patterns":[])", R"("patterns":["todo.txt"])");
    co_await ask(context.standIns, model, "move todo to the trash", 200, reply);
    check(showsLines(model, {L("Move %@ to the Trash", L("%lld files", 1))}) && SelfTest::exists(here / "todo.txt"),
          "Move to Trash waits for Run");
    // The Trash's own confirmation is a prompt, not an alert: neither may appear.
    const std::size_t alertsBefore = automation->alerts.size();
    const std::size_t promptsBefore = automation->prompts.size();
    run(model);
    const bool trashed =
        co_await waitUntil(5, [&] { return !SelfTest::exists(here / "todo.txt") && !contains(names(left), "todo.txt"); });
    check(trashed && automation->alerts.size() == alertsBefore && automation->prompts.size() == promptsBefore,
          "Run moves it to the Trash without asking again (the plan was the confirmation)");

    // Batch Rename opens filled in.
    reply = AskReplyForm::more(R"("operation":"batchRename","newName":"Invoice [C]")");
    reply = replaced(reply, R"("newName":null,)", "");
    reply = replaced(reply, R"("patterns":[])", R"("patterns":["*.pdf"])");
    co_await ask(context.standIns, model, "rename the pdfs to Invoice 1, 2", 200, reply);
    run(model);
    const bool opened = co_await waitUntil(5, [] {
        auto* batch = BatchRenameWindowController::current();
        return batch && batch->model() && batch->isVisible();
    });
    QPointer<BatchRenameWindowController> batch = BatchRenameWindowController::current();
    check(opened && batch && batch->model() && batch->model()->rule().nameTemplate == "Invoice [C]" &&
              batch->model()->urls().size() == 2 && SelfTest::exists(here / "Invoice 1.pdf"),
          "Batch Rename opens filled in, and nothing is renamed before Rename there");
    if (batch) batch->close();
    // A reload puts back the selection it started with when it ends, so the selection below must
    // wait for this one to end.
    left->navigate(here, std::nullopt, HistoryMode::reload);
    co_await waitUntil(5, [&] { return !left->isLoading() && contains(names(left), "Letter.docx"); });

    // What a request sends, and the preview of a request about the selection.
    left->select({"Letter.docx", "Invoice 1.pdf"});
    auto scopeRecorder =
        std::make_shared<RecordingAskServer>(AskReplyForm::scope(R"("operation":"copy","destination":"otherPane","scope":"selection")"));
    co_await askThrough(context.standIns, model, scopeRecorder, "copy these to the other pane");
    const nlohmann::json scopeSent = scopeRecorder->sent();
    check(sortedStrings(scopeSent, "activeSelection") == std::vector<std::string>{"Invoice 1.pdf", "Letter.docx"} &&
              isString(scopeSent, "leftPath", here.native()) && isString(scopeSent, "rightPath", other.native()) &&
              isString(scopeSent, "activeSide", "left"),
          "Ask sends both panes and the selection");
    {
        const auto& plan = model->plan();
        const auto scopeLines = plan ? plan->scopeLines() : std::vector<std::string>{};
        const auto lines = planLines(model);
        check(plan && plan->items.size() == 2 && !scopeLines.empty() &&
                  matchesFormat(scopeLines.front(), "The %@ selected in the left pane (%@)") && !lines.empty() &&
                  matchesFormat(lines.front(), "%@ in the right pane"),
              "The preview names the selected items, the source pane and the destination pane (" +
                  listText(scopeLines) + " " + listText(lines) + ")");
    }
    co_await snapshotPair(context.window, "snapshot-ask-scope");

    // A file changed after the preview.
    try {
        writeFile(here / "Letter.docx", "edited after the preview");
    } catch (const std::exception&) {
        // The check below then sees an unchanged plan run.
    }
    run(model);
    co_await waitUntil(5, [&] { return !model->isAsking(); });  // planned again for things as they are
    check(model->message() == L("Something changed since the preview. The plan below is for things as they are now; "
                                "check it and press Run again.") &&
              model->plan() && model->actionTitle() == L("Run") && !SelfTest::exists(other / "Letter.docx"),
          "A file changed after the preview: nothing runs; the plan is shown again for Run (" +
              orDash(model->message(), "no message") + ", " + listText(planLines(model)) + ", " +
              model->actionTitle() + ")");
    run(model);
    const bool copied = co_await waitUntil(5, [&] { return SelfTest::exists(other / "Letter.docx"); });
    check(copied, "Run after the new preview copies");

    // A request about the selection while nothing is selected.
    right->navigate(other);
    left->select({});
    co_await ask(context.standIns, model, "move to trash", 200,
                 AskReplyForm::scope(R"("operation":"trash","destination":"none","scope":"selection")"));
    check(!model->plan() && matchesFormat(model->message(), "Nothing is selected in the left pane (%@). Select the items "
                                                            "first, or say which ones, for example “all PDF files”."),
          "“These files” with nothing selected asks the user to select or say which, instead of taking the whole folder");

    // A clarifying question, and the answer sent with it.
    const std::string question = "Only the files in this folder, or in its subfolders too?";
    auto questionRecorder = std::make_shared<RecordingAskServer>(AskReplyForm::scope(
        R"("operation":"unsupported","destination":"none","scope":"none","clarify":")" + question + "\""));
    co_await askThrough(context.standIns, model, questionRecorder, "copy all the pdfs");
    check(model->question() == question && !model->plan() && model->request().empty(),
          "A doubtful request gets a question, and nothing is planned (" + orDash(model->question(), "no question") +
              ", " + orDash(model->message()) + ", “" + model->request() + "”)");
    co_await askThrough(context.standIns, model, questionRecorder, "only this folder");
    const nlohmann::json questionSent = questionRecorder->sent();
    check(questionSent.contains("previous") &&
              questionSent["previous"] == nlohmann::json{{"request", "copy all the pdfs"}, {"question", question}},
          "The answer is sent with the question it answers");

    // A new folder at once; a rename that waits; the emptied field.
    co_await ask(context.standIns, model, "aaaa", 200,
                 replaced(AskReplyForm::scope(R"("operation":"createFolder","destination":"none","scope":"none")"),
                          R"("folderName":null)", R"("folderName":"aaaa")"));
    const bool created = co_await waitUntil(5, [&] { return SelfTest::exists(here / "aaaa") && contains(names(left), "aaaa"); });
    check(created && !model->plan(), "Creating a folder runs at once, without Run (" + orDash(model->message()) + ")");

    reply = AskReplyForm::scope(R"("operation":"rename","destination":"none","scope":"matching")");
    reply = replaced(reply, R"("patterns":["*"])", R"("patterns":["aaaa"])");
    reply = replaced(reply, R"("newName":null)", R"("newName":"bbbb")");
    co_await ask(context.standIns, model, "rename aaaa to bbbb", 200, reply);
    check(model->plan() && model->canRun() && model->actionTitle() == L("Run"),
          "A rename waits for Run (" + orDash(model->message()) + ")");
    model->setRequest("");
    check(model->canRun() && model->actionTitle() == L("Run"), "With the field emptied, Run still runs the plan shown");
    run(model);
    const bool folderRenamed =
        co_await waitUntil(5, [&] { return SelfTest::exists(here / "bbbb") && contains(names(left), "bbbb"); });
    check(folderRenamed && !model->plan(), "Run renames the folder and the panel is ready for the next request");

    // A question about both panes, answered here rather than by the server.
    left->deselectAll();
    auto countRecorder = std::make_shared<RecordingAskServer>(AskReplyForm::info(
        R"("operation":"count","source":"both","scope":"all","includeSubfolders":false,"option":null)"));
    install(context.standIns, countRecorder);
    model->setRequest("how many files are in the left and right folders");
    model->submit();
    const long long files = fileRows(left);
    const bool answered = co_await waitUntil(5, [&] { return matchesFormat(model->message(), "Left pane (%@)"); });
    const auto& message = model->message();
    check(answered && message && withoutIsolates(*message).find(withoutIsolates(L("%lld files", files))) != std::string::npos &&
              matchesFormat(message, "Right pane (%@)") && !model->plan(),
          "“How many files on the left and right” is answered for both panes (" + orDash(message) + ")");
    const auto features = sortedStrings(countRecorder->sent(), "features");
    check(features && contains(*features, "info"), "The app tells the server it can answer questions");

    // A View setting changes at once.
    const bool kindBefore = context.settings->showKindColumn();
    co_await ask(context.standIns, model, "show the kind column", 200,
                 replaced(AskReplyForm::info(R"("operation":"viewOption","source":"active","scope":"none",)"
                                             R"("includeSubfolders":false,"option":"kindColumn")"),
                          R"("turnOn":null)", kindBefore ? R"("turnOn":false)" : R"("turnOn":true)"));
    check(context.settings->showKindColumn() != kindBefore && !model->plan(),
          "A View setting is changed at once");
    context.settings->setShowKindColumn(kindBefore);

    // Leaving the panel.
    main->activate(right, true);
    check(model->folder().native() == other.native() && !model->plan() && !model->message(),
          "Switching to the other pane moves Ask to its folder and drops the last answer");
    main->activate(left, true);
    model->onClose();
    check(!main->askCommands().isPanelShown() && context.window->focusWidget() == left->keyView(),
          "× closes Ask and returns to the file list");

    // Put back what the group changed in the panel.
    context.settings->setShowAskPanel(true);
    main->askCommands().setPanelVisible(true);
    if (folders.transportBefore) context.standIns.setAskServer(folders.transportBefore);
}

}  // namespace varomel::app::SelfTest
