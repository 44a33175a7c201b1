/*
 * Runs a Python HTTPS server as a child process and talks to it through two pipes. The child's
 * first line of output is its port, and the constructor blocks until that line or the end of the
 * output arrives. Closing the child's input is the signal to stop, after which the destructor
 * waits for the process to end. What the server recorded is read afresh on each call from files in
 * the folder, whose names carry the port.
 */
#include "LoopbackServer.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace varomel::test {

LoopbackServer::LoopbackServer(const std::filesystem::path& folder, Kind kind, Certificate certificate)
    : folder_(folder) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    const std::string script = (test::sourceRoot() / "tests/support/https_server.py").string();
    std::vector<std::string> args{"python3", script, folder.string()};
    if (kind == Kind::plainListener) args.push_back("--plain");
    if (certificate == Certificate::wrongHost) args.insert(args.end(), {"--cert", "wrong-host"});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must be complete before this loop and
    // must outlive the spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // If the child kept its own copy of in[1], its input would never reach an end when the parent
    // closes the pipe.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While the parent held this end too, the read loop below would not see the end of the output
    // if the child died without printing a port.
    close(out[1]);
    input_ = in[1];
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("python3 could not be started");
    }
    pid_ = pid;

    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // An empty line becomes port 0, which the next check rejects.
    port_ = line.empty() ? 0 : std::stoi(line);
    if (port_ <= 0) throw std::runtime_error("the test server did not start");
}

LoopbackServer::~LoopbackServer() {
    if (input_ >= 0) close(input_);  // the server stops when its input closes
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::string LoopbackServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<nlohmann::json> LoopbackServer::requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(folder_ / ("requests-" + std::to_string(port_) + ".jsonl"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

int LoopbackServer::connections() const {
    std::ifstream in(folder_ / ("connections-" + std::to_string(port_) + ".log"));
    int count = 0;
    for (std::string line; std::getline(in, line);) count += !line.empty();
    return count;
}

long LoopbackServer::bigAnswerWritten() const {
    std::ifstream in(folder_ / ("requests-" + std::to_string(port_) + ".jsonl.big"));
    // With a file that is missing or still empty, the extraction fails before it touches the
    // value, so -1 remains.
    long written = -1;
    in >> written;
    return written;
}

}  // namespace varomel::test
