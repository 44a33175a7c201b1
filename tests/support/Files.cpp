/*
 * Helpers that prepare and inspect files and environment variables for tests. An EnvironmentGuard
 * saves a variable's old state on construction and puts it back on destruction; the environment
 * belongs to the whole process, so guards for one variable must end in the reverse order of their
 * creation. contents and namesIn give an empty result for what they cannot open, so a test cannot
 * tell that from an empty file or folder.
 */
#include "support/Files.h"

#include "core/platform/Leftovers.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::test {

EnvironmentGuard::EnvironmentGuard(std::string name, const std::filesystem::path& value) : name_(std::move(name)) {
    // Copied before setenv, which may invalidate the pointer. An unset variable leaves saved_
    // empty, so the destructor unsets it again.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
}

EnvironmentGuard::EnvironmentGuard(std::string name, std::nullopt_t) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    ::unsetenv(name_.c_str());
}

EnvironmentGuard::~EnvironmentGuard() {
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (auto* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void setModified(const std::filesystem::path& p, long seconds, long nanoseconds) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool writeSparseFile(const std::filesystem::path& p, std::int64_t size, std::int64_t step) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    // With size 10 and step 4 this writes at 0, 4 and 8, and ftruncate then cuts the end from 12
    // back to 10. A step of 0 would never finish.
    for (std::int64_t at = 0; at < size && written; at += step) written = ::pwrite(fd, "data", 4, at) == 4;
    written = written && ::ftruncate(fd, size) == 0;
    return ::close(fd) == 0 && written;
}

std::vector<std::string> halfMadeFiles(const std::filesystem::path& root, const std::map<std::string, std::string>& whole) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::error_code error;
        // is_regular_file follows links, so links are sorted out first.
        if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
        const std::string name = entry.path().filename().native();
        if (Leftovers::isOurs(name)) continue;
        // Looked up by file name alone, so files of one name in different folders need the same
        // contents.
        auto expected = whole.find(name);
        if (expected == whole.end() || contents(entry.path()) != expected->second)
            found.push_back(entry.path().lexically_relative(root).native());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace varomel::test
