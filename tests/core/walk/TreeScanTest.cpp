#include "core/walk/TreeScan.h"

#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/WalkFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace varomel;
using varomel::test::FaultyFileSystem;
using varomel::test::TempDir;

namespace {

// Relative path of every item below the root (the root itself left out).
std::set<std::string> relativePaths(const TreeScan& scan) {
    std::set<std::string> out;
    for (std::size_t i = 0; i < scan.size(); ++i)
        if (!scan[i].isRoot()) out.insert(scan.relativePath(i));
    return out;
}

std::size_t indexOf(const TreeScan& scan, const std::string& relative) {
    for (std::size_t i = 0; i < scan.size(); ++i)
        if (scan.relativePath(i) == relative && !(relative.empty() && !scan[i].isRoot())) return i;
    return TreeScan::noParent;
}

// Opens a scanned folder the way an engine that reads a source does: never through a link, and
// only when it is still the folder that was scanned.
FolderChain::Opener sourceOpener(const TreeScan& scan, FileSystem& fs) {
    return [&scan, &fs](int parentFd, std::size_t index) {
        const ScannedItem& item = scan[index];
        int fd = fs.openAt(parentFd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) return -1;
        struct stat st;
        if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0 || st.st_ino != item.status.stx_ino) {
            fs.close(fd);
            errno = ENOENT;
            return -1;
        }
        return fd;
    };
}

}  // namespace

TEST(TreeScan, ListsEveryItemOnceWithItsFolderStatusAndTotals) {
    TempDir dir;
    dir.write("tree/a.txt", "12345");
    dir.write("tree/sub/b.bin", std::string(1000, 'b'));
    dir.write("tree/sub/deeper/c", "c");
    dir.write(std::string("tree/caf\xE9/\xFF\xFE"), "xy");  // names that are not UTF-8
    dir.mkdir("tree/empty");
    ::symlink("sub", (dir / "tree/link").c_str());
    ::mkfifo((dir / "tree/pipe").c_str(), 0644);

    TreeScan scan;
    CancellationToken token;
    std::size_t root = scan.add(dir / "tree", FileSystem::system(), token);
    EXPECT_EQ(root, 0u);
    EXPECT_TRUE(scan[root].isRoot());
    EXPECT_EQ(scan.pathOf(root), dir / "tree");

    std::set<std::string> expected;
    std::istringstream found(test::shellOutput("cd " + test::quoted(dir / "tree") + " && find . -mindepth 1"));
    for (std::string line; std::getline(found, line);) expected.insert(line.substr(2));
    EXPECT_EQ(relativePaths(scan), expected);

    for (std::size_t i = 1; i < scan.size(); ++i) {
        ASSERT_LT(scan[i].parent, i) << "a folder comes before what it holds";
        EXPECT_TRUE(scan[scan[i].parent].isFolder());
        EXPECT_EQ(scan[i].error, 0);
        struct stat st;
        ASSERT_EQ(::lstat(scan.pathOf(i).c_str(), &st), 0) << scan.pathOf(i);
        EXPECT_EQ(st.st_ino, scan[i].status.stx_ino);
        EXPECT_EQ(st.st_mode, scan[i].status.stx_mode);
    }
    EXPECT_TRUE(scan[indexOf(scan, "link")].isLink());  // never followed
    EXPECT_EQ(scan.folders(), 5);                         // tree, sub, deeper, café, empty
    EXPECT_EQ(scan.files(), 6);
    EXPECT_EQ(scan.bytes(), 5 + 1000 + 1 + 2);
    EXPECT_EQ(scan.failures(), 0);

    // A second root adds to the same list and totals; a file root is one item.
    std::size_t file = scan.add(dir / "tree/a.txt", FileSystem::system(), token);
    EXPECT_TRUE(scan[file].isRoot());
    EXPECT_EQ(scan.relativePath(file), "");
    EXPECT_EQ(scan.files(), 7);
    EXPECT_EQ(scan.bytes(), 5 + 1000 + 1 + 2 + 5);
}

TEST(TreeScan, RootsMissingLinkedOrCancelled) {
    TempDir dir;
    dir.write("real/inside", "x");
    ::symlink("real", (dir / "link").c_str());
    CancellationToken token;
    TreeScan scan;
    EXPECT_EQ(scan[scan.add(dir / "missing", FileSystem::system(), token)].error, ENOENT);
    std::size_t link = scan.add(dir / "link", FileSystem::system(), token);
    EXPECT_TRUE(scan[link].isLink());
    EXPECT_EQ(scan.size(), 2u);
    std::size_t followed = scan.add(dir / "link", FileSystem::system(), token, {.followRootLink = true});
    EXPECT_TRUE(scan[followed].isFolder());
    EXPECT_EQ(scan.relativePath(scan.size() - 1), "inside");
    EXPECT_EQ(scan.failures(), 1);

    for (int i = 0; i < 600; ++i) dir.write("many/f" + std::to_string(i));
    token.cancel();
    TreeScan cancelled;
    cancelled.add(dir / "many", FileSystem::system(), token);
    EXPECT_TRUE(cancelled.cancelled());
}

// Faults through the file-system seam: a folder that cannot be opened, a folder whose listing
// fails, an entry whose status cannot be read. Each is listed with its error; nothing else is lost.
TEST(TreeScan, UnreadableFoldersAndEntriesCarryTheirError) {
    TempDir dir;
    dir.write("tree/keep/file", "k");
    dir.write("tree/locked/inside", "l");
    CancellationToken token;

    auto refusing = FaultyFileSystem::make();
    refusing->refuseOpening("locked");
    TreeScan refused;
    refused.add(dir / "tree", refusing, token);
    EXPECT_EQ(relativePaths(refused), (std::set<std::string>{"keep", "keep/file", "locked"}));
    EXPECT_EQ(refused[indexOf(refused, "locked")].error, EACCES);
    EXPECT_TRUE(refused[indexOf(refused, "locked")].isFolder());
    EXPECT_EQ(refused.failures(), 1);

    auto failingListing = FaultyFileSystem::make();
    failingListing->failCall(FileSystem::Call::readFolder, 1, EIO);
    TreeScan unlisted;
    unlisted.add(dir / "tree", failingListing, token);
    EXPECT_EQ(unlisted[0].error, EIO);
    EXPECT_EQ(unlisted.size(), 1u);

    auto failingStatus = FaultyFileSystem::make();
    // Call 1 examines the root, call 2 makes sure of the folder opened, call 3 is its first entry.
    failingStatus->failCall(FileSystem::Call::status, 3, EIO);
    TreeScan unexamined;
    unexamined.add(dir / "tree", failingStatus, token);
    EXPECT_EQ(unexamined.failures(), 1);
    EXPECT_EQ(unexamined.size(), 4u);  // what the unexamined folder holds is not listed
    int withError = 0;
    for (std::size_t i = 0; i < unexamined.size(); ++i)
        if (const ScannedItem& item = unexamined[i]; item.error == EIO) {
            ++withError;
            EXPECT_FALSE(item.examined());
        }
    EXPECT_EQ(withError, 1);
}

namespace {

// The real file system, running a hook once, right before the first status read of `name`.
class BeforeStatus : public FileSystem {
public:
    BeforeStatus(std::string name, std::function<void()> hook) : name_(std::move(name)), hook_(std::move(hook)) {}

protected:
    int faultAt(Call kind, const char* name) override {
        if (kind == Call::status && hook_ && name != nullptr && name_ == name) std::exchange(hook_, nullptr)();
        return 0;
    }

private:
    std::string name_;
    std::function<void()> hook_;
};

}  // namespace

// A folder the scan comes back to through a chain deeper than the folders it keeps open, replaced
// meanwhile: it carries the error, and so do its folders not entered yet, which are unread, not
// empty.
TEST(TreeScan, FoldersOutOfReachAfterAReplacementAreUnreadNotEmpty) {
    TempDir dir;
    const std::vector<std::string> tops{"c1", "c2", "c3"};
    for (const auto& top : tops) {
        std::string chain = "tree/sub/" + top;
        for (int level = 0; level < 70; ++level) chain += "/d";
        dir.write(chain + "/x", "x");
    }
    // At the bottom of the first chain entered: that chain leaves "sub", and "sub" is replaced.
    auto seam = std::make_shared<BeforeStatus>("x", [&] {
        std::filesystem::rename(dir / "tree/sub", dir / "old-sub");
        for (const auto& top : tops) std::filesystem::rename(dir / "old-sub" / top, dir / ("moved-" + top));
        std::filesystem::create_directory(dir / "tree/sub");
    });
    CancellationToken token;
    TreeScan scan;
    scan.add(dir / "tree", seam, token);
    EXPECT_EQ(scan[indexOf(scan, "sub")].error, ENOENT);
    int unread = 0;
    for (const auto& top : tops) {
        const ScannedItem& item = scan[indexOf(scan, "sub/" + top)];
        if (item.error == 0) continue;
        ++unread;
        EXPECT_EQ(item.error, ENOENT);
        EXPECT_EQ(item.endBelow, 0u);
    }
    EXPECT_EQ(unread, 2);
    EXPECT_EQ(scan.failures(), 3);
}

TEST(FolderChain, OpensEveryFolderOfATreeDeeperThanPathMax) {
    TempDir dir;
    constexpr int kDepth = 3000;
    test::DeepTree tree(dir / "deep", kDepth);
    TreeScan scan;
    CancellationToken token;
    scan.add(tree.root(), FileSystem::system(), token);
    ASSERT_EQ(scan.size(), 1u + 3u * kDepth);
    EXPECT_EQ(scan.bytes(), kDepth);
    EXPECT_GT(scan.pathOf(scan.size() - 1).native().size(), std::size_t{PATH_MAX});

    FileSystem& fs = *FileSystem::system();
    FolderChain chain(scan, fs, sourceOpener(scan, fs));
    int files = 0;
    for (std::size_t i = 1; i < scan.size(); ++i) {
        int fd = chain.folder(scan[i].parent);
        ASSERT_GE(fd, 0) << i;
        struct stat st;
        ASSERT_EQ(::fstatat(fd, scan[i].name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(st.st_ino, scan[i].status.stx_ino);
        files += S_ISREG(st.st_mode) ? 1 : 0;
    }
    EXPECT_EQ(files, kDepth);
    // Backwards too, as a removal goes: the folders far up are opened again.
    for (std::size_t i = scan.size() - 1; i > 0; --i) ASSERT_GE(chain.folder(scan[i].parent), 0) << i;
}

TEST(FolderChain, FolderSwappedForALinkIsNotFollowed) {
    TempDir dir;
    dir.write("tree/sub/file", "x");
    dir.write("elsewhere/file", "outside");
    TreeScan scan;
    CancellationToken token;
    scan.add(dir / "tree", FileSystem::system(), token);
    std::filesystem::rename(dir / "tree/sub", dir / "moved");
    ::symlink((dir / "elsewhere").c_str(), (dir / "tree/sub").c_str());

    FileSystem& fs = *FileSystem::system();
    FolderChain chain(scan, fs, sourceOpener(scan, fs));
    errno = 0;
    EXPECT_EQ(chain.folder(indexOf(scan, "sub")), -1);
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
    EXPECT_GE(chain.folder(0), 0);  // the root itself is still the scanned folder

    // A folder replaced by another folder is not the scanned one either.
    std::filesystem::remove(dir / "tree/sub");
    std::filesystem::create_directory(dir / "tree/sub");
    EXPECT_EQ(chain.folder(indexOf(scan, "sub")), -1);
}

TEST(TreeScan, EverythingBelowAFolderIsOneRange) {
    TempDir dir;
    for (const char* p : {"t/a/x/1", "t/a/x/2", "t/a/y", "t/b/z/3", "t/c", "t/a/w/v/4"}) dir.write(p, "x");
    TreeScan scan;
    CancellationToken token;
    scan.add(dir / "t", FileSystem::system(), token);
    for (std::size_t f = 0; f < scan.size(); ++f) {
        std::set<std::size_t> below, range;
        for (std::size_t j = f + 1; j < scan.size(); ++j)
            for (std::size_t p = scan[j].parent; p != TreeScan::noParent; p = scan[p].parent)
                if (p == f) below.insert(j);
        for (std::size_t j = scan[f].firstBelow; j < scan[f].endBelow; ++j) range.insert(j);
        EXPECT_EQ(range, below) << scan.relativePath(f);
    }
}
