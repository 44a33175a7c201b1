#pragma once

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <pthread.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varomel::test {

// What a child process started by inChild() may not do.
struct ChildLimits {
    // Run as an ordinary user: a child of the superuser becomes "nobody" (65534, no groups), so
    // that permissions and limits bind it; anyone else stays who they are.
    bool ordinaryUser = false;
    // Start neither threads nor processes (a limit that binds only ordinary users, so this implies
    // `ordinaryUser`).
    bool noNewThreads = false;
};

// Runs `body` in a forked child whose working folder is `folder` (entered before any privileges
// are dropped; as "nobody" it must be open to others) and returns the body's exit code, or 128 +
// the signal that ended it; 124 when an exception left the body. Nothing when the limits
// cannot be set up here, which the caller reports as a skip. The body runs no test assertions:
// the parent checks what it returns and what it left on disk.
inline std::optional<int> inChild(const std::filesystem::path& folder, ChildLimits limits,
                                  const std::function<int()>& body) {
    constexpr int kCannot = 125, kException = 124;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(kCannot);
        if ((limits.ordinaryUser || limits.noNewThreads) && ::geteuid() == 0) {
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(kCannot);
        }
        if (limits.noNewThreads) {
            const struct rlimit none = {0, 0};
            if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(kCannot);
            // Only a limit that really refuses a thread makes the test mean something.
            pthread_t thread;
            if (::pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
                ::pthread_join(thread, nullptr);
                ::_exit(kCannot);
            }
        }
        int code = kException;
        try {
            code = body();
        } catch (...) {
            // Caught here, or the child would go on running the rest of the test program.
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (WEXITSTATUS(status) == kCannot) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace varomel::test
