#include "core/platform/UnseenFile.h"

#include "core/platform/FileCopier.h"
#include "core/platform/Leftovers.h"
#include "core/platform/UniqueFd.h"

#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;

// Where the volume cannot make a file without a name, a hidden one stands in: either way the
// name shows up only with the whole file, never replaces anything, and nothing else stays.
TEST(UnseenFile, TakesItsNameOnlyWhenPublishedAndNeverReplaces) {
    for (const bool withoutUnnamedFiles : {false, true}) {
        SCOPED_TRACE(withoutUnnamedFiles ? "hidden name" : "no name");
        TempDir dir;
        auto faulty = FaultyFileSystem::make();
        if (withoutUnnamedFiles) faulty->failCall(FileSystem::Call::open, 1, EOPNOTSUPP);
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        {
            UnseenFile file(*faulty, folder, "new.txt", O_WRONLY, 0640);
            ASSERT_GE(file.fd(), 0) << file.error();
            ASSERT_EQ(::write(file.fd(), "whole", 5), 5);
            for (const auto& name : namesIn(dir.path())) EXPECT_EQ(name.rfind(UnseenFile::temporaryPrefix, 0), 0u) << name;
            EXPECT_EQ(namesIn(dir.path()).size(), withoutUnnamedFiles ? 1u : 0u);
            EXPECT_EQ(file.publish(), 0);
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"new.txt"});
        EXPECT_EQ(contents(dir / "new.txt"), "whole");
        struct stat st;
        ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());

        if (withoutUnnamedFiles) faulty->failCall(FileSystem::Call::open, 1, EOPNOTSUPP);
        {
            UnseenFile taken(*faulty, folder, "new.txt", O_WRONLY, 0644);
            ASSERT_EQ(::write(taken.fd(), "other", 5), 5);
            EXPECT_EQ(taken.publish(), EEXIST);
        }
        if (withoutUnnamedFiles) faulty->failCall(FileSystem::Call::open, 1, EOPNOTSUPP);
        {
            UnseenFile dropped(*faulty, folder, "dropped.txt", O_WRONLY, 0644);
            ASSERT_GE(dropped.fd(), 0);
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"new.txt"});
        EXPECT_EQ(contents(dir / "new.txt"), "whole");

        // A copy goes the same way (its first open is the source's).
        if (withoutUnnamedFiles) faulty->failCall(FileSystem::Call::open, 2, EOPNOTSUPP);
        auto copied = FileCopier::copyFile(dir / "new.txt", dir / "copy.txt", [] { return false; }, [](std::int64_t) {}, *faulty);
        EXPECT_TRUE(std::holds_alternative<FileCopier::Copied>(copied));
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"copy.txt", "new.txt"}));
        EXPECT_EQ(contents(dir / "copy.txt"), "whole");
        ::close(folder);
    }
}

// Where the driver spoils folders in which files are renamed, the file is written under its own
// name, recorded as unfinished until it is whole: nothing is renamed, nothing is replaced, and
// what a killed writer leaves is taken away by the next sweep only while it is that very file.
TEST(UnseenFile, WhereRenamingSpoilsFoldersTheFileIsWrittenUnderItsName) {
    TempDir dir;
    EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
    const fs::path folder = dir.mkdir("stick");
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folderFd);
    auto fat = std::make_shared<VolumeLikeFileSystem>(VolumeBehaviour::fatThroughFuse());
    {
        UnseenFile file(*fat, folderFd.get(), "IMG_0001.jpg", O_WRONLY, 0644);
        ASSERT_GE(file.fd(), 0) << file.error();
        ASSERT_EQ(::write(file.fd(), "photo", 5), 5);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"IMG_0001.jpg"});
        EXPECT_TRUE(Leftovers::isRecorded(folderFd.get(), "IMG_0001.jpg", Leftovers::Role::unfinished));
        EXPECT_EQ(file.publish(), 0);
    }
    EXPECT_EQ(contents(folder / "IMG_0001.jpg"), "photo");
    EXPECT_FALSE(Leftovers::isRecorded(folderFd.get(), "IMG_0001.jpg", Leftovers::Role::unfinished));
    {
        UnseenFile taken(*fat, folderFd.get(), "IMG_0001.jpg", O_WRONLY, 0644);
        EXPECT_EQ(taken.fd(), -1);
        EXPECT_EQ(taken.error(), EEXIST);
        UnseenFile dropped(*fat, folderFd.get(), "IMG_0002.jpg", O_WRONLY, 0644);
        ASSERT_GE(dropped.fd(), 0);
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"IMG_0001.jpg"});
    EXPECT_EQ(contents(folder / "IMG_0001.jpg"), "photo");
    EXPECT_EQ(fat->calls(FileSystem::Call::rename), 0);

    // Two writers killed half way; the user then puts a file of their own at the second's name.
    for (const char* name : {"IMG_0003.jpg", "IMG_0004.jpg"}) {
        const auto status = inChild(dir.path(), {}, [&] {
            UnseenFile file(*fat, folderFd.get(), name, O_WRONLY, 0644);
            if (file.fd() < 0 || ::write(file.fd(), "half", 4) != 4) return 1;
            ::_exit(0);
        });
        ASSERT_TRUE(status);
        ASSERT_EQ(*status, 0);
    }
    dir.write("stick/mine.jpg", "the user's own");
    fs::rename(folder / "mine.jpg", folder / "IMG_0004.jpg");
    Leftovers::sweep(*fat, folderFd.get());
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0004.jpg"}));
    EXPECT_EQ(contents(folder / "IMG_0004.jpg"), "the user's own");
}
