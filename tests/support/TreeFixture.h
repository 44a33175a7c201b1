#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varomel::test {

// Runs a command line through the shell and returns its exit status.
int shell(const std::string& command);

// Quotes a path for the shell, whatever bytes it holds.
std::string shellQuoted(const std::filesystem::path& p);

// A folder on another volume than the test's temporary folder, removed at the end, or none when
// this machine has no second volume (the reason is then in skipReason()).
class OtherVolumeDir {
public:
    explicit OtherVolumeDir(const std::filesystem::path& near);
    ~OtherVolumeDir();
    OtherVolumeDir(const OtherVolumeDir&) = delete;
    OtherVolumeDir& operator=(const OtherVolumeDir&) = delete;
    const std::optional<std::filesystem::path>& path() const { return path_; }
    std::string skipReason() const;

private:
    std::optional<std::filesystem::path> path_;
};

// A tmpfs of the given size mounted for one test, or none where this process may not mount.
class SmallVolume {
public:
    SmallVolume(const std::filesystem::path& mountPoint, const std::string& size);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path point_;
    bool mounted_ = false;
};

// Builds the tree that every copy must reproduce exactly: files, an empty file, a sparse file, an
// executable script, links (to a file, dangling, to a folder), a name that is not UTF-8, an
// extended attribute and sub-second times, on files and folders alike, and a folder of 70 small
// files.
void writeFixtureTree(const std::filesystem::path& root);

// Differences between two trees, entry by entry: names, types, link texts, contents, mode,
// owner, size, modification time to the nanosecond and user extended attributes. Empty when the
// trees are equal.
std::vector<std::string> treeDifferences(const std::filesystem::path& expected,
                                         const std::filesystem::path& actual);

// Every item below `root` by its relative path: its type, mode and, for a file, its bytes (read
// relative to its folder, so trees deeper than PATH_MAX can be compared).
std::map<std::string, std::string> treeOf(const std::filesystem::path& root);

// A chain of `depth` folders with 20-byte names, each holding a file whose name is not UTF-8.
void makeDeepTree(const std::filesystem::path& root, int depth);

// Bytes allocated on disk for a file (st_blocks × 512).
long long allocatedBytes(const std::filesystem::path& p);

}  // namespace varomel::test
