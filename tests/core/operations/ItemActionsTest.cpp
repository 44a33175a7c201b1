#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/platform/Leftovers.h"
#include "core/platform/UniqueFd.h"

#include "core/localization/L10n.h"

#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs `action` and returns the FileOperationError it throws (failing the test if it throws none).
template <typename F>
FileOperationError thrown(F&& action) {
    try {
        action();
    } catch (const FileOperationError& e) {
        return e;
    }
    ADD_FAILURE() << "no FileOperationError";
    return FileOperationError::itemExists("<none>");
}

ino_t inode(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(ItemActionsRename, RenamesInPlaceAndReturnsTheNewPath) {
    TempDir dir;
    auto a = dir.write("a.txt", "x");
    ino_t before = inode(a);
    auto renamed = ItemActions::rename(a, "b.txt");
    EXPECT_EQ(renamed, dir / "b.txt");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(inode(renamed), before);

    // Its own name: nothing happens, not even a check that it is still there.
    EXPECT_EQ(ItemActions::rename(dir / "gone.txt", "gone.txt"), dir / "gone.txt");
    EXPECT_EQ(ItemActions::rename(renamed, "b.txt"), renamed);
}

TEST(ItemActionsRename, RefusesTakenMissingAndInvalidNames) {
    TempDir dir;
    auto a = dir.write("a", "1");
    dir.write("b", "2");
    EXPECT_EQ(thrown([&] { ItemActions::rename(a, "b"); }), FileOperationError::itemExists("b"));
    EXPECT_TRUE(fs::exists(a));

    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(thrown([&] { ItemActions::rename(a, "dangling"); }), FileOperationError::itemExists("dangling"));

    EXPECT_EQ(thrown([&] { ItemActions::rename(dir / "missing", "c"); }), FileOperationError::itemMissing(dir / "missing"));

    // Validation comes before any look at the disk, so a missing source still gets invalidName.
    for (const char* bad : {"", ".", "x/y"}) {
        auto e = thrown([&] { ItemActions::rename(dir / "missing", bad); });
        EXPECT_TRUE(e.as<FileOperationError::InvalidName>()) << bad;
    }
}

// Two hard links are one file under two names. On a case-sensitive folder "a" and "A" are such
// two names, and renaming one onto the other would drop a name while reporting success.
TEST(ItemActionsRename, ASecondHardLinkIsAnotherItemsName) {
    TempDir dir;
    auto lower = dir.write("photo", "x");
    ASSERT_EQ(::link(lower.c_str(), (dir / "PHOTO").c_str()), 0);
    ASSERT_EQ(::link(lower.c_str(), (dir / "other").c_str()), 0);
    EXPECT_EQ(thrown([&] { ItemActions::rename(lower, "PHOTO"); }), FileOperationError::itemExists("PHOTO"));
    EXPECT_EQ(thrown([&] { ItemActions::rename(lower, "other"); }), FileOperationError::itemExists("other"));
    EXPECT_TRUE(fs::exists(dir / "photo"));
    EXPECT_TRUE(fs::exists(dir / "PHOTO"));
    EXPECT_TRUE(fs::exists(dir / "other"));
}

TEST(ItemActionsRename, ChangesLetterCaseInACaseInsensitiveFolder) {
    TempDir dir;
    auto folder = dir.mkdir("folded");
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    bool folded = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags |= FS_CASEFOLD_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    if (!folded) GTEST_SKIP() << "this file system has no case-insensitive folders (casefold)";
    auto item = dir.write("folded/readme", "x");
    ino_t before = inode(item);
    auto renamed = ItemActions::rename(item, "README");
    EXPECT_EQ(renamed, folder / "README");
    EXPECT_EQ(inode(renamed), before);
    auto names = std::vector<std::string>();
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"README"});
}

// As the FUSE driver of FAT, which would empty a renamed folder: folders are refused a rename
// and move by copying.
class CopiesRenamedFolders : public FileSystem {
protected:
    int refuseRenaming(int fromFolderFd, const char* from, int, const char*) override {
        struct stat st;
        return ::fstatat(fromFolderFd, from, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) ? EXDEV : 0;
    }
};

// A copy killed inside a folder that was being renamed by copying left its unfinished file there;
// the next rename of the folder takes it away rather than carrying it along or refusing it as a
// name of ours, and the user's photos all arrive.
TEST(ItemActionsRename, AFolderMovedByCopyingLeavesAKilledCopysFileBehind) {
    TempDir dir;
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
    dir.write("stick/Photos/a.jpg", "a");
    dir.write("stick/Photos/sub/b.jpg", "b");
    dir.write("stick/Photos/sub/.vmp00000030", "half of a photo");
    {
        UniqueFd sub(::open((dir / "stick/Photos/sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(Leftovers::recordFor(sub.get()).add(".vmp00000030", Leftovers::Role::partial));
    }
    OperationContext context;
    context.fileSystem = std::make_shared<CopiesRenamedFolders>();
    EXPECT_EQ(ItemActions::rename(dir / "stick/Photos", "Album", context), dir / "stick/Album");
    EXPECT_EQ(test::namesIn(dir / "stick"), std::vector<std::string>{"Album"});
    EXPECT_EQ(test::namesIn(dir / "stick/Album"), (std::vector<std::string>{"a.jpg", "sub"}));
    EXPECT_EQ(test::namesIn(dir / "stick/Album/sub"), std::vector<std::string>{"b.jpg"});
}

TEST(ItemActionsCreate, CreatesEmptyFilesAndFolders) {
    TempDir dir;
    auto folder = ItemActions::createDirectory("New Folder", dir.path());
    EXPECT_EQ(folder, dir / "New Folder");
    EXPECT_TRUE(fs::is_directory(folder));
    auto file = ItemActions::createEmptyFile("untitled.txt", dir.path());
    EXPECT_EQ(file, dir / "untitled.txt");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST(ItemActionsCreate, NeverReplacesAnythingAndReportsFailedCalls) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    TempDir dir;
    dir.write("taken", "keep me");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : {"taken", "dangling"}) {
        EXPECT_EQ(thrown([&] { ItemActions::createEmptyFile(name, dir.path()); }), FileOperationError::itemExists(name));
        EXPECT_EQ(thrown([&] { ItemActions::createDirectory(name, dir.path()); }), FileOperationError::itemExists(name));
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));  // no file was created through the link
    EXPECT_EQ(fs::file_size(dir / "taken"), 7u);

    auto missingFolder = dir / "no such folder";
    auto e = thrown([&] { ItemActions::createEmptyFile("x.txt", missingFolder); });
    EXPECT_EQ(e, FileOperationError::system(ENOENT, SystemAction::createFile, missingFolder / "x.txt"));
    EXPECT_EQ(e.message(), "Couldn’t create the file “x.txt”: No such file or directory.");
    e = thrown([&] { ItemActions::createDirectory("sub", missingFolder); });
    EXPECT_EQ(e, FileOperationError::system(ENOENT, SystemAction::createFolder, missingFolder / "sub"));
    EXPECT_TRUE(e.as<FileOperationError::System>());
}

// A call that fails through the file-system seam is reported with its real reason, and the disk
// stays as it was.
TEST(ItemActions, AFailedCallKeepsItsErrorNumberAndChangesNothing) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    using Call = FileSystem::Call;
    TempDir dir;
    auto item = dir.write("a.txt", "a");
    struct Case {
        const char* what;
        Call call;
        int code;
        std::function<void(const OperationContext&)> act;
        FileOperationError expected;
    };
    const Case cases[] = {
        {"rename", Call::rename, EIO, [&](const OperationContext& c) { ItemActions::rename(item, "b.txt", c); },
         FileOperationError::system(EIO, SystemAction::rename, item)},
        {"new folder", Call::makeFolder, ENOSPC,
         [&](const OperationContext& c) { ItemActions::createDirectory("sub", dir.path(), c); },
         FileOperationError::system(ENOSPC, SystemAction::createFolder, dir / "sub")},
        {"new file", Call::open, EDQUOT,
         [&](const OperationContext& c) { ItemActions::createEmptyFile("new.txt", dir.path(), c); },
         FileOperationError::system(EDQUOT, SystemAction::createFile, dir / "new.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto faulty = test::FaultyFileSystem::make();
        // The folder itself is opened first; the call that acts comes after it.
        faulty->failCall(c.call, c.call == Call::open ? 2 : 1, c.code);
        OperationContext context;
        context.fileSystem = faulty;
        EXPECT_EQ(thrown([&] { c.act(context); }), c.expected);
        EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"a.txt"});
    }
}

// As an ordinary user, whom permissions bind (the superuser's child becomes "nobody").
TEST(ItemActionsCreate, AFolderWithoutWritePermissionRefuses) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    TempDir dir;
    auto locked = dir.mkdir("locked");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const auto code = test::inChild(dir.path(), {.ordinaryUser = true}, [] {
        try {
            ItemActions::createEmptyFile("new.txt", "locked");
        } catch (const FileOperationError& e) {
            if (e != FileOperationError::system(EACCES, SystemAction::createFile, Path("locked") / "new.txt")) return 1;
            if (e.message() != "Couldn’t create the file “new.txt”: Permission denied.") return 2;
            return e.isPermissionDenied() ? 0 : 3;
        }
        return 4;
    });
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_TRUE(code) << "cannot become an ordinary user here";
    EXPECT_EQ(*code, 0) << "1: another error, 2: another message, 3: not told as a refused permission, 4: made";
    EXPECT_EQ(test::namesIn(locked), std::vector<std::string>{});
}
