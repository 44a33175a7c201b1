#pragma once

#include "core/server/ServerTransport.h"

#include <functional>
#include <vector>

namespace varomel::test {

// Answers every send from a function and keeps the bodies it was given.
class FakeTransport : public ServerTransport {
public:
    explicit FakeTransport(std::function<ServerResponse()> answer) : answer_(std::move(answer)) {}
    FakeTransport(int status, std::vector<std::uint8_t> body = {})
        : answer_([status, body] { return ServerResponse{status, body}; }) {}

    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken&) override {
        sent.push_back(body);
        return answer_();
    }

    std::vector<std::vector<std::uint8_t>> sent;

private:
    std::function<ServerResponse()> answer_;
};

}  // namespace varomel::test
