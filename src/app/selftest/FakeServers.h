#pragma once

#include "core/server/ServerTransport.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Transports that stand in for the Ask and feedback servers while the application drives itself
// (the self-test, the showcase): each answers at once from memory, so nothing leaves the machine.
// The application calls `send` on a worker thread while the checks read what was sent on the UI
// thread, hence the locks.
namespace varomel::app::SelfTest {

// No server at all: every request fails at once as a request without a connection does. In place
// from the start of a run (see StandIns), so nothing reaches the network before, between or after
// the checks.
class OfflineTransport : public ServerTransport {
public:
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override;
};

// A fixed answer: `status` and the bytes of `json`, whatever was asked.
class FakeAskServer : public ServerTransport {
public:
    FakeAskServer(int status, std::string json) : status_(status), json_(std::move(json)) {}
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override;

private:
    int status_;
    std::string json_;
};

// Answers 200 with `json` and keeps the last request body as a JSON object; a body that is not an
// object (no JSON, an array, a bare value) leaves an empty object.
class RecordingAskServer : public ServerTransport {
public:
    explicit RecordingAskServer(std::string json) : json_(std::move(json)) {}
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override;
    nlohmann::json sent() const;

private:
    std::string json_;
    mutable std::mutex mutex_;
    nlohmann::json sent_ = nlohmann::json::object();
};

// Answers `status` with "{}" and keeps the raw body of the last request; none until the first.
class RecordingServer : public ServerTransport {
public:
    explicit RecordingServer(int status) : status_(status) {}
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override;
    std::optional<std::vector<std::uint8_t>> sent() const;

private:
    int status_;
    mutable std::mutex mutex_;
    std::optional<std::vector<std::uint8_t>> sent_;
};

// Ask server replies written around a fragment of intent members (`"operation":"trash"`). Each
// form opens the reply and its intent with fixed members and ends with "}}"; nothing is escaped
// or checked, so a fragment must not repeat a member its form already sets.
namespace AskReplyForm {
// Empty patterns, destination "none", the other optional members null; the fragment gives the
// operation, source, scope, clarify and the rest.
std::string more(const std::string& fragment);
// Patterns ["*"] on the active pane's items; adds "clarify":null unless the fragment has the text
// "clarify" (quote marks included) anywhere.
std::string scope(const std::string& fragment);
// As `more`, with clarify and limit null as well.
std::string info(const std::string& fragment);
}  // namespace AskReplyForm

}  // namespace varomel::app::SelfTest
