#include "core/text/TextFile.h"
#include "core/text/TextFileError.h"

#include "core/model/FileOperationError.h"
#include "core/paths/DisplayText.h"

#include "support/Files.h"
#include "support/TempDir.h"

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

    // A link that leads nowhere is not silently turned into a file.
    fs::create_symlink("gone.txt", dir / "dangling.txt");
    EXPECT_EQ(saveError(dir / "dangling.txt", std::nullopt), TextFileError::Case::notRegularFile);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
}

// A write that fails part-way (here the file-size limit, which binds root too) must leave the old
// contents whole and no temporary file behind, and say why.
TEST(TextFileSave, AFailedWriteKeepsTheOriginalAndLeavesNothingBehind) {
    TempDir dir;
    const auto path = dir.write("doc.txt", "original");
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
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
