/*
 * Runs AskClient::ask against fake transports and checks that a good answer, a bad status, a
 * thrown error and an unsendable text each come back as an AskReply value instead of an exception.
 * The fakes record what was sent, which lets the test compare the body byte for byte.
 */
#include "core/ask/AskClient.h"

#include "core/model/CancellationToken.h"

#include "support/FakeTransport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace varomel;
using test::FakeTransport;

namespace {

// Everything but the text is fixed, so two calls with the same text give equal bodies; the
// comparison with the sent bytes relies on that.
AskRequest request(const std::string& text) {
    return AskRequest(*Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"), text, "0.1.0", "en", "/home/user/Downloads",
                      "/media/Backup", {"a.pdf", "b.pdf"}, true, {"a.pdf"}, {}, std::nullopt,
                      std::filesystem::path("/home/user"));
}

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(AskClient, EveryOutcomeIsOneReply) {
    CancellationToken token;
    FakeTransport ok(200, bytes(R"({"intent": {"operation": "count", "patterns": [], "destination": "none"}})"));
    AskIntent count;
    count.operation = AskIntent::Operation::count;
    EXPECT_EQ(AskClient::ask(request("how many"), ok, token), AskReply::form(count));
    // What went out is the compact body of the request, exactly.
    ASSERT_EQ(ok.sent.size(), 1u);
    EXPECT_EQ(ok.sent[0], bytes(request("how many").toJson().dump()));
    EXPECT_EQ(nlohmann::json::parse(ok.sent[0])["names"], nlohmann::json::array({"a.pdf", "b.pdf"}));

    FakeTransport noStatus(0);
    EXPECT_EQ(AskClient::ask(request("x"), noStatus, token), AskReply::refused(AskRefusal::badReply));
    // The status decides here: the body is not JSON, yet the reply is unavailable and not
    // badReply.
    FakeTransport down(503, bytes("<html>"));
    EXPECT_EQ(AskClient::ask(request("x"), down, token), AskReply::refused(AskRefusal::unavailable));
    FakeTransport failing([]() -> ServerResponse { throw TransportError("timed out"); });
    EXPECT_EQ(AskClient::ask(request("x"), failing, token), AskReply::refused(AskRefusal::offline));
    // An exception of another type than TransportError ends as offline too.
    FakeTransport strange([]() -> ServerResponse { throw std::runtime_error("anything"); });
    EXPECT_EQ(AskClient::ask(request("x"), strange, token), AskReply::refused(AskRefusal::offline));

    // A typed text that JSON cannot carry is refused before anything is sent.
    FakeTransport unused(200);
    // The byte C3 opens a two-byte UTF-8 sequence and "(" cannot continue it, so the text is not
    // valid UTF-8.
    EXPECT_EQ(AskClient::ask(request("bad \xC3("), unused, token), AskReply::refused(AskRefusal::badRequest));
    EXPECT_TRUE(unused.sent.empty());
}
