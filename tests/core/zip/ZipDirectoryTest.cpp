/*
 * Checks how ZipReader lists an archive's central directory and judges the names and link targets
 * found in it. The directory tests change fields of a RawArchive, turn it into bytes and pass them
 * through a descriptor in memory to ZipReader::entries; what comes back is compared field by
 * field, or the kind of the thrown ZipError is. The last two tests need no archive: they call the
 * path rules directly with tables of names and links. Nothing is extracted here, and the tests
 * share no state.
 */
#include "ZipTestArchive.h"

#include "core/zip/ZipError.h"
#include "core/zip/ZipReader.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace varomel {
namespace {

using test::RawArchive;
using test::RawEntry;

// The archive's bytes behind a file descriptor, as the reader gets them.
class MemoryFile {
public:
    // The write leaves the descriptor's offset at the end of the data, so the reader is not handed
    // a descriptor placed at the start. EXPECT is used because ASSERT returns from the function,
    // which a constructor does not allow.
    explicit MemoryFile(const std::string& bytes) : fd_(memfd_create("archive", 0)) {
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ~MemoryFile() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The descriptor is closed on return, so the entries handed back must hold what the tests look at
// without it.
std::vector<ZipReader::Entry> read(const std::string& bytes) {
    MemoryFile file(bytes);
    return ZipReader::entries(file.fd(), "test.zip");
}

// Other exceptions pass through and fail the test by themselves. An accepted archive is recorded
// as a failure first; the corrupt returned after it only satisfies the return type, and no caller
// here expects that kind.
ZipError::Case failure(const std::string& bytes) {
    try {
        read(bytes);
    } catch (const ZipError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "the archive was accepted";
    return ZipError::Case::corrupt;
}

// Fields not set here keep RawEntry's defaults, and the tests lean on them: dir/a.txt below is
// expected to read back with mode 0100644 though no test line sets it.
RawEntry entry(std::string name, std::string data = "") {
    RawEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

TEST(ZipDirectory, ReadsTheFieldsOfEachRecordInOrder) {
    RawArchive a;
    a.entries = {entry("dir/", ""), entry("dir/a.txt", "hello"), test::deflatedEntry("b.txt", "hello hello hello")};
    a.entries[0].unixMode = 040755;
    // Arbitrary words, different from each other so that swapped fields would show; they are
    // expected back undecoded.
    a.entries[1].dosTime = 0x1234;
    a.entries[1].dosDate = 0x5678;
    a.entries[2].madeBy = 0;  // a DOS tool
    a.entries[2].dosAttributes = 0x20;
    a.comment = "a comment";
    auto entries = read(a.bytes());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "dir/");
    EXPECT_EQ(entries[0].kind(), ZipReader::Entry::Kind::folder);
    EXPECT_EQ(entries[1].name, "dir/a.txt");
    EXPECT_EQ(entries[1].crc, test::crcOf("hello"));
    EXPECT_EQ(entries[1].uncompressedSize, 5u);
    EXPECT_EQ(entries[1].dosTime, 0x1234);
    EXPECT_EQ(entries[1].dosDate, 0x5678);
    EXPECT_EQ(entries[1].unixMode(), 0100644u);
    // The local header of "dir/" comes first: 30 fixed bytes, 4 of name and no data, so the next
    // header starts at 34.
    EXPECT_EQ(entries[1].localHeaderOffset, 30u + 4u);
    EXPECT_EQ(entries[2].method, 8);
    EXPECT_FALSE(entries[2].madeByUnix);
    // A record not made on Unix reports no mode, so its kind rests on the name and the DOS
    // attributes; 0x20 lacks the folder bit 0x10.
    EXPECT_EQ(entries[2].unixMode(), 0u);
    EXPECT_EQ(entries[2].kind(), ZipReader::Entry::Kind::file);
}

TEST(ZipDirectory, EmptyArchivesAndLongestComments) {
    EXPECT_TRUE(read(RawArchive{}.bytes()).empty());
    // An end record without a comment is 22 bytes, the least an archive can be.
    EXPECT_EQ(RawArchive{}.bytes().size(), 22u);

    RawArchive a;
    a.entries = {entry("x", "1")};
    // The comment's length is a 16-bit field, so this puts the end record as far from the end of
    // the file as it can be.
    a.comment = std::string(65535, 'c');
    EXPECT_EQ(read(a.bytes()).size(), 1u);
}

TEST(ZipDirectory, KindsFromNamesAndAttributes) {
    RawArchive a;
    a.entries = {entry("slash/"), entry("unixdir"), entry("dosdir"), entry("link", "target"), entry("dosfile")};
    // The name has no trailing slash, so the type bits alone make this a folder, as the attribute
    // 0x10 does for "dosdir".
    a.entries[1].unixMode = 040700;
    a.entries[2].madeBy = 0;
    a.entries[2].dosAttributes = 0x10;
    a.entries[3].unixMode = 0120777;
    a.entries[4].madeBy = 0;
    a.entries[4].unixMode = 0120777;  // only Unix archives can hold links
    using K = ZipReader::Entry::Kind;
    auto e = read(a.bytes());
    EXPECT_EQ(e[0].kind(), K::folder);
    EXPECT_EQ(e[1].kind(), K::folder);
    EXPECT_EQ(e[2].kind(), K::folder);
    EXPECT_EQ(e[3].kind(), K::link);
    EXPECT_EQ(e[4].kind(), K::file);
}

// Unix tools store the file system's bytes, some with the UTF-8 flag set whatever they are;
// others mean code page 437.
TEST(ZipDirectory, NamesThatAreNotUTF8AreRawBytesFromUnixElseCodePage437) {
    // In these rows 3 in madeBy stands for Unix and 0 for DOS, and 0x0800 is the UTF-8 flag. Byte
    // 0x81 is "ü" in code page 437, hence C3 BC when it is converted.
    struct Case {
        std::string stored;
        std::uint16_t flags;
        std::uint8_t madeBy;
        std::string name;
    } cases[] = {
        {"\x81" "b", 0, 3, "\x81" "b"},
        {"caf\xe9.txt", 0, 3, "caf\xe9.txt"},
        {"\x81" "b", 0x0800, 3, "\x81" "b"},  // flagged as UTF-8 but is not
        {"\x81" "b", 0, 0, "\xc3\xbc" "b"},
        {"\x81" "b", 0x0800, 0, "\xc3\xbc" "b"},
        {"caf\xc3\xa9", 0, 0, "caf\xc3\xa9"},  // valid UTF-8 without the flag stays UTF-8
        {"caf\xc3\xa9", 0, 3, "caf\xc3\xa9"},
    };
    RawArchive a;
    for (const auto& c : cases) {
        a.entries.push_back(entry(c.stored));
        a.entries.back().flags = c.flags;
        a.entries.back().madeBy = c.madeBy;
    }
    auto e = read(a.bytes());
    ASSERT_EQ(e.size(), std::size(cases));
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].name, cases[i].name) << i;
}

TEST(ZipDirectory, RefusesMalformedDirectories) {
    using C = ZipError::Case;
    // Each copy below changes one thing in this archive. Its two local entries take 32 bytes each,
    // its directory records 47 each and the end record 22, 180 in all.
    RawArchive good;
    good.entries = {entry("a", "1"), entry("b", "2")};
    std::string bytes = good.bytes();

    RawArchive countTooHigh = good;
    countTooHigh.count = 3;
    RawArchive pastEnd = good;
    pastEnd.directoryOffset = 1000;
    RawArchive sizeTooSmall = good;
    // The first record uses 47 of the 50 bytes, which leaves 3 for the second.
    sizeTooSmall.directorySize = 50;  // the second record runs out of the buffer
    RawArchive shorterThanARecord = good;
    shorterThanARecord.directorySize = 10;  // a signature, and not the rest of its record
    RawArchive nameTooLong = good;
    nameTooLong.entries[1].name = std::string(10, 'n');
    // Room for the second record's 46 fixed bytes but only 5 of the 10 its name claims.
    nameTooLong.directorySize = 46 + 1 + 46 + 5;
    RawArchive shifted = good;
    shifted.directoryOffset = 2 * (30 + 1 + 1) + 1;  // one past the directory: no signature there

    struct Case {
        const char* what;
        std::string bytes;
        C expected;
    } cases[] = {
        {"shorter than an end record", bytes.substr(0, 21), C::notAZip},
        {"no end record", std::string(100, 'x'), C::notAZip},
        {"cut in the directory", bytes.substr(0, bytes.size() - 30), C::notAZip},
        {"count above the records", countTooHigh.bytes(), C::notAZip},
        {"directory past the end", pastEnd.bytes(), C::notAZip},
        {"record beyond the directory", sizeTooSmall.bytes(), C::notAZip},
        {"directory shorter than one record", shorterThanARecord.bytes(), C::notAZip},
        {"name beyond the directory", nameTooLong.bytes(), C::notAZip},
        {"record without its signature", shifted.bytes(), C::notAZip},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.bytes), c.expected) << c.what;
}

// The records are read by the directory's size: the end record's count may have wrapped past
// 65,535 or been written wrong by its writer.
TEST(ZipDirectory, ListsEveryRecordHoweverManyTheEndRecordCounts) {
    for (std::uint16_t count : {0, 1}) {
        RawArchive a;
        a.entries = {entry("a", "1"), entry("b", "2")};
        // A count below the records is accepted, while the count of 3 over two records above is
        // refused.
        a.count = count;
        auto entries = read(a.bytes());
        ASSERT_EQ(entries.size(), 2u) << count;
        EXPECT_EQ(entries[1].name, "b");
    }
}

TEST(ZipDirectory, RefusesZip64Markers) {
    auto with = [](auto change) {
        RawArchive a;
        a.entries = {entry("a", "1")};
        change(a);
        return a.bytes();
    };
    using C = ZipError::Case;
    // The count also exceeds the single record, which otherwise gives notAZip, so the marker has
    // to be recognised before the counts are compared.
    EXPECT_EQ(failure(with([](RawArchive& a) { a.count = 0xFFFF; })), C::zip64Unsupported);
    EXPECT_EQ(failure(with([](RawArchive& a) { a.directorySize = 0xFFFFFFFF; })), C::zip64Unsupported);
    EXPECT_EQ(failure(with([](RawArchive& a) { a.directoryOffset = 0xFFFFFFFF; })), C::zip64Unsupported);
    // From here the marker sits in a directory record, not in the end record, so both places have
    // to be checked.
    EXPECT_EQ(failure(with([](RawArchive& a) { a.entries[0].centralCompressedSize = 0xFFFFFFFF; })), C::zip64Unsupported);
    EXPECT_EQ(failure(with([](RawArchive& a) { a.entries[0].uncompressedSize = 0xFFFFFFFF; })), C::zip64Unsupported);
    EXPECT_EQ(failure(with([](RawArchive& a) { a.entries[0].centralOffset = 0xFFFFFFFF; })), C::zip64Unsupported);
}

TEST(ZipNames, SafeComponents) {
    using V = std::vector<std::string>;
    // No value means the name is refused. Empty and "." parts are dropped, but a name left with no
    // part is refused, and so is ".." anywhere, even in "a/../b", which would end up inside. Only
    // a part that is exactly ".." counts: "..a" and "..." are plain names.
    struct Case {
        std::string name;
        std::optional<V> components;
    } cases[] = {
        {"a\\b.txt", V{"a", "b.txt"}},
        {"a/./b", V{"a", "b"}},
        {"a//b/", V{"a", "b"}},
        {"dir/", V{"dir"}},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {"../x", std::nullopt},
        {"a/../b", std::nullopt},
        {"a\\..\\b", std::nullopt},
        {"./", std::nullopt},
        {"", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"...", V{"..."}},
        {"..a/b..", V{"..a", "b.."}},
    };
    for (const auto& c : cases) EXPECT_EQ(ZipReader::safeComponents(c.name), c.components) << c.name;

    // Made on Unix, a backslash is part of a name like any other character.
    EXPECT_EQ(ZipReader::safeComponents("dir/back\\slash", true), (V{"dir", "back\\slash"}));
    // Without the flag this would split into ".." and "x" and be refused; with it, it is one part.
    // The slash still separates, so the next name is refused.
    EXPECT_EQ(ZipReader::safeComponents("..\\x", true), V{"..\\x"});
    EXPECT_EQ(ZipReader::safeComponents("../x", true), std::nullopt);
}

TEST(ZipNames, LinksStayInside) {
    using V = std::vector<std::string>;
    std::set<std::string> none;
    // The target is followed part by part from the link's folder, and the depth may not fall below
    // minimumDepth on the way. From "dir/sub" at depth 2, "../x" drops to 1 and passes a limit of
    // 1; from "d", "a/b/../../.." goes 1, 3, 0 and fails it.
    struct Case {
        V link;
        std::string target;
        // Paths from the archive's root, compared with the path reached and not with the target's
        // text: "./../d/l2/x" from "d" arrives at "d/l2" and is refused.
        std::set<std::string> links;
        std::size_t minimumDepth;
        bool inside;
    } cases[] = {
        {{"dir", "link"}, "../x", {"dir/link"}, 1, false},  // every entry under dir/
        {{"dir", "link"}, "../x", {"dir/link"}, 0, true},   // other top-level items beside dir
        {{"dir", "sub", "link"}, "../x", {"dir/sub/link"}, 1, true},
        {{"dir", "link"}, "../../x", {"dir/link"}, 0, false},
        {{"dir", "link"}, "/tmp", {"dir/link"}, 0, false},
        {{"dir", "link"}, "", {"dir/link"}, 0, false},
        {{"dir", "link"}, std::string("a\0b", 3), {"dir/link"}, 0, false},
        {{"l1"}, "l2/file", {"l1", "l2"}, 0, false},          // through another link
        {{"d", "l1"}, "./../d/l2/x", {"d/l1", "d/l2"}, 0, false},
        {{"d", "self"}, "self", {"d/self"}, 0, false},        // its own name
        {{"d", "l"}, "sibling.txt", {"d/l"}, 1, true},
        {{"d", "l"}, "sub/../sibling.txt", {"d/l"}, 1, true},
        {{"d", "l"}, "a/b/../../..", {"d/l"}, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZipReader::linkStaysInside(c.link, c.target, c.links, c.minimumDepth), c.inside)
            << c.target << " at depth limit " << c.minimumDepth;
    // A link at the top starts at depth 0, and a plain name beside it does not go lower.
    EXPECT_TRUE(ZipReader::linkStaysInside({"l"}, "x", none, 0));
}

}  // namespace
}  // namespace varomel
