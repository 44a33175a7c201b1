#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <pthread.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varomel::test {

// A local account other than the superuser, with no groups beyond its own.
struct Account {
    uid_t user = 65534;
    gid_t group = 65534;
};

// Two accounts of one group, as on a machine where users share a group's folders: the test's user
// ("nobody") and another account that races it.
inline constexpr Account kUser{65534, 65534}, kOtherUser{65533, 65534};

// Where a test makes the folder that other accounts work in: every account may pass through it,
// unlike the test environment's own temporary folder.
inline const std::filesystem::path kOpenToAllAccounts = "/tmp";

// Becomes `account` for good; false where this process may not (it is not the superuser).
inline bool becomeAccount(Account account) {
    return ::geteuid() == 0 && ::setgroups(0, nullptr) == 0 &&
           ::setresgid(account.group, account.group, account.group) == 0 &&
           ::setresuid(account.user, account.user, account.user) == 0;
}

// Gives `path` (a link itself, not what it leads to) to `account`, with `mode` unless it is a
// link; false when refused.
inline bool giveTo(const std::filesystem::path& path, Account account, mode_t mode) {
    struct stat st;
    return ::lchown(path.c_str(), account.user, account.group) == 0 && ::lstat(path.c_str(), &st) == 0 &&
           (S_ISLNK(st.st_mode) || ::chmod(path.c_str(), mode) == 0);
}

// What a child process started by inChild() may not do.
struct ChildLimits {
    // Run as an ordinary user: a child of the superuser becomes "nobody" (65534, no groups), so
    // that permissions and limits bind it; anyone else stays who they are.
    bool ordinaryUser = false;
    // Start neither threads nor processes (a limit that binds only ordinary users, so this implies
    // `ordinaryUser`).
    bool noNewThreads = false;
    // Run as this account instead (the superuser only; elsewhere the limits cannot be set up).
    std::optional<Account> account{};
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
        if (limits.account) {
            if (!becomeAccount(*limits.account)) ::_exit(kCannot);
        } else if ((limits.ordinaryUser || limits.noNewThreads) && ::geteuid() == 0) {
            if (!becomeAccount(Account{})) ::_exit(kCannot);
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

// Another account that keeps changing a shared folder while the test's own account works in it:
// `step` runs over and over in a forked child, as `account`, in `folder`, until the Racer goes
// away (or `stop()`). The step runs no test assertions and must not throw.
class Racer {
public:
    Racer(const std::filesystem::path& folder, Account account, std::function<void()> step) {
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ != 0) return;
        if (::chdir(folder.c_str()) != 0 || !becomeAccount(account)) ::_exit(125);
        for (;;) step();
    }
    ~Racer() { stop(); }
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;

    bool started() const { return pid_ > 0; }
    // Ends the child wherever its step is, and waits for it.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Between two tries of work that found a folder swapped: on a busy machine the other account's
// process may be held off the processor, the folder swapped, for longer than many quick tries take.
inline bool triedAgainLater(int round) {
    if (round >= 200) return false;
    if (round > 0) ::usleep(2000);
    return true;
}

// Whatever a Racer that swaps the folder `name` of `folder` with the link `swap` had swapped in
// when it stopped is swapped back; false when that fails.
inline bool swapBack(const std::filesystem::path& folder, const char* name, const char* swap) {
    struct stat st;
    if (::lstat((folder / name).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    return ::renameat2(AT_FDCWD, (folder / name).c_str(), AT_FDCWD, (folder / swap).c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace varomel::test
