#pragma once

#include "core/server/ServerTransport.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace varomel {

// Posts over HTTPS, and only HTTPS, with the server's certificate and host name checked against
// the system's trusted certificates. Each send is a connection of its own: no cookies, no stored
// credentials, nothing kept from one request to the next. Redirects are not followed (a 3xx is
// returned as it is), and an answer is read only up to a cap.
class HTTPServerTransport : public ServerTransport {
public:
    struct Limits {
        std::chrono::milliseconds total;               // the whole request
        std::chrono::milliseconds stalled{0};          // without a byte moving; 0: no such limit
        std::chrono::milliseconds connect{10'000};     // to reach the server and agree on TLS
        std::size_t maxReplyBytes = 64 * 1024;         // a longer answer is unreadable: status 0
    };

    // `caFile` replaces the system's trusted certificates; only tests use it, with a certificate
    // authority of their own.
    HTTPServerTransport(std::string url, Limits limits, std::optional<std::filesystem::path> caFile = std::nullopt);

    // Ask: 20 s in all, answers up to 64 KiB.
    static HTTPServerTransport ask();
    // Feedback: a large report on a slow line still goes (60 s without progress, 5 minutes in all);
    // answers up to 16 KiB.
    static HTTPServerTransport feedback();

    // The endpoints on the server fixed at build time; empty when the build names no server, and
    // then every send fails as if offline.
    static std::string askURL();
    static std::string feedbackURL();

    // Prepares the HTTP library once for the whole process; call it at start-up, before threads.
    // Sending calls it too.
    static void initialize();

    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override;
    bool hasServer() const override { return !url_.empty(); }

    const std::string& url() const { return url_; }
    const Limits& limits() const { return limits_; }

private:
    std::string url_;
    Limits limits_;
    std::optional<std::filesystem::path> caFile_;
};

}  // namespace varomel
