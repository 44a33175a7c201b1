/*
 * Runs the real HTTP transport against servers on this machine and checks what goes out and what
 * comes back. The tests send bodies directly or through AskClient and FeedbackClient, then look at
 * the requests and connections the server recorded. This covers exact bodies, redirects, oversized
 * answers, timeouts, certificates, plain HTTP and cancelling. One server and its folder are shared
 * by the whole suite, so tests that count its requests note the number beforehand and compare with
 * that.
 */
#include "core/server/HTTPServerTransport.h"

#include "core/ask/AskClient.h"
#include "core/model/Base64.h"
#include "core/model/CancellationToken.h"
#include "core/server/FeedbackClient.h"

#include "LoopbackServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace varomel;
using namespace std::chrono_literals;
using test::LoopbackServer;

namespace {

class HTTPServerTransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only the loopback server may be reached, never through a proxy.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                                 "no_proxy", "NO_PROXY"})
            unsetenv(name);
        HTTPServerTransport::initialize();
        folder = new test::TempDir;
        server = new LoopbackServer(folder->path());
    }
    // The server goes first because it was started on the folder's path.
    static void TearDownTestSuite() {
        delete server;
        delete folder;
    }

    // Builds a new transport for each call and makes it accept the test server's authority. The
    // limit of 20 seconds keeps a stuck request from hanging the suite.
    static HTTPServerTransport transport(const std::string& url, HTTPServerTransport::Limits limits = {.total = 20s}) {
        return HTTPServerTransport(url, limits, server->caFile());
    }

    static std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

    static inline test::TempDir* folder = nullptr;
    static inline LoopbackServer* server = nullptr;
};

AskRequest sampleRequest() {
    return AskRequest(*Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"), "copy the pdfs", "0.1.0", "en",
                      "/home/user", "/media/Backup", {"a.pdf"}, true, {}, {}, std::nullopt, std::filesystem::path("/home/user"));
}

}  // namespace

TEST_F(HTTPServerTransportTest, PostsTheExactBodyAndNothingElse) {
    const auto before = server->requests().size();
    CancellationToken token;
    auto body = bytes(R"({"request":"caf\u00e9 \u2014 ok","names":["a"]})");
    body.push_back(0);  // bytes pass unchanged, a NUL too
    auto response = transport(server->url("/ok")).send(body, token);
    EXPECT_EQ(response.status, 200);

    // A second request on a fresh transport carries no cookie from the first answer.
    transport(server->url("/ok")).send(body, token);
    // An empty body is sent as one, never read from elsewhere.
    EXPECT_EQ(transport(server->url("/ok")).send({}, token).status, 200);
    // The last of the three requests is the empty one. It is checked and removed first, so the
    // loop from `before` sees just the two that carried the full body.
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 3);
    EXPECT_EQ(requests.back()["body"], "");
    requests.pop_back();
    for (std::size_t i = before; i < requests.size(); ++i) {
        const auto& request = requests[i];
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["path"], "/ok");
        EXPECT_EQ(request["contentType"], "application/json");
        EXPECT_TRUE(request["cookie"].is_null());
        // An Expect header would ask the server for leave before the body is sent; none may go
        // out.
        EXPECT_TRUE(request["expect"].is_null());
        EXPECT_EQ(Base64::decode(request["body"].get<std::string>()), std::string(body.begin(), body.end()));
    }
}

TEST_F(HTTPServerTransportTest, EveryAnswerBecomesOneAskReply) {
    AskIntent copy;
    copy.operation = AskIntent::Operation::copy;
    copy.patterns = {"*.pdf"};
    copy.destination = AskIntent::Destination::otherPane;
    // The target of the redirect. It has to stay without requests or connections, which proves
    // that the 302 was not followed.
    LoopbackServer second(folder->path());

    struct Case {
        std::string path;
        AskReply ask;
        FeedbackResult feedback;
    } cases[] = {
        {"/ok", AskReply::form(copy), FeedbackResult::sent},
        {"/status/500", AskReply::refused(AskRefusal::unavailable), FeedbackResult::unavailable},
        {"/status/429", AskReply::refused(AskRefusal::dailyLimit), FeedbackResult::limit},
        {"/status/400", AskReply::refused(AskRefusal::badRequest), FeedbackResult::rejected},
        // Not followed: the 302 itself is the answer.
        {"/redirect/" + std::to_string(second.port()), AskReply::refused(AskRefusal::badReply),
         FeedbackResult::unavailable},
        // Past the cap the answer is not read on: unreadable.
        {"/big", AskReply::refused(AskRefusal::badReply), FeedbackResult::unavailable},
    };
    CancellationToken token;
    FeedbackReport report(Uuid::random(), FeedbackReport::Kind::bug, "t", "d", "", "1", "Linux", "en", {});
    for (const auto& c : cases) {
        // Both clients run against every path, since they read the same answer differently: a 302
        // is a bad reply to AskClient but merely unavailable to FeedbackClient. Both caps, 64 KiB
        // here and 16 KiB below, are far under the megabyte that /big offers.
        auto t = transport(server->url(c.path), {.total = 20s, .maxReplyBytes = 64 * 1024});
        EXPECT_EQ(AskClient::ask(sampleRequest(), t, token), c.ask) << c.path;
        auto f = transport(server->url(c.path), {.total = 20s, .maxReplyBytes = 16 * 1024});
        EXPECT_EQ(FeedbackClient::send(report, f, token), c.feedback) << c.path;
    }
    EXPECT_TRUE(second.requests().empty());
    EXPECT_EQ(second.connections(), 0);
    // The server could not hand over its whole megabyte: the client stopped reading. The server
    // records it once its writes fail, which a machine busy with other work can delay by seconds;
    // the wait only guards against a server that never does.
    for (int i = 0; i < 600 && server->bigAnswerWritten() < 0; ++i) std::this_thread::sleep_for(50ms);
    // The count is negative until the server has recorded it. Without this check, a server that
    // never did so after 600 waits of 50 ms, about 30 seconds, would pass the next line with its
    // negative value.
    EXPECT_GE(server->bigAnswerWritten(), 0);
    EXPECT_LT(server->bigAnswerWritten(), 1 << 20);
}

TEST_F(HTTPServerTransportTest, NoAnswerIsOffline) {
    CancellationToken token;
    auto start = std::chrono::steady_clock::now();
    auto silent = transport(server->url("/silent"), {.total = 1500ms});
    EXPECT_EQ(AskClient::ask(sampleRequest(), silent, token), AskReply::refused(AskRefusal::offline));
    // Ten times the limit of 1.5 seconds: enough slack for a busy machine, yet it still catches a
    // wait that ignores the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);

    // A port where nothing listens.
    auto closedPort = [] {
        // The server lives only inside the lambda. Its port is read while it runs and is closed
        // again on return, which leaves a number that was free a moment ago.
        LoopbackServer gone(folder->path(), LoopbackServer::Kind::plainListener);
        return gone.port();
    }();
    auto nobody = transport("https://127.0.0.1:" + std::to_string(closedPort) + "/ok");
    EXPECT_THROW(nobody.send(bytes("{}"), token), TransportError);
}

TEST_F(HTTPServerTransportTest, CertificatesAndSchemesAreChecked) {
    CancellationToken token;
    const auto before = server->requests().size();
    // The system's authorities know nothing of the test authority.
    HTTPServerTransport untrusted(server->url("/ok"), {.total = 10s});
    // The handshake fails before any request is written, so the client reports offline and the
    // server's count stays the same.
    EXPECT_EQ(AskClient::ask(sampleRequest(), untrusted, token), AskReply::refused(AskRefusal::offline));
    EXPECT_EQ(server->requests().size(), before);

    LoopbackServer elsewhere(folder->path(), LoopbackServer::Kind::https, LoopbackServer::Certificate::wrongHost);
    EXPECT_THROW(transport(elsewhere.url("/ok")).send(bytes("{}"), token), TransportError);
    EXPECT_TRUE(elsewhere.requests().empty());

    LoopbackServer plain(folder->path(), LoopbackServer::Kind::plainListener);
    // The plain scheme is refused before connecting: the listener is running, yet it sees no
    // connection at all.
    auto http = transport("http://127.0.0.1:" + std::to_string(plain.port()) + "/ok");
    EXPECT_EQ(AskClient::ask(sampleRequest(), http, token), AskReply::refused(AskRefusal::offline));
    EXPECT_EQ(plain.connections(), 0);

    // A build without a server sends nothing anywhere, and says so rather than blame the line.
    HTTPServerTransport none("", {.total = 1s});
    // A direct send throws the same TransportError as a broken line does, but both clients must
    // report noServer here instead of offline.
    EXPECT_THROW(none.send(bytes("{}"), token), TransportError);
    EXPECT_EQ(AskClient::ask(sampleRequest(), none, token), AskReply::refused(AskRefusal::noServer));
    EXPECT_EQ(FeedbackClient::send(FeedbackReport(Uuid::random(), FeedbackReport::Kind::bug, "t", "d", "", "1", "Linux",
                                                  "en", {}),
                                   none, token),
              FeedbackResult::noServer);
    EXPECT_TRUE(HTTPServerTransport(server->url("/ok"), {.total = 1s}).hasServer());
}

TEST_F(HTTPServerTransportTest, CancellingStopsTheWait) {
    CancellationToken token;
    auto silent = transport(server->url("/silent"), {.total = 60s});
    // Cancels from another thread while ask is blocked. The limit of 60 seconds lies far beyond
    // the 10 allowed below, so a quick return can only come from the token and not from the
    // timeout.
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        token.cancel();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AskClient::ask(sampleRequest(), silent, token), AskReply::refused(AskRefusal::offline));
    // The thread holds the token by reference and has to end before the token does; destroying a
    // std::thread that was not joined would also end the program.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // Already cancelled: nothing is sent at all.
    const auto before = server->requests().size();
    // The token stays cancelled from above, so send throws although this server would have
    // answered.
    EXPECT_THROW(transport(server->url("/ok")).send(bytes("{}"), token), TransportError);
    EXPECT_EQ(server->requests().size(), before);
}
