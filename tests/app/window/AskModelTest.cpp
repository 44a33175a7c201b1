/*
 * Drives the Ask model from a typed request through the server's reply and the plan to a run, an
 * answer or an undo, with no network, threads or window. The fixture gives the model a transport
 * with prepared replies, a queue in place of the workers and a main thread that runs its work at
 * once. Tests therefore decide when each step happens and can stop between two of them or swap
 * their order. The files are real ones in a temporary folder, since the model checks them again
 * before it runs a plan.
 */
#include "app/ask/AskModel.h"

#include "core/localization/Trimming.h"
#include "core/model/CancellationToken.h"
#include "core/server/ServerTransport.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>

using namespace varomel;
using namespace varomel::test;
using varomel::app::AskModel;
using varomel::app::AskRunHistory;
using varomel::app::AskRunId;

namespace {

// Shown when Run finds that things differ from the preview. Tests compare the whole text, which
// tells this case from other messages.
const std::string changedMessage =
    "Something changed since the preview. The plan below is for things as they are now; check it and press Run again.";

// Answers with the bodies it was given, in turn; keeps what it was sent and whether the request's
// token was already cancelled when it was sent. It answers also then, as a reply that crossed the
// cancellation would.
struct FakeTransport : ServerTransport {
    std::deque<ServerResponse> answers;
    std::vector<nlohmann::json> bodies;
    std::vector<bool> cancelledOnSend;
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override {
        // The body is recorded before the answers are looked at, so a request counts as sent even
        // when the connection then fails. A body that isn't valid JSON throws here.
        bodies.push_back(nlohmann::json::parse(body.begin(), body.end()));
        cancelledOnSend.push_back(cancellation.isCancelled());
        // With no answer prepared, the request fails as it would offline. Tests that only count
        // requests rely on this.
        if (answers.empty()) throw TransportError("no connection");
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // A reply with status 200 is wrapped as {"intent": ...}. With another status the text is the
    // whole body, so {"error": "off"} with 403 goes out as it stands.
    void intent(const std::string& json, int status = 200) {
        const std::string body = status == 200 ? R"({"intent": )" + json + "}" : json;
        answers.push_back({status, {body.begin(), body.end()}});
    }
};

// Work on "workers" runs when the test says so.
struct Queue {
    std::deque<std::function<void()>> tasks;
    // Also runs what the tasks add on the way, until nothing is left. One call can thus take a
    // request through its reply, its plan and the walk for a local answer.
    void runAll() {
        while (!tasks.empty()) {
            // Taken out of the queue before it runs, so a task that adds more finds only the
            // waiting ones there.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

// The undo history as the model sees it. Tests set the standing of a run by hand and must then
// call historyChanged() or runSettled(), because a change here tells the model nothing.
struct FakeHistory : AskRunHistory {
    std::map<AskRunId, Standing> standings;
    std::vector<AskRunId> undone;
    Standing standing(AskRunId run) const override {
        auto it = standings.find(run);
        // A run nobody entered has recorded nothing, or has been taken back already.
        return it == standings.end() ? Standing::none : it->second;
    }
    void undoRun(AskRunId run) override {
        undone.push_back(run);
        // An undone run loses its entry, so its standing is none from then on.
        standings.erase(run);
    }
};

// Each test has a left folder with two PDF files and a text file, an empty right folder, and a
// model that starts in the left one.
class AskModelTest : public ::testing::Test {
protected:
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    AskModelTest() {
        left = dir.mkdir("L");
        right = dir.mkdir("R");
        for (auto name : {"a.pdf", "b.pdf", "notes.txt"}) dir.write(std::string("L/") + name, "data");
        AskModel::Services services;
        // Nothing runs until the test takes it from the queue, so a request stays in flight as
        // long as a test needs.
        services.background = [this](std::function<void()> task) { queue.tasks.push_back(std::move(task)); };
        // Runs at once in the caller, so when a queued task returns, what it had for the main
        // thread is done too, including any new task that this put in the queue.
        services.main = [](std::function<void()> task) { task(); };
        services.transport = [this] { return transport; };
        services.appVersion = "9.9";
        services.locale = [] { return std::string("en"); };
        model = std::make_unique<AskModel>(left, settings, services);
        // Built anew at each call, so a file or a selection changed by a test shows the next time
        // the model asks.
        model->context = [this] { return context(); };
        model->onRun = [this](const AskPlan& plan) -> std::optional<AskRunId> {
            runs.push_back(plan);
            // Runs are numbered from 1 in the order they come, since the plan is stored first. The
            // undo test uses these numbers as keys in its history.
            return static_cast<AskRunId>(runs.size());
        };
    }

    AskContext context() const {
        AskContext c;
        c.left = left;
        c.right = right;
        std::vector<Path> items;
        for (const auto& entry : std::filesystem::directory_iterator(left)) items.push_back(entry.path());
        // A directory iterator promises no order, and the tests compare lists of items in order.
        std::sort(items.begin(), items.end());
        c.leftItems = items;
        c.leftSelection = selection;
        // With the temporary folder as home, paths in the model's texts read "~/L" and "~/R"
        // wherever that folder really is.
        c.home = dir.path();
        return c;
    }

    // Types `text`, presses Return and lets the request and its reply go through.
    void ask(const std::string& text) {
        model->setRequest(text);
        model->submit();
        // Runs the plan as well, and the walk if the request is a question that is answered here.
        queue.runAll();
    }
    // Empty when there is no plan, so comparing with a list of names also checks that a plan
    // exists.
    std::vector<std::string> itemNames() const {
        std::vector<std::string> names;
        if (model->plan())
            for (const auto& item : model->plan()->items) names.push_back(item.filename().native());
        return names;
    }
    static void touch(const Path& file) {
        // A whole hour, so that the change shows however coarsely the file system keeps times. The
        // contents stay the same, so the time alone must be enough for the model to notice.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
    }

    English english;
    TempDir dir;
    Path left;
    Path right;
    std::vector<Path> selection;
    Queue queue;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Declared after the folder, the queue and the transport, and so destroyed before them.
    std::unique_ptr<AskModel> model;
    std::vector<AskPlan> runs;
};

// These three replies go different ways once they are planned: a copy waits for Run, a selection
// is handed to onRun at once, and a count is answered by the model itself. Editing the patterns
// makes the last two wait for Run as well.
const std::string copyPdfs = R"({"operation": "copy", "patterns": ["*.pdf"], "destination": "otherPane"})";
const std::string selectPdfs = R"({"operation": "select", "patterns": ["*.pdf"], "destination": "none"})";
const std::string countPdfs = R"({"operation": "count", "patterns": ["*.pdf"], "destination": "none"})";

}  // namespace

TEST_F(AskModelTest, OneRequestAtATimeAndAtMost500Units) {
    transport->intent(copyPdfs);
    model->setRequest("copy the pdfs");
    model->submit();
    model->submit();  // a second Return while the first is on its way
    // The model counts as asking from the moment of submit(), before the queued request has gone
    // out. This is what makes the second submit() do nothing.
    EXPECT_TRUE(model->isAsking());
    EXPECT_EQ(model->actionTitle(), "Ask");
    queue.runAll();
    ASSERT_EQ(transport->bodies.size(), 1u);
    EXPECT_FALSE(model->isAsking());
    EXPECT_EQ(transport->bodies[0]["request"], "copy the pdfs");
    EXPECT_EQ(transport->bodies[0]["appVersion"], "9.9");

    // Counted in UTF-16 units: an emoji is two.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // 250 emoji are 500 UTF-16 units but 1000 bytes, so a limit counted in bytes would refuse this
    // text.
    std::string exactly500;
    for (int i = 0; i < 250; ++i) exactly500 += emoji;
    // The first text is over 500 with its spaces and newline and still goes out, so the limit
    // holds for the trimmed text. One letter more makes 501 and is refused. Blank text isn't sent
    // either.
    for (const auto& [text, sent] : std::vector<std::pair<std::string, bool>>{
             {"  " + exactly500 + "\n", true}, {exactly500 + "a", false}, {std::string(501, 'a'), false},
             {" \n\t ", false}}) {
        const auto before = transport->bodies.size();
        ask(text);
        // No answer is prepared for the text that is accepted. The transport stores its body and
        // then fails, so the count still rises by one.
        EXPECT_EQ(transport->bodies.size(), before + (sent ? 1 : 0)) << text.size();
        if (!sent && !Trimming::trimmed(text).empty()) {
            EXPECT_EQ(model->message(), "Keep the request under 500 characters.");
            EXPECT_FALSE(model->plan());
        }
    }
}

TEST_F(AskModelTest, AClarifyingQuestionIsShownVisiblyAndItsPreviousSentOnce) {
    // Here the escape is the character itself. In the reply below it is doubled, so the JSON
    // carries the escape and the parser turns it into the same character.
    const std::string asked = "Which <b>x</b>\u202E files?";
    transport->intent(R"({"operation": "copy", "patterns": [], "destination": "none", "clarify": ")" +
                      std::string("Which <b>x</b>\\u202E files?") + "\"}");
    transport->intent(copyPdfs);
    transport->intent(copyPdfs);
    QSignalSpy focus(model.get(), &AskModel::focusRequested);

    ask("copy them");
    // The character that turns the writing direction is shown by its code, and the markup stays as
    // plain text.
    EXPECT_EQ(model->question(), "Which <b>x</b>‹U+202E› files?");
    // The field is emptied and asks for the focus, so the user can type the answer straight away.
    EXPECT_EQ(model->request(), "");
    EXPECT_EQ(focus.count(), 1);
    EXPECT_FALSE(model->plan());

    ask("the pdfs");
    ASSERT_EQ(transport->bodies.size(), 2u);
    EXPECT_EQ(transport->bodies[1]["previous"]["request"], "copy them");
    EXPECT_EQ(transport->bodies[1]["previous"]["question"], asked);  // the server's own words
    EXPECT_FALSE(model->question());
    ask("again");
    // The question went with the request that answered it, and a later request starts afresh.
    EXPECT_FALSE(transport->bodies[2].contains("previous"));
}

TEST_F(AskModelTest, ARefusalOrAProblemLeavesNoPlan) {
    transport->intent(copyPdfs);
    ask("copy the pdfs");
    ASSERT_TRUE(model->plan());

    transport->intent(R"({"error": "monthlyCap"})", 429);
    ask("copy the pdfs again");
    // The plan of the earlier request may not stay beside the refusal, where Run could still carry
    // it out.
    EXPECT_FALSE(model->plan());
    EXPECT_EQ(model->message(), "Ask has reached its limit for this month.");
    EXPECT_EQ(model->actionTitle(), "Ask");

    transport->intent(R"({"operation": "copy", "patterns": ["*.xlsx", "*.ods"], "destination": "otherPane"})");
    ask("copy the spreadsheets");
    EXPECT_FALSE(model->plan());
    // The patterns are shown although no plan came of them, so that the user can correct them.
    // Several are joined with "; ".
    EXPECT_EQ(model->patterns(), "*.xlsx; *.ods");
    EXPECT_FALSE(model->showsExamples());
    EXPECT_NE(model->message()->find("No files match"), std::string::npos);

    transport->intent(R"({"operation": "unsupported", "patterns": [], "destination": "none"})");
    ask("print it");
    EXPECT_EQ(model->message(), "Ask can’t do that.");
    EXPECT_TRUE(model->showsExamples());
}

// Run compares the files with what the preview read. A difference gives a new preview and the
// message, and only a further Run on that one acts.
TEST_F(AskModelTest, RunChecksThePanesAndTargetsFirst) {
    transport->intent(copyPdfs);
    ask("copy the pdfs");
    ASSERT_EQ(itemNames(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(model->actionTitle(), "Run");
    model->setRequest("");  // an emptied field still runs
    EXPECT_TRUE(model->canRun());
    model->setRequest("copy the pdfs");

    // A target touched since the preview: planned again, nothing runs.
    touch(left / "a.pdf");
    // The field still holds the words the plan was made from, so this is Run and not a new
    // request. The transport has no reply left, and the new plan is made without one.
    model->submit();
    queue.runAll();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(model->message(), changedMessage);
    ASSERT_TRUE(model->plan());

    // Unchanged since that new preview: it runs.
    model->submit();
    // The queue wasn't run since submit(), so an unchanged plan is handed over within that call.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].items.size(), 2u);
    EXPECT_EQ(model->request(), "");
    EXPECT_FALSE(model->plan());
    EXPECT_FALSE(model->message());
    EXPECT_TRUE(model->offersUndo());

    // Another request in the field turns Run into Ask.
    transport->intent(copyPdfs);
    ask("copy the pdfs");
    model->setRequest("something else");
    // The plan belongs to the words it was made from. Return must not carry it out for other
    // words.
    EXPECT_EQ(model->actionTitle(), "Ask");
}

// The plans of pattern edits reuse what the first plan read of each item; a change made before
// the edit must still stop Run once, and the plan made then must run.
TEST_F(AskModelTest, AnEditAfterAChangeRunsOnlyWhatWasCheckedSince) {
    transport->intent(copyPdfs);
    ask("copy the pdfs");
    // Changed after the first plan read it and before the edit. The plan for "a*" reuses that
    // reading, so it is already out of date when it appears.
    touch(left / "a.pdf");
    model->setPatterns("a*");
    queue.runAll();
    ASSERT_EQ(itemNames(), (std::vector<std::string>{"a.pdf"}));
    model->submit();
    queue.runAll();
    // Had the edit quietly taken the new time as its starting point, this Run would have gone
    // through without the user hearing of the change.
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(model->message(), changedMessage);
    model->submit();
    ASSERT_EQ(runs.size(), 1u);
    // Planning anew goes back to "*.pdf" from the reply, so b.pdf is included again although the
    // edit had left it out.
    EXPECT_EQ(runs[0].items, (std::vector<Path>{left / "a.pdf", left / "b.pdf"})) << "planned anew with the request's patterns";
}

TEST_F(AskModelTest, RunAfterAChangeReplansOnThePlansOwnItems) {
    selection = {left / "a.pdf", left / "b.pdf"};
    // With no patterns and the scope "selection", the items come from the context's selection when
    // the plan is made.
    transport->intent(R"({"operation": "copy", "patterns": [], "destination": "otherPane", "scope": "selection"})");
    ask("copy the selection");
    ASSERT_EQ(itemNames(), (std::vector<std::string>{"a.pdf", "b.pdf"}));

    std::filesystem::remove(left / "b.pdf");
    selection = {left / "notes.txt"};  // the selection of the moment is not what the plan meant
    model->submit();
    queue.runAll();
    EXPECT_TRUE(runs.empty());
    // The plan keeps its own two items and drops the one that is gone. Taking the present
    // selection would have put notes.txt here.
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"a.pdf"}));
    EXPECT_EQ(model->message(), changedMessage);
}

TEST_F(AskModelTest, PlansThatRunAtOnceAndEditedPlans) {
    // A selection runs at once, without Run.
    transport->intent(selectPdfs);
    ask("select the pdfs");
    // No submit() followed the request: the plan went to onRun as soon as it was made.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(model->plan());
    EXPECT_FALSE(model->showsPatterns());

    // Its patterns edited, the same selection waits for Run; after a change, Run plans again and
    // shows that plan, with the intent's own patterns, rather than selecting at once.
    transport->intent(selectPdfs);
    ask("select the pdfs");
    model->setPatterns("*.txt");
    queue.runAll();
    ASSERT_TRUE(model->plan());
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"notes.txt"}));
    // Two runs come from the two requests. The edited plan has added none.
    EXPECT_EQ(runs.size(), 2u);
    touch(left / "notes.txt");
    model->submit();
    queue.runAll();
    EXPECT_EQ(runs.size(), 2u);
    ASSERT_TRUE(model->plan());
    // The typed "*.txt" gives way to the pattern of the reply, and the items below follow it.
    EXPECT_EQ(model->patterns(), "*.pdf");
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(model->message(), changedMessage);
}

TEST_F(AskModelTest, PatternEditsReplanOnlyWhenTheyChangeAnIntent) {
    transport->intent(copyPdfs);
    ask("copy the pdfs");
    // Created after the first plan, so it counts only the signals of the edits.
    QSignalSpy changed(model.get(), &AskModel::changed);
    model->setPatterns("*.pdf");
    queue.runAll();
    // Text equal to the patterns in force makes no plan and sends no signal.
    EXPECT_EQ(changed.count(), 0);
    model->setPatterns("notes*");
    queue.runAll();
    // Edits are planned from the reply already here. No second request is needed, and none is
    // prepared.
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"notes.txt"}));
    model->setPatterns("*.none");
    queue.runAll();
    EXPECT_FALSE(model->plan());
    EXPECT_NE(model->message()->find("No files match"), std::string::npos);
    EXPECT_EQ(model->patterns(), "*.none");  // the typed text stays

    transport->intent(R"({"error": "off"})", 403);
    ask("copy the pdfs");
    // The refusal left no intent to apply patterns to, so the edit makes no plan and the refusal's
    // message stays.
    model->setPatterns("*.pdf");
    EXPECT_FALSE(model->plan());
    EXPECT_EQ(model->message(), "Ask is turned off on the server right now.");
}

TEST_F(AskModelTest, TypedPatternsNeverWaitAndTheNewestPlanWins) {
    transport->intent(copyPdfs);
    model->setRequest("copy the pdfs");
    model->submit();
    // Run in place and removed afterwards. That works because adding to the end of a deque leaves
    // references to its elements valid while this task puts the plan behind itself.
    queue.tasks.front()();  // the reply: its first plan is still being made
    queue.tasks.pop_front();
    // Asking lasts until the first plan is there, not just until the reply.
    EXPECT_TRUE(model->isAsking());
    EXPECT_FALSE(model->plan());
    queue.runAll();
    ASSERT_EQ(itemNames(), (std::vector<std::string>{"a.pdf", "b.pdf"}));

    // Two keystrokes: each returns at once; the plan shown stays the last one made, and Return
    // runs nothing until the plan for the newest patterns is there.
    model->setPatterns("n");
    model->setPatterns("notes*");
    // Each edit has its own task. The first isn't taken back when the second comes, so its result
    // has to be recognised as old when it arrives.
    EXPECT_EQ(queue.tasks.size(), 2u);
    EXPECT_EQ(model->patterns(), "notes*");
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_TRUE(model->isPlanning());
    EXPECT_FALSE(model->canRun());
    EXPECT_EQ(model->actionTitle(), "Run");
    // The title says Run but the plan shown is for older patterns, so this neither runs it nor
    // sends the words again.
    model->submit();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(transport->bodies.size(), 1u);

    // The newest plan arrives first; the older one, finishing late, is dropped.
    auto older = std::move(queue.tasks.front());
    queue.tasks.pop_front();
    queue.runAll();
    older();
    // The late plan for "n" may not replace the one for "notes*", nor set the model planning
    // again.
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"notes.txt"}));
    EXPECT_FALSE(model->isPlanning());
    EXPECT_FALSE(model->message());
    ASSERT_EQ(model->planLines().size(), 1u);
    EXPECT_EQ(model->planLines()[0], "Copy 1 file → ~/R in the right pane");
    EXPECT_TRUE(model->canRun());
}

TEST_F(AskModelTest, QuestionsAreAnsweredHereAlsoWhenEdited) {
    transport->intent(countPdfs);
    ask("how many pdfs");
    EXPECT_TRUE(runs.empty());
    EXPECT_FALSE(model->isAsking());
    ASSERT_TRUE(model->message());
    // Two of the three files match. Only the number is looked for, so the rest of the sentence may
    // change.
    EXPECT_NE(model->message()->find('2'), std::string::npos) << *model->message();

    // Edited, the question is previewed; Run answers it instead of handing it to the runner.
    model->setPatterns("*.txt");
    queue.runAll();
    ASSERT_TRUE(model->plan());
    model->submit();
    EXPECT_TRUE(runs.empty());
    // Run starts a walk over the files in the queue, and this stands in for the answer until the
    // walk is done.
    EXPECT_EQ(model->message(), "Looking at the files…");
    // An answer changes nothing, so there is nothing to take back.
    EXPECT_FALSE(model->offersUndo());
    queue.runAll();
    ASSERT_TRUE(model->message());
    EXPECT_NE(model->message()->find('1'), std::string::npos) << *model->message();
}

TEST_F(AskModelTest, AFolderChangeCancelsWhatIsInFlight) {
    transport->intent(copyPdfs);
    model->setRequest("copy the pdfs");
    model->submit();
    model->setFolder(left / "." / "");  // the same folder spelt otherwise changes nothing
    EXPECT_TRUE(model->isAsking());
    model->setFolder(right);
    // The request is given up within setFolder(), while its task is still waiting in the queue.
    EXPECT_FALSE(model->isAsking());
    queue.runAll();
    ASSERT_EQ(transport->cancelledOnSend.size(), 1u);
    // The task was already queued and still sends, but with a cancelled token. The transport
    // answers all the same, so the checks below show that the model itself drops the reply.
    EXPECT_TRUE(transport->cancelledOnSend[0]);
    EXPECT_FALSE(model->plan());
    EXPECT_FALSE(model->message());
    // Only the work is dropped. What the user typed stays for another try.
    EXPECT_EQ(model->request(), "copy the pdfs");

    // A local answer still walking is dropped too.
    model->setFolder(left);
    transport->intent(countPdfs);
    model->setRequest("how many pdfs");
    model->submit();
    queue.tasks.front()();  // the reply arrives; its plan is queued
    queue.tasks.pop_front();
    queue.tasks.front()();  // the plan: the answer's walk is queued
    queue.tasks.pop_front();
    EXPECT_EQ(model->message(), "Looking at the files…");
    model->setFolder(right);
    // The walk still runs, now for a folder the model has left, and its answer must not appear.
    queue.runAll();
    EXPECT_FALSE(model->message());
}

TEST_F(AskModelTest, AnOldReplyNeverOverwritesANewerOne) {
    // The same words sent twice: the first reply arrives last and is dropped.
    transport->intent(copyPdfs);
    transport->intent(R"({"error": "off"})", 403);
    model->setRequest("copy the pdfs");
    model->submit();
    model->cancel();
    model->submit();
    // Cancelling doesn't remove the first task. It only makes its reply unwanted.
    ASSERT_EQ(queue.tasks.size(), 2u);
    auto first = std::move(queue.tasks.front());
    queue.tasks.pop_front();
    // The second request reaches the transport first and gets the copy intent, so the refusal is
    // left for the first one.
    queue.runAll();
    ASSERT_TRUE(model->plan());
    first();
    // If the late refusal were accepted, it would remove this plan and leave its message. The
    // words of both requests are the same, so they can't be what tells the replies apart.
    EXPECT_TRUE(model->plan());
    EXPECT_FALSE(model->message());

    // A new request stops a local answer still walking, and the answer never shows.
    transport->intent(countPdfs);
    transport->intent(copyPdfs);
    model->setRequest("how many");
    model->submit();
    queue.tasks.front()();  // the reply arrives; its plan is queued
    queue.tasks.pop_front();
    queue.tasks.front()();  // the plan: the answer's walk is queued
    queue.tasks.pop_front();
    ASSERT_EQ(model->message(), "Looking at the files…");
    model->setRequest("copy");
    model->submit();
    // The abandoned walk is first in the queue, before the new request. Neither its answer nor the
    // waiting message may be left at the end.
    queue.runAll();
    EXPECT_TRUE(model->plan());
    EXPECT_FALSE(model->message());
}

// Undo is offered as soon as a run starts, but it can be used only once the run has settled and
// its entries are on top of the history. When nothing of the run is left in the history, the offer
// goes.
TEST_F(AskModelTest, UndoWaitsForTheRunAndForItsEntriesOnTop) {
    FakeHistory history;
    model->setRunHistory(&history);
    transport->intent(copyPdfs);
    ask("copy the pdfs");
    model->submit();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(model->offersUndo());
    EXPECT_FALSE(model->canUndo());  // nothing recorded before the run settles
    EXPECT_EQ(model->undoBlockedReason(), "Ask is still carrying out the plan.");
    // While undo is blocked the call does nothing, so the model doesn't rely on a disabled button.
    model->undoRun();
    EXPECT_TRUE(history.undone.empty());

    history.standings[1] = AskRunHistory::Standing::onTop;
    // The standing is set first, because the model looks it up when it hears that the run has
    // settled.
    model->runSettled(1);
    EXPECT_TRUE(model->canUndo());
    history.standings[1] = AskRunHistory::Standing::covered;  // the user copied something since
    model->historyChanged();
    // Covered by a newer entry, the offer stays with a reason that points to the menu. It can come
    // back once the newer entry is gone, as the next lines show.
    EXPECT_TRUE(model->offersUndo());
    EXPECT_FALSE(model->canUndo());
    EXPECT_NE(model->undoBlockedReason().find("Edit › Undo"), std::string::npos);
    history.standings[1] = AskRunHistory::Standing::onTop;
    model->historyChanged();
    model->undoRun();
    EXPECT_EQ(history.undone, (std::vector<AskRunId>{1}));
    EXPECT_FALSE(model->offersUndo());

    // Taken back by other means (Ctrl+Z), the run's Undo is withdrawn.
    transport->intent(copyPdfs);
    ask("copy the pdfs");
    model->submit();
    history.standings[2] = AskRunHistory::Standing::onTop;
    model->runSettled(2);
    // With the entry gone the standing is none, just as after undoRun(), but here the model learns
    // of it only from historyChanged().
    history.standings.erase(2);
    model->historyChanged();
    EXPECT_FALSE(model->offersUndo());

    // A run that settles before its identifier comes back, having recorded nothing.
    model->onRun = [this](const AskPlan& plan) -> std::optional<AskRunId> {
        runs.push_back(plan);
        // The model hears that run 9 has settled before it knows that number. It has to remember
        // this, or it would wait for good and go on offering an undo for a run with no entries.
        model->runSettled(9);
        return 9;
    };
    transport->intent(R"({"operation": "createFolder", "patterns": [], "destination": "none", "folderName": "new"})");
    ask("make a folder");
    // The two copies and this one. Making a folder goes ahead without Run.
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_FALSE(model->offersUndo());
    // A plan that only shows offers none at all.
    transport->intent(R"({"operation": "sort", "patterns": [], "destination": "none", "sortBy": "size"})");
    // A number comes back and the run never settles. A copy would offer undo at this point, so it
    // is the kind of plan that decides here.
    model->onRun = [](const AskPlan&) -> std::optional<AskRunId> { return 10; };
    ask("sort by size");
    EXPECT_FALSE(model->offersUndo());
}

// Names, patterns and the server's words can contain characters that aren't visible. Each message
// must show them by their code, such as ‹U+0007›, and leave markup as it was typed.
TEST(AskMessages, ProblemsAndRefusalsAreWordedAndShowPayloadsVisibly) {
    English english;
    using P = AskPlan;
    // The right-to-left override, which makes the text after it display backwards. A folder name
    // of "x", this and "fdp.exe" would look like "xexe.pdf".
    const std::string rlo = "\u202E";
    // One entry or more for a kind of problem, with its whole text. The values put into the texts
    // carry the override, an escape, a newline, a tab or another control character, so that a
    // place that forgets to show them fails.
    const std::vector<std::pair<P::Problem, std::string>> problems{
        {P::Unsupported{"No <b>printers</b>" + rlo}, "No <b>printers</b>‹U+202E›\nAsk can’t do that."},
        {P::Unclear{AskUnclear::option}, "Ask couldn’t tell how to do that (for example, sort by what)."},
        {P::InvalidPattern{"a/\x1B[31m"}, "“a/‹U+001B›[31m” can’t be used: a pattern matches names in this folder and "
                                          "can’t contain “/”."},
        {P::InvalidFolderName{"x" + rlo + "fdp.exe"}, "“x‹U+202E›fdp.exe” can’t be a folder name."},
        {P::FolderMissing{"a\nb"}, "There’s no folder “a‹U+000A›b” in this folder."},
        {P::FolderMissing{"~/r" + rlo}, "There’s no folder “~/r‹U+202E›”."},
        {P::NameTaken{"\x01" "n"}, "An item named “‹U+0001›n” already exists here."},
        {P::NoMatch{"*.pdf" + rlo, "~/in\x07"}, "No files match *.pdf‹U+202E› in ~/in‹U+0007›."},
        {P::NeedsOneItem{1}, "Rename works on one item; 1 match. Use Batch Rename for several."},
        {P::InvalidName{"a\tb"}, "“a‹U+0009›b” can’t be used as a name."},
        {P::NoArchives{"*.z\x7F"}, "None of the files matching *.z‹U+007F› is a ZIP archive."},
        {P::NothingSelected{AskContext::Side::right, "/srv/" + rlo},
         "Nothing is selected in the right pane (/srv/‹U+202E›). Select the items first, or say which ones, for "
         "example “all PDF files”."},
        {P::NeedsOneFile{0}, "Ask couldn’t tell which file you mean (folders can’t be viewed or edited)."},
        {P::DestinationIsSource{}, "Both panes show the same folder. Open the destination in the other pane first."},
    };
    for (const auto& [problem, text] : problems) EXPECT_EQ(AskModel::text(problem), text);

    // These texts are fixed and take nothing from the reply, so there is nothing in them to make
    // visible.
    const std::vector<std::pair<AskRefusal, std::string>> refusals{
        {AskRefusal::off, "Ask is turned off on the server right now."},
        {AskRefusal::dailyLimit, "You’ve reached today’s limit for Ask. It starts again tomorrow."},
        {AskRefusal::monthlyCap, "Ask has reached its limit for this month."},
        {AskRefusal::unavailable, "Ask isn’t available right now. Try again in a moment."},
        {AskRefusal::badRequest, "The server couldn’t read this request."},
        {AskRefusal::offline, "There’s no connection to the Ask server. Check the internet connection and try again."},
        {AskRefusal::noServer, "This build of Varomel has no Ask server to send requests to."},
        {AskRefusal::badReply, "The server’s answer couldn’t be read. A newer version of Varomel may be needed."},
    };
    for (const auto& [refusal, text] : refusals) EXPECT_EQ(AskModel::text(refusal), text);
    EXPECT_EQ(AskModel::examples().size(), 6u);
    EXPECT_EQ(AskModel::examples().front(), "Copy all the PDF files to a new folder called backup");
}
