#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace varomel::test {

// The throw-away HTTPS server of tests/support/https_server.py, on 127.0.0.1 at a port of the
// system's choosing, with certificates made for the folder it is given. It stops when this object
// is destroyed (or by itself after two minutes).
class LoopbackServer {
public:
    enum class Certificate { good, wrongHost };
    enum class Kind { https, plainListener };

    LoopbackServer(const std::filesystem::path& folder, Kind kind = Kind::https,
                   Certificate certificate = Certificate::good);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // The authority that signed the server's certificates.
    std::filesystem::path caFile() const { return folder_ / "ca.pem"; }

    // What reached the server, one object per request, in order.
    std::vector<nlohmann::json> requests() const;
    // How many connections were accepted (for TLS: completed handshakes).
    int connections() const;
    // How many bytes of the 1 MiB answer went out before the client stopped reading; -1 until done.
    long bigAnswerWritten() const;

private:
    std::filesystem::path folder_;
    int port_ = 0;
    int pid_ = -1;
    int input_ = -1;
};

}  // namespace varomel::test
