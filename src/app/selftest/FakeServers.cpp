/*
 * Answers requests from memory: one transport fails, one replies with a fixed text, and two also
 * keep the last body for the checks to read. The kept body is touched only under its mutex, while
 * the answer, set at construction, needs no lock. The reply forms build JSON text that can serve
 * as such an answer.
 */
#include "app/selftest/FakeServers.h"


#include <memory>

namespace varomel::app::SelfTest {

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

ServerResponse OfflineTransport::send(const std::vector<std::uint8_t>&, const CancellationToken&) {
    throw TransportError("offline: no server in this run");
}

ServerResponse FakeAskServer::send(const std::vector<std::uint8_t>&, const CancellationToken&) {
    return {status_, bytes(json_)};
}

ServerResponse RecordingAskServer::send(const std::vector<std::uint8_t>& body, const CancellationToken&) {
    // The last argument turns parse exceptions off: bad JSON gives a discarded value, which is no
    // object and so becomes {} below.
    nlohmann::json parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!parsed.is_object()) parsed = nlohmann::json::object();
    {
        std::lock_guard lock(mutex_);
        // Parsing is done before the lock is taken, so a reader waits only for this move.
        sent_ = std::move(parsed);
    }
    return {200, bytes(json_)};
}

nlohmann::json RecordingAskServer::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

ServerResponse RecordingServer::send(const std::vector<std::uint8_t>& body, const CancellationToken&) {
    {
        std::lock_guard lock(mutex_);
        sent_ = body;
    }
    return {status_, bytes("{}")};
}

std::optional<std::vector<std::uint8_t>> RecordingServer::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

namespace AskReplyForm {

std::string more(const std::string& fragment) {
    return R"({"intent":{"patterns":[],"destination":"none","folderName":null,"inOtherPane":false,"newName":null,)"
           R"("sortBy":null,"turnOn":null,"textToReplace":null,"replacement":null,"reason":null,)" +
           fragment + "}}";
}

std::string scope(const std::string& fragment) {
    std::string reply =
        R"({"intent":{"patterns":["*"],"folderName":null,"inOtherPane":false,"newName":null,"sortBy":null,)"
        R"("turnOn":null,"textToReplace":null,"replacement":null,"reason":null,"source":"active",)" +
        fragment;
    // A fragment "operation":"trash" ends as "operation":"trash","clarify":null}}; the added
    // member brings its own comma, so the fragment must not end with one.
    if (fragment.find("\"clarify\"") == std::string::npos) reply += R"(,"clarify":null)";
    return reply + "}}";
}

std::string info(const std::string& fragment) {
    return R"({"intent":{"patterns":[],"destination":"none","folderName":null,"inOtherPane":false,"newName":null,)"
           R"("sortBy":null,"turnOn":null,"textToReplace":null,"replacement":null,"reason":null,"clarify":null,)"
           R"("limit":null,)" +
           fragment + "}}";
}

}  // namespace AskReplyForm

}  // namespace varomel::app::SelfTest
