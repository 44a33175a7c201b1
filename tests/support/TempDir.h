#pragma once

#include <filesystem>
#include <string>

namespace varomel::test {

// A fresh folder per test, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    // In `base` rather than the test environment's temporary folder (which may be closed to the
    // other accounts a test runs as).
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a file with the given bytes, creating folders on the way.
    std::filesystem::path write(const std::string& relative, const std::string& bytes = {}) const;
    std::filesystem::path mkdir(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

}  // namespace varomel::test
