#include "core/text/TextFile.h"
#include "core/text/TextFileError.h"

#include "core/localization/DisplayText.h"
#include "core/model/FileOperationError.h"
#include "core/platform/Leftovers.h"

#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace varomel;
namespace fs = std::filesystem;
using varomel::test::TempDir;

namespace {

using varomel::test::contents;

TextFileError::Case loadError(const fs::path& path, std::int64_t limit = TextFile::editSizeLimit) {
    try {
        TextFile::load(path, limit);
    } catch (const TextFileError& e) {
        return e.kind();
    }
    ADD_FAILURE() << path << " loaded";
    return TextFileError::Case::binary;
}

TextFileError::Case saveError(const fs::path& path, const std::optional<FileStamp>& expected) {
    try {
        TextFile::save("new", path, TextEncodingKind::utf8, LineEnding::lf, expected);
    } catch (const TextFileError& e) {
        return e.kind();
    }
    ADD_FAILURE() << path << " saved";
    return TextFileError::Case::binary;
}

std::string bytesOf(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(TextFileLoad, RefusesWhatItCannotEditWithoutDamage) {
    TempDir dir;
    EXPECT_EQ(loadError(dir / "missing.txt"), TextFileError::Case::missingOnDisk);
    EXPECT_EQ(loadError(dir.write("bin", std::string("ab\0cd", 5))), TextFileError::Case::binary);
    EXPECT_EQ(loadError(dir.write("latin1", "caf\xE9")), TextFileError::Case::unsupportedEncoding);
    EXPECT_EQ(loadError(dir.write("surrogate", std::string("\xFF\xFE\x00\xD8", 4))), TextFileError::Case::unsupportedEncoding);
    EXPECT_EQ(loadError(dir.mkdir("folder")), TextFileError::Case::notRegularFile);

    // A pipe with no writer would block a plain open or read forever.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(loadError(dir / "fifo"), TextFileError::Case::notRegularFile);
}

TEST(TextFileLoad, SizeLimitIsInclusive) {
    TempDir dir;
    const auto exact = dir.write("exact.txt", std::string(100, 'a'));
    EXPECT_EQ(TextFile::load(exact, 100).text.size(), 100u);
    const auto over = dir.write("over.txt", std::string(101, 'a'));
    try {
        TextFile::load(over, 100);
        ADD_FAILURE() << "loaded";
    } catch (const TextFileError& e) {
        EXPECT_EQ(e, TextFileError::tooLarge(101, 100));
        EXPECT_NE(e.message().find(DisplayText::byteCount(101)), std::string::npos) << e.message();
        EXPECT_NE(e.message().find(DisplayText::byteCount(100)), std::string::npos) << e.message();
    }
}

TEST(TextFileLoad, ReadsNoMoreThanTheLimitWhateverTheSizeClaims) {
    // Files under /proc claim a size of 0 and still hold text.
    const auto head = TextFile::readHead("/proc/self/status", 1 << 20);
    EXPECT_TRUE(head.isWhole);
    EXPECT_FALSE(head.bytes.empty());
    const auto cut = TextFile::readHead("/proc/self/status", 10);
    EXPECT_FALSE(cut.isWhole);
    EXPECT_EQ(cut.bytes.size(), 10u);
}

TEST(TextFileLoad, NormalisesEndingsAndReportsEncodingAndDominantEnding) {
    TempDir dir;
    const auto empty = TextFile::load(dir.write("empty.txt"), 10);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.encoding, TextEncodingKind::utf8);
    EXPECT_EQ(empty.lineEnding, LineEnding::lf);
    EXPECT_FALSE(empty.hasMixedLineEndings);

    const auto path = dir.write("mixed.txt", "a\r\nb\r\nc\nd");
    const auto loaded = TextFile::load(path, TextFile::editSizeLimit);
    EXPECT_EQ(loaded.text, "a\nb\nc\nd");
    EXPECT_EQ(loaded.lineEnding, LineEnding::crlf);
    EXPECT_TRUE(loaded.hasMixedLineEndings);
    EXPECT_EQ(loaded.stamp, TextFile::stamp(path));

    TextFile::save(loaded.text, path, loaded.encoding, loaded.lineEnding, loaded.stamp);
    EXPECT_EQ(contents(path), "a\r\nb\r\nc\r\nd");
}

TEST(TextFileSave, EncodesEndingsAndMarks) {
    using B = std::string;
    EXPECT_EQ(bytesOf(TextFile::encode("a\r\nb", TextEncodingKind::utf8, LineEnding::lf)), B("a\nb"));
    EXPECT_EQ(bytesOf(TextFile::encode("a\r\nb\rc\n", TextEncodingKind::utf8, LineEnding::crlf)), B("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(bytesOf(TextFile::encode("a\nb", TextEncodingKind::utf8, LineEnding::cr)), B("a\rb"));
    EXPECT_EQ(bytesOf(TextFile::encode("hi", TextEncodingKind::utf8BOM, LineEnding::lf)), B("\xEF\xBB\xBFhi"));
    EXPECT_EQ(bytesOf(TextFile::encode("A\n😀", TextEncodingKind::utf16LE, LineEnding::crlf)),
              B("\xFF\xFE\x41\x00\x0D\x00\x0A\x00\x3D\xD8\x00\xDE", 12));
    EXPECT_EQ(bytesOf(TextFile::encode("Я", TextEncodingKind::utf16BE, LineEnding::lf)), B("\xFE\xFF\x04\x2F", 4));
    EXPECT_EQ(bytesOf(TextFile::encode("", TextEncodingKind::utf16BE, LineEnding::lf)), B("\xFE\xFF"));
    for (auto encoding : {TextEncodingKind::utf8, TextEncodingKind::utf16LE})
        EXPECT_THROW(TextFile::encode("caf\xE9", encoding, LineEnding::lf), TextFileError);

    TempDir dir;
    const auto path = dir / "bom.txt";
    TextFile::save("Привет", path, TextEncodingKind::utf8BOM, LineEnding::lf, std::nullopt);
    EXPECT_EQ(contents(path), "\xEF\xBB\xBFПривет");
    const auto loaded = TextFile::load(path, TextFile::editSizeLimit);
    EXPECT_EQ(loaded.encoding, TextEncodingKind::utf8BOM);
    EXPECT_EQ(loaded.text, "Привет");
}

TEST(TextFileSave, NewFileIsCreatedExclusivelyWithMode0644) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    const auto path = dir / "new.txt";
    const auto stamp = TextFile::save("x", path, TextEncodingKind::utf8, LineEnding::lf, std::nullopt);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(stamp, TextFile::stamp(path));

    try {
        TextFile::save("x", dir / "no such folder" / "a.txt", TextEncodingKind::utf8, LineEnding::lf, std::nullopt);
        ADD_FAILURE() << "saved";
    } catch (const FileOperationError& e) {
        EXPECT_EQ(e, FileOperationError::system(ENOENT, SystemAction::save, dir / "no such folder" / "a.txt"));
    }
}

TEST(TextFileSave, ReplacesAnExistingFileKeepingModeAndExtendedAttributes) {
    TempDir dir;
    const auto script = dir.write("run.sh", "#!/bin/sh\necho old\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    const bool hasXattr = ::setxattr(script.c_str(), "user.xdg.tags", "red", 3, 0) == 0;
    const auto before = TextFile::stamp(script);

    const auto after = TextFile::save("#!/bin/sh\necho new\n", script, TextEncodingKind::utf8, LineEnding::lf, before);
    EXPECT_EQ(contents(script), "#!/bin/sh\necho new\n");
    EXPECT_EQ(after, TextFile::stamp(script));
    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    if (hasXattr) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(script.c_str(), "user.xdg.tags", value, sizeof value), 3);
        EXPECT_STREQ(value, "red");
    }
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    if (!hasXattr) GTEST_SKIP() << "this file system keeps no user extended attributes; mode checked only";
}

TEST(TextFileSave, WritesThroughASymbolicLinkAndLeavesTheLink) {
    TempDir dir;
    const auto real = dir.write("real/notes.txt", "old");
    const auto link = dir / "link.txt";
    fs::create_symlink("real/notes.txt", link);
    const auto stamp = TextFile::save("new", link, TextEncodingKind::utf8, LineEnding::lf, TextFile::stamp(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/notes.txt");
    EXPECT_EQ(contents(real), "new");
    EXPECT_EQ(stamp, TextFile::stamp(real));

    // A link that leads nowhere (or in a circle) is not silently turned into a file, and says so.
    fs::create_symlink("gone.txt", dir / "dangling.txt");
    fs::create_symlink("loop.txt", dir / "loop.txt");
    for (const char* name : {"dangling.txt", "loop.txt"}) {
        EXPECT_EQ(saveError(dir / name, std::nullopt), TextFileError::Case::danglingLink) << name;
        EXPECT_TRUE(fs::is_symlink(dir / name));
    }
    EXPECT_FALSE(fs::exists(dir / "gone.txt"));
}

// A write that fails part-way (here the file-size limit, which binds root too) must leave the old
// contents whole and no temporary file behind, and say why.
TEST(TextFileSave, AFailedWriteKeepsTheOriginalAndLeavesNothingBehind) {
    // A file with one name is replaced by a renamed copy; one with two is written in place after a
    // copy of its old contents, which is written back.
    for (const bool twoNames : {false, true}) {
        SCOPED_TRACE(twoNames ? "two names" : "one name");
        TempDir dir;
        const auto path = dir.write("doc.txt", "original");
        if (twoNames) fs::create_hard_link(path, dir / "other name.txt");
        const auto stamp = TextFile::stamp(path);

        struct sigaction ignore {}, previousAction {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
        struct rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        struct rlimit small = previous;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::optional<FileOperationError> error;
        try {
            TextFile::save(std::string(10000, 'x'), path, TextEncodingKind::utf8, LineEnding::lf, stamp);
        } catch (const FileOperationError& e) {
            error = e;
        }
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);

        EXPECT_EQ(error, FileOperationError::system(EFBIG, SystemAction::save, path));
        EXPECT_EQ(contents(path), "original");
        EXPECT_EQ(TextFile::stamp(path), stamp);
        if (twoNames) {
            EXPECT_EQ(contents(dir / "other name.txt"), "original");
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), twoNames ? 2 : 1);
    }
}

// kill -9 in the middle of a save (here as the write passes the file-size limit): a new file is
// not there at all, and a replaced one still holds its old text.
TEST(TextFileSave, ASaveKilledMidWriteLeavesNoHalfFileUnderItsName) {
    const std::string text(10000, 'x');
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "replacing" : "new");
        TempDir dir;
        if (exists) dir.write("doc.txt", "original");
        auto status = varomel::test::inChild(dir.path(), {}, [&] {
            struct sigaction die {};
            die.sa_handler = [](int) { ::raise(SIGKILL); };
            struct rlimit small {};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 4096;
            if (::sigaction(SIGXFSZ, &die, nullptr) != 0 || ::setrlimit(RLIMIT_FSIZE, &small) != 0) return 1;
            TextFile::save(text, dir / "doc.txt", TextEncodingKind::utf8, LineEnding::lf, TextFile::stamp(dir / "doc.txt"));
            return 0;
        });
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 128 + SIGKILL);
        EXPECT_EQ(varomel::test::halfMadeFiles(dir.path(), {{"doc.txt", exists ? "original" : text}}), std::vector<std::string>{});
        EXPECT_EQ(fs::exists(dir / "doc.txt"), exists);
    }
}

// Every name of a file shows what was saved: a rename would give the saved name a new file and
// leave the others with the old text.
TEST(TextFileSave, FileWithSeveralNamesIsWrittenInPlace) {
    TempDir dir;
    const auto path = dir.write("a.txt", "old text");
    const auto other = dir / "b.txt";
    fs::create_hard_link(path, other);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const auto stamp = TextFile::save("new", path, TextEncodingKind::utf8, LineEnding::lf, TextFile::stamp(path));
    EXPECT_EQ(contents(other), "new");
    ASSERT_EQ(::stat(other.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(stamp, TextFile::stamp(other));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A save in place killed before each of its calls: the file holds its old text or the new one,
// or, killed while the new text goes in, the old text waits beside it, and the next open finds it
// and can put it back. Once that is done, nothing of the save is left beside the file.
TEST(TextFileSave, ASaveInPlaceKilledAtAnyCallLeavesTheOldTextOrTheNew) {
    // Stops the process, as kill -9 would, right before its Nth call of a kind.
    class KilledAt : public FileSystem {
    public:
        KilledAt(Call call, int nth) : call_(call), nth_(nth) {}

    protected:
        int fault(Call kind) override {
            if (kind == call_ && ++calls_ == nth_) ::raise(SIGKILL);
            return 0;
        }

    private:
        Call call_;
        int nth_;
        int calls_ = 0;
    };
    const std::string old = "the old text, longer than the new";
    const std::string text = "the new text";
    const std::string mixed = text + old.substr(text.size());
    using Call = FileSystem::Call;
    struct Case {
        std::string label;
        Call call;
        int nth;
        std::string onDisk;  // what the killed save left
        bool offered;
    };
    // The old text is copied (written, cut, flushed), named, then the new text goes in (written,
    // cut, flushed) and the copy goes.
    const std::vector<Case> cases = {
        {"copying the old text", Call::write, 1, old, false},
        {"flushing the copy", Call::sync, 1, old, false},
        {"naming the copy", Call::rename, 1, old, false},
        {"writing the new text", Call::write, 3, old, false},
        {"cutting the old tail", Call::write, 4, mixed, true},
        {"flushing the new text", Call::sync, 2, text, false},
        {"removing the copy", Call::remove, 1, text, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto path = dir.write("doc.txt", old);
        fs::create_hard_link(path, dir / "other name.txt");
        auto status = varomel::test::inChild(dir.path(), {}, [&] {
            KilledAt killing(c.call, c.nth);
            TextFile::save(text, path, TextEncodingKind::utf8, LineEnding::lf, TextFile::stamp(path), false, killing);
            return 0;
        });
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 128 + SIGKILL);
        EXPECT_EQ(contents(path), c.onDisk);

        const auto kept = TextFile::interruptedSave(dir / "other name.txt");
        ASSERT_EQ(kept.has_value(), c.offered);
        if (kept) {
            EXPECT_EQ(contents(*kept), old);
            TextFile::restoreInterruptedSave(dir / "other name.txt", *kept);
        }
        EXPECT_EQ(contents(path), c.offered ? old : c.onDisk);
        EXPECT_EQ(contents(dir / "other name.txt"), contents(path));
        for (const auto& name : varomel::test::namesIn(dir.path()))
            EXPECT_EQ(name.find(".vm-saving-"), std::string::npos) << name;
    }

    // Saved again with the copy of the old text still beside it, in place through its other name or
    // (that name gone) by a new file renamed over it: the save goes through, and the copy, older
    // than what was just saved, goes with it, whatever text was saved. Offered back, it would undo
    // this save.
    for (const bool inPlace : {true, false}) {
        for (const std::string& again : {text, std::string("another text")}) {
            SCOPED_TRACE(again + (inPlace ? ", in place" : ", renamed over"));
            TempDir dir;
            const auto path = dir.write("doc.txt", old);
            fs::create_hard_link(path, dir / "other name.txt");
            ASSERT_TRUE(varomel::test::inChild(dir.path(), {}, [&] {
                KilledAt killing(Call::write, 4);
                TextFile::save(text, path, TextEncodingKind::utf8, LineEnding::lf, TextFile::stamp(path), false, killing);
                return 0;
            }));
            ASSERT_EQ(contents(path), mixed);
            // A file of the user's own under the form of a kept copy of this very file: no save
            // recorded it, so it stays.
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            const auto mine = dir.write(Leftovers::savingName("doc.txt", {.name = {}, .inode = st.st_ino, .size = 1, .digest = 2}),
                                        "the user's own");
            if (!inPlace) fs::remove(dir / "other name.txt");
            const auto saved = inPlace ? dir / "other name.txt" : path;
            TextFile::save(again, saved, TextEncodingKind::utf8, LineEnding::lf, TextFile::stamp(saved));
            EXPECT_EQ(contents(path), again);
            if (inPlace) {
                EXPECT_EQ(contents(dir / "other name.txt"), again);
            }
            EXPECT_EQ(contents(mine), "the user's own");
            fs::remove(mine);
            EXPECT_FALSE(TextFile::interruptedSave(path).has_value());
            EXPECT_EQ(varomel::test::namesIn(dir.path()).size(), inPlace ? 2u : 1u);
        }
    }
}

// Saved by an ordinary user, a file of another owner that the user may write keeps its owner,
// group and mode: the new contents go into the file itself.
TEST(TextFileSave, FileOfAnotherOwnerKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can set up a file of another owner";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const auto path = dir.write("shared.txt", "old text");
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const auto code = test::inChild(dir.path(), {.ordinaryUser = true}, [] {
        try {
            TextFile::save("new", "shared.txt", TextEncodingKind::utf8, LineEnding::lf, TextFile::stamp("shared.txt"));
            return 0;
        } catch (...) {
            return 1;
        }
    });
    if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(contents(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A file the user may write in a folder that takes no new file is saved in place, its old text
// kept in a folder of the user's own until the new one is whole; a write that fails there puts the
// old text back. Nothing stays beside the file or in the user's folder.
TEST(TextFileSave, AWritableFileInAFolderThatTakesNoNewFileIsSavedInPlace) {
    struct Case {
        const char* what;
        int failedWrite;  // the write call that fails with ENOSPC, 0 for none
        const char* left;
        int code;
    } cases[] = {
        {"saved", 0, "new text", 0},
        {"the write in place fails", 3, "old text", ENOSPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Under /tmp: the ordinary user reaches its state folder by its full path, and the test
        // environment's temporary folder is closed to other accounts.
        TempDir dir("/tmp");
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        const auto state = dir.mkdir("state");
        ASSERT_EQ(::chmod(state.c_str(), 0777), 0);
        const auto path = dir.write("ro/inro.txt", "old text");
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
        const auto code = test::inChild(dir.path(), {.ordinaryUser = true}, [&] {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            if (::access("ro", W_OK) == 0) return 100;  // the folder must refuse this user
            auto disk = test::FaultyFileSystem::make();
            if (c.failedWrite) disk->failCall(FileSystem::Call::write, c.failedWrite, ENOSPC);
            try {
                TextFile::save("new text", "ro/inro.txt", TextEncodingKind::utf8, LineEnding::lf,
                               TextFile::stamp("ro/inro.txt"), false, *disk);
                return 0;
            } catch (const FileOperationError& e) {
                const auto* system = e.as<FileOperationError::System>();
                return system ? system->code : 101;
            } catch (...) {
                return 102;
            }
        });
        if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
        EXPECT_EQ(*code, c.code);
        EXPECT_EQ(contents(path), c.left);
        EXPECT_EQ(test::namesIn(dir / "ro"), std::vector<std::string>{"inro.txt"});
        EXPECT_TRUE(test::namesIn(state / "varomel/kept-saves").empty());
        ASSERT_EQ(::chmod((dir / "ro").c_str(), 0755), 0);
    }
}

// A file its owner made read-only is refused, as editors do, though the folder would allow a
// new file to be renamed over it.
TEST(TextFileSave, WriteProtectedFileIsRefused) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const auto path = dir.write("protected.txt", "old text");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // the saver's own file
    }
    const auto code = test::inChild(dir.path(), {.ordinaryUser = true}, [] {
        try {
            TextFile::save("new", "protected.txt", TextEncodingKind::utf8, LineEnding::lf, std::nullopt);
            return 1;
        } catch (const TextFileError& e) {
            return e.kind() == TextFileError::Case::writeProtected ? 0 : 2;
        } catch (...) {
            return 3;
        }
    });
    if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(contents(path), "old text");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(TextFileError(TextFileError::Case::writeProtected).message(),
              "You don’t have permission to change this file. Save it under another name to keep your changes.");
}

// The superuser passes every access check; a file whose mode lets no one write it is still
// written over only when the user was asked and agreed, and it stays read-only.
TEST(TextFileSave, AFileNoOneMayWriteIsWrittenOverOnlyWhenTheUserAgrees) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may write a file that no one may write";
    TempDir dir;
    for (const mode_t mode : {0444u, 0400u, 0000u}) {
        const auto path = dir.write("locked.txt", "old text");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        try {
            TextFile::save("new", path, TextEncodingKind::utf8, LineEnding::lf, std::nullopt);
            ADD_FAILURE() << std::oct << mode << ": written without asking";
        } catch (const TextFileError& e) {
            EXPECT_EQ(e.kind(), TextFileError::Case::readOnly) << std::oct << mode;
        }
        EXPECT_EQ(contents(path), "old text") << std::oct << mode;
        TextFile::save("new", path, TextEncodingKind::utf8, LineEnding::lf, std::nullopt, true);
        EXPECT_EQ(contents(path), "new") << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        ::chmod(path.c_str(), 0644);
        std::filesystem::remove(path);
    }
    // One write bit anywhere is no protection from the superuser.
    const auto shared = dir.write("shared.txt", "old text");
    ASSERT_EQ(::chmod(shared.c_str(), 0464), 0);
    TextFile::save("new", shared, TextEncodingKind::utf8, LineEnding::lf, std::nullopt);
    EXPECT_EQ(contents(shared), "new");
}

TEST(TextFileSave, RefusesAfterAnOutsideChangeAndWritesNothing) {
    TempDir dir;
    const auto path = dir.write("doc.txt", "original");
    const auto stamp = TextFile::stamp(path);
    ASSERT_TRUE(stamp);

    // A new modification time alone.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(saveError(path, stamp), TextFileError::Case::modifiedOnDisk);
    EXPECT_EQ(contents(path), "original");

    // The same size and time on a different file put in its place.
    const auto current = TextFile::stamp(path);
    const auto other = dir.write("other.txt", "original");
    struct timespec same[2] = {{0, UTIME_OMIT}, {current->modificationSeconds, current->modificationNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), same, 0), 0);
    fs::rename(other, path);
    EXPECT_EQ(saveError(path, current), TextFileError::Case::modifiedOnDisk);

    fs::remove(path);
    EXPECT_EQ(saveError(path, current), TextFileError::Case::missingOnDisk);
    EXPECT_FALSE(fs::exists(path));
}

// The user's private folder stands in a group's folder that another account may write (not
// sticky); that account keeps swapping it for a link to a folder of its own, where a file of the
// same name lets anyone write it. Each save of the editor goes into the user's file or fails with a
// sentence: no text saved ever reaches the other account's folder.
// Saves are made with the stamp the editor read, and with none (Overwrite after the file changed)
// but the folder the file was read from.
TEST(TextFileSave, AnotherAccountSwappingTheFolderNeverGetsTheText) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    const test::Account user = test::kUser, other = test::kOtherUser;
    for (const bool stamped : {true, false}) {
        SCOPED_TRACE(stamped ? "stamped" : "no stamp, the folder read from");
        TempDir dir(test::kOpenToAllAccounts);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const auto file = dir.write("shared/sub/notes.txt", "first text");
        const auto planted = dir.write("theirs/notes.txt", "planted");
        const auto out = dir.mkdir("out");
        fs::create_symlink("../theirs", dir / "shared/.swap");
        ASSERT_TRUE(test::giveTo(dir / "shared", {0, user.group}, 0775));
        ASSERT_TRUE(test::giveTo(dir / "shared/sub", user, 0700));
        ASSERT_TRUE(test::giveTo(file, user, 0644));
        ASSERT_TRUE(test::giveTo(dir / "shared/.swap", other, 0));
        ASSERT_TRUE(test::giveTo(dir / "theirs", other, 0777));
        ASSERT_TRUE(test::giveTo(planted, other, 0666));
        ASSERT_TRUE(test::giveTo(out, user, 0700));
        const auto theirsBefore = test::treeOf(dir / "theirs");
        const auto first = TextFile::stamp(file);
        ASSERT_TRUE(first);
        struct stat sub {};
        ASSERT_EQ(::stat((dir / "shared/sub").c_str(), &sub), 0);
        const FileIdentity readFrom{static_cast<std::uint64_t>(sub.st_dev), static_cast<std::uint64_t>(sub.st_ino)};

        std::optional<int> code;
        {
            test::Racer racer(dir / "shared", other, [] { ::renameat2(AT_FDCWD, "sub", AT_FDCWD, ".swap", RENAME_EXCHANGE); });
            code = test::inChild(dir.path(), {.account = user}, [&] {
                ::setenv("XDG_STATE_HOME", (out / "state").c_str(), 1);
                std::ofstream results(out / "results");
                std::optional<FileStamp> expected;
                if (stamped) expected = *first;
                for (int i = 0; i < 200; ++i) {
                    const std::string text = "secret " + std::to_string(i);
                    try {
                        const auto now = TextFile::save(text, "shared/sub/notes.txt", TextEncodingKind::utf8, LineEnding::lf,
                                                        expected, false, *FileSystem::system(), readFrom);
                        if (stamped) expected = now;
                        results << "saved " << text << '\n';
                    } catch (const Error& e) {
                        results << "failed " << e.message() << '\n';
                    }
                }
                return results.good() ? 0 : 1;
            });
        }
        ASSERT_TRUE(test::swapBack(dir / "shared", "sub", ".swap"));
        ASSERT_TRUE(code) << "cannot become two accounts here";
        ASSERT_EQ(*code, 0);
        EXPECT_EQ(test::treeOf(dir / "theirs"), theirsBefore) << "the other account's folder got something";

        std::string last = "first text";
        int saved = 0;
        std::ifstream results(out / "results");
        for (std::string line; std::getline(results, line);) {
            if (line.rfind("saved ", 0) == 0) {
                last = line.substr(6);
                ++saved;
            } else {
                EXPECT_GT(line.size(), std::string("failed ").size() + 10) << "a failure without a sentence: " << line;
            }
        }
        EXPECT_GT(saved, 0);
        EXPECT_EQ(contents(file), last);
        EXPECT_EQ(test::namesIn(dir / "shared/sub"), std::vector<std::string>{"notes.txt"});
    }
}

TEST(TextFileHexDump, SixteenBytesALineWithAFixedAsciiColumn) {
    EXPECT_EQ(TextFile::hexDump(TextFile::bytes("Hello\n"), 1024),
              "00000000  48 65 6c 6c 6f 0a" + std::string(30, ' ') + "  Hello.");
    const std::string seventeen = "ABCDEFGHIJKLMNOPQ";
    const std::string dump = TextFile::hexDump(TextFile::bytes(seventeen), 1 << 20);
    const auto newline = dump.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string first = dump.substr(0, newline), second = dump.substr(newline + 1);
    EXPECT_EQ(first, "00000000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP");
    EXPECT_EQ(second, "00000010  51" + std::string(45, ' ') + "  Q");
    EXPECT_EQ(first.find('A', 10), second.find('Q', 10));

    EXPECT_EQ(TextFile::hexDump(TextFile::bytes("\x7F\x80 "), 16).substr(59), ".. ");
    EXPECT_EQ(TextFile::hexDump(TextFile::bytes(seventeen), 0), "");
    EXPECT_EQ(TextFile::hexDump(TextFile::bytes(""), 16), "");
    EXPECT_EQ(TextFile::hexDump(TextFile::bytes(seventeen), 2), "00000000  41 42" + std::string(42, ' ') + "  AB");
}
