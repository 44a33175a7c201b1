#pragma once

#include "support/ScratchMount.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::test {

// The standard output of a shell command.
inline std::string shellOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.native() + "'"; }

// A chain of `depth` folders named "d", each also holding a folder "e" with a one-byte file. It
// is built in memory (/dev/shm) where there is one: thousands of folder creations and removals
// on a busy disk take seconds. Built and removed through descriptors only, since the path soon
// passes PATH_MAX, where the standard library's removal gives up.
class DeepTree {
public:
    DeepTree(const std::filesystem::path& fallback, int depth) : depth_(depth) {
        char shm[] = "/dev/shm/varomel-deep-XXXXXX";
        root_ = ::mkdtemp(shm) ? std::filesystem::path(shm) : fallback;
        std::filesystem::create_directories(root_);
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < depth && fd >= 0; ++level) {
            ::mkdirat(fd, "d", 0755);
            ::mkdirat(fd, "e", 0755);
            int e = ::openat(fd, "e", O_RDONLY | O_DIRECTORY);
            int file = ::openat(e, "f", O_WRONLY | O_CREAT, 0644);
            if (file >= 0) {
                (void)!::write(file, "x", 1);
                ::close(file);
            }
            ::close(e);
            int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        if (fd >= 0) ::close(fd);
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // From the bottom up.
    ~DeepTree() {
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < depth_ && fd >= 0; ++level) {
            int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        for (int level = depth_; level > 0 && fd >= 0; --level) {
            int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = parent;
            if (fd < 0) break;
            ::unlinkat(fd, "d", AT_REMOVEDIR);
            int e = ::openat(fd, "e", O_RDONLY | O_DIRECTORY);
            if (e >= 0) {
                ::unlinkat(e, "f", 0);
                ::close(e);
            }
            ::unlinkat(fd, "e", AT_REMOVEDIR);
        }
        if (fd >= 0) ::close(fd);
        ::rmdir(root_.c_str());
    }

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    int depth_;
};

}  // namespace varomel::test
