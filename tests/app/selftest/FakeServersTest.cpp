#include "app/selftest/FakeServers.h"
#include "core/model/CancellationToken.h"

#include <gtest/gtest.h>

#include <string>

using namespace varomel;
using namespace varomel::app::SelfTest;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(FakeServers, AskReplyFormsWrapTheFragment) {
    const std::string more =
        R"({"intent":{"patterns":[],"destination":"none","folderName":null,"inOtherPane":false,"newName":null,)"
        R"("sortBy":null,"turnOn":null,"textToReplace":null,"replacement":null,"reason":null,)";
    const std::string scope =
        R"({"intent":{"patterns":["*"],"folderName":null,"inOtherPane":false,"newName":null,"sortBy":null,)"
        R"("turnOn":null,"textToReplace":null,"replacement":null,"reason":null,"source":"active",)";
    const std::string info = more + R"("clarify":null,"limit":null,)";
    struct Case {
        std::string built, expected;
    } cases[] = {
        {AskReplyForm::more(R"("operation":"trash")"), more + R"("operation":"trash"}})"},
        {AskReplyForm::info(R"("operation":"info")"), info + R"("operation":"info"}})"},
        {AskReplyForm::scope(R"("operation":"trash","destination":"none","scope":"selection")"),
         scope + R"("operation":"trash","destination":"none","scope":"selection","clarify":null}})"},
        // A clarify member of the fragment's own, or the word anywhere in a value, keeps the form's out.
        {AskReplyForm::scope(R"("operation":"trash","destination":"none","clarify":"Only here?")"),
         scope + R"("operation":"trash","destination":"none","clarify":"Only here?"}})"},
        {AskReplyForm::scope(R"("operation":"sort","destination":"none","option":"clarify")"),
         scope + R"("operation":"sort","destination":"none","option":"clarify"}})"},
    };
    // The lengths guard the expected texts themselves against a slip. For example, info adds 28
    // characters to more, 181 + 28 = 209, and the first case adds a fragment of 19 and two closing
    // braces, 181 + 19 + 2 = 202.
    EXPECT_EQ(more.size(), 181u);
    EXPECT_EQ(scope.size(), 181u);
    EXPECT_EQ(info.size(), 209u);
    EXPECT_EQ(cases[0].built.size(), 202u);
    for (const auto& c : cases) {
        EXPECT_EQ(c.built, c.expected);
        // Accepting the text only proves its syntax. A repeated clarify member would pass here, so
        // it is the exact comparison above that catches one.
        EXPECT_TRUE(nlohmann::json::accept(c.built)) << c.built;
    }
}

TEST(FakeServers, TransportsAnswerAtOnceAndRecordWhatWasSent) {
    CancellationToken token;

    FakeAskServer refusal(503, R"({"error":"busy"})");
    EXPECT_EQ(refusal.send(bytes("{}"), token), (ServerResponse{503, bytes(R"({"error":"busy"})")}));

    RecordingAskServer ask("{\"intent\":{}}");
    // The order matters: the first body leaves a real request behind, so the empty objects after
    // it show that a body which is no JSON object replaces the record instead of leaving the old
    // one.
    struct Case {
        const char* body;
        nlohmann::json sent;
    } cases[] = {
        {R"({"request":"zip these","selection":["a.txt"]})", {{"request", "zip these"}, {"selection", {"a.txt"}}}},
        {"", nlohmann::json::object()},
        {"[1, 2]", nlohmann::json::object()},
        {"\"text\"", nlohmann::json::object()},
        {"{\"cut", nlohmann::json::object()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ask.send(bytes(c.body), token), (ServerResponse{200, bytes("{\"intent\":{}}")})) << c.body;
        EXPECT_EQ(ask.sent(), c.sent) << c.body;
    }

    RecordingServer feedback(429);
    // Before the first send there is no record at all, which differs from having received an empty
    // body.
    EXPECT_FALSE(feedback.sent());
    EXPECT_EQ(feedback.send(bytes("first"), token), (ServerResponse{429, bytes("{}")}));
    feedback.send(bytes("second"), token);
    // Only the latest body is kept.
    EXPECT_EQ(feedback.sent(), bytes("second"));

    OfflineTransport offline;
    // Being offline is an exception, not a response with an error status.
    EXPECT_THROW(offline.send(bytes("{}"), token), TransportError);
}
