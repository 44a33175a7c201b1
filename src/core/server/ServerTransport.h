#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varomel {

class CancellationToken;

// What the server answered: its HTTP status and the raw bytes of its body. Status 0 stands for an
// answer that cannot be read as one (no HTTP status, or a body past the size the caller takes).
struct ServerResponse {
    int status = 0;
    std::vector<std::uint8_t> body;
    bool operator==(const ServerResponse&) const = default;
};

// The request never completed: no connection, a time-out, a certificate that is not trusted, a
// refused scheme, no server configured, or the caller cancelled. Never shown as such.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one seam through which every request to the server goes. Tests, the self-test and the
// showcase put transports of fixed replies in its place, so that nothing reaches the network.
class ServerTransport {
public:
    virtual ~ServerTransport() = default;

    // Posts `body` (JSON) and returns the answer; every status, 4xx and 5xx included, is a normal
    // return. Throws TransportError when there is no answer. Blocks: call it off the UI thread. A
    // cancelled token ends the wait promptly, with TransportError.
    virtual ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) = 0;

    // False where there is nowhere to send to (a build that names no server): every send fails,
    // and no connection or time-out is to blame.
    virtual bool hasServer() const { return true; }
};

}  // namespace varomel
