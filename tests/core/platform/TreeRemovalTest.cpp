#include "core/platform/TreeRemoval.h"

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;

namespace {

// Makes `depth` folders "e", each in the one before, below the open folder `fd`; returns the
// deepest, open.
int chainBelow(int fd, int depth) {
    fd = ::dup(fd);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        ::mkdirat(fd, "e", 0700);
        const int next = ::openat(fd, "e", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    return fd;
}

}  // namespace

// As an ordinary user, whom permissions bind, with few descriptors: a tree deeper than any path
// can name, wide folders, folders that keep their owner out or from writing, goes whole; a link in
// it goes, never followed, and what it points at stays.
TEST(TreeRemoval, RemovesAnyDepthAndWidthAndReachesNothingThroughALink) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const auto code = inChild(dir.path(), {.ordinaryUser = true}, [] {
        const struct rlimit few = {64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 10;
        if (::mkdir("outside", 0700) != 0 || ::mkdir("tree", 0700) != 0) return 11;
        ::close(::open("outside/keep.txt", O_WRONLY | O_CREAT, 0600));
        const int top = ::open("tree", O_RDONLY | O_DIRECTORY);
        const int deepest = chainBelow(top, 3000);
        if (deepest < 0) return 12;
        ::close(::openat(deepest, "bottom.txt", O_WRONLY | O_CREAT, 0600));
        ::symlinkat("../../../outside", deepest, "out");
        ::close(deepest);
        for (int i = 0; i < 200; ++i) {
            const std::string name = "wide-" + std::to_string(i);
            ::mkdirat(top, name.c_str(), 0700);
            ::close(::openat(top, (name + "/f").c_str(), O_WRONLY | O_CREAT, 0600));
        }
        ::mkdirat(top, "shut", 0700);
        ::close(::openat(top, "shut/f", O_WRONLY | O_CREAT, 0600));
        ::fchmodat(top, "shut", 0, 0);
        ::mkdirat(top, "read-only", 0700);
        ::mkdirat(top, "read-only/inner", 0700);
        ::fchmodat(top, "read-only/inner", 0500, 0);
        ::fchmodat(top, "read-only", 0500, 0);
        ::close(top);
        return removeFolderAt(*FileSystem::system(), AT_FDCWD, "tree");
    });
    if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(contents(dir / "outside/keep.txt"), "");
    EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
}
