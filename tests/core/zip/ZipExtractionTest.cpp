#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/SwapScene.h"
#include "support/TempDir.h"
#include "support/WalkFixtures.h"
#include "ZipTestArchive.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/platform/Leftovers.h"
#include "core/zip/DOSDate.h"
#include "core/zip/ZipError.h"
#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace varomel {
namespace {

using test::FaultyFileSystem;
using test::RawArchive;
using test::RawEntry;
using test::TempDir;
using Call = FileSystem::Call;
namespace fs = std::filesystem;

RawEntry stored(std::string name, std::string data = "", std::uint32_t mode = 0100644) {
    RawEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.unixMode = mode;
    return e;
}

RawEntry folder(std::string name) { return stored(std::move(name), "", 040755); }
RawEntry link(std::string name, std::string target) { return stored(std::move(name), std::move(target), 0120777); }

// Everything in a folder, as sorted relative paths; links show their target.
std::vector<std::string> tree(const Path& root) {
    std::vector<std::string> items;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).native();
        if (it->is_symlink()) rel += " -> " + fs::read_symlink(it->path()).native();
        else if (it->is_directory()) rel += "/";
        items.push_back(rel);
    }
    std::sort(items.begin(), items.end());
    return items;
}

struct ExtractJob {
    TempDir dir;
    Path destination;
    OperationContext context;
    CancellationToken& token = *context.cancellation;
    OperationProgressTracker& progress = *context.progress;

    ExtractJob() : destination(dir.mkdir("out")) {}

    Path archive(const RawArchive& a, const std::string& name = "test.zip") { return dir.write(name, a.bytes()); }
    OperationReport extract(const Path& archive) {
        return ZipReader::extract(archive, destination, context);
    }
    OperationReport extract(const RawArchive& a, const std::string& name = "test.zip") {
        return extract(archive(a, name));
    }
    std::vector<std::string> result() { return tree(destination); }
};

std::vector<std::string> messages(const OperationReport& report) {
    std::vector<std::string> texts;
    for (const auto& f : report.failures) texts.push_back(f.message());
    return texts;
}

TEST(ZipExtraction, OneTopLevelItemIsPlacedUnderAFreeName) {
    ExtractJob job;
    RawArchive a;
    a.entries = {folder("Photos/"), stored("Photos/a.jpg", "jpeg"), stored("Photos/sub/b.txt", "b")};
    auto report = job.extract(a);
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(report.completed[0].destination, job.destination / "Photos");
    ASSERT_EQ(report.undoChanges.size(), 1u);
    EXPECT_EQ(job.result(), (std::vector<std::string>{"Photos/", "Photos/a.jpg", "Photos/sub/", "Photos/sub/b.txt"}));
    EXPECT_EQ(test::contents(job.destination / "Photos/a.jpg"), "jpeg");

    report = job.extract(a);
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(report.completed[0].destination, job.destination / "Photos 2");

    ExtractJob files;
    files.dir.write("out/Report.pdf");
    files.dir.write("out/Report 2.pdf");
    RawArchive one;
    one.entries = {stored("Report.pdf", "%PDF")};
    report = files.extract(one);
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(report.completed[0].destination, files.destination / "Report 3.pdf");
    EXPECT_EQ(test::contents(files.destination / "Report 3.pdf"), "%PDF");
}

// A volume whose driver would empty a renamed folder refuses the rename (EXDEV), and the staged
// folder is copied into place instead: the items come out once, and are counted once.
TEST(ZipExtraction, AStagedFolderCopiedIntoPlaceIsCountedOnce) {
    ExtractJob job;
    auto volume = FaultyFileSystem::make();
    volume->refuseRenamingBetweenFolders();
    job.context.fileSystem = volume;
    RawArchive a;
    a.entries = {folder("Photos/"), stored("Photos/a.jpg", "jpeg"), stored("Photos/sub/b.txt", "b")};
    auto report = job.extract(a);
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    EXPECT_EQ(job.result(), (std::vector<std::string>{"Photos/", "Photos/a.jpg", "Photos/sub/", "Photos/sub/b.txt"}));
    const auto p = job.progress.snapshot();
    ASSERT_TRUE(p.totalItems);
    EXPECT_EQ(p.completedItems, *p.totalItems);
    EXPECT_EQ(p.completedBytes, 5);
}

TEST(ZipExtraction, SeveralTopLevelItemsGoIntoAFolderNamedAfterTheArchive) {
    ExtractJob job;
    RawArchive a;
    a.entries = {stored("a.txt", "a"), test::deflatedEntry("b.txt", std::string(100000, 'b'))};
    auto report = job.extract(a, "pack.zip");
    ASSERT_TRUE(report.isCompleteSuccess());
    EXPECT_EQ(report.completed.at(0).destination, job.destination / "pack");
    EXPECT_EQ(job.result(), (std::vector<std::string>{"pack/", "pack/a.txt", "pack/b.txt"}));
    EXPECT_EQ(test::contents(job.destination / "pack/b.txt"), std::string(100000, 'b'));
    struct stat st;
    ASSERT_EQ(::stat((job.destination / "pack").c_str(), &st), 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0755u & ~mask);

    report = job.extract(job.dir / "pack.zip");
    EXPECT_EQ(report.completed.at(0).destination, job.destination / "pack 2");
}

TEST(ZipExtraction, ModesAndTimesComeFromTheEntry) {
    ExtractJob job;
    RawArchive a;
    a.entries = {stored("d/exec", "#!", 0100755), stored("d/setid", "x", 0106755), stored("d/dos", "y")};
    a.entries[2].madeBy = 0;
    a.entries[2].dosTime = (13 << 11) | (14 << 5) | 15;  // 13:14:30
    a.entries[2].dosDate = (44 << 9) | (3 << 5) | 9;     // 9 March 2024
    ASSERT_TRUE(job.extract(a).isCompleteSuccess());
    mode_t mask = ::umask(0);
    ::umask(mask);
    auto modeOf = [&](const char* name) {
        struct stat st;
        EXPECT_EQ(::lstat((job.destination / "d" / name).c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(modeOf("exec"), 0755u & ~mask);
    EXPECT_EQ(modeOf("setid"), 0755u & ~mask);  // never set-id or sticky
    EXPECT_EQ(modeOf("dos"), 0644u & ~mask);
    struct stat st;
    ASSERT_EQ(::lstat((job.destination / "d/dos").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::chrono::system_clock::to_time_t(*DOSDate::decode(a.entries[2].dosTime, a.entries[2].dosDate)));
}

std::time_t mtimeOf(const Path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mtime;
}

mode_t processUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t modeOf(const Path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The extra field of NTFS times as 7-Zip writes it: the modification, access and creation times
// in 100 ns since 1601. `cut` leaves out the last bytes while the sizes still promise them.
std::string ntfsTimes(std::int64_t unixSeconds, std::size_t cut = 0) {
    const std::uint64_t ticks = std::uint64_t(unixSeconds + 11644473600) * 10000000 + 1234567;
    ByteWriter w;
    w.u32(0);  // reserved
    w.u16(1);
    w.u16(24);
    for (int i = 0; i < 3; ++i) {
        w.u32(static_cast<std::uint32_t>(ticks));
        w.u32(static_cast<std::uint32_t>(ticks >> 32));
    }
    std::string data(w.bytes.begin(), w.bytes.end() - static_cast<std::ptrdiff_t>(cut));
    return test::extraField(0x000a, data);
}

// The Unicode Path field for the stored name bytes: the CRC of `crcOf` (the stored bytes unless
// a test says otherwise), then the true name.
std::string unicodePath(const std::string& name, const std::string& crcOf) {
    ByteWriter w;
    w.bytes.push_back(1);
    w.u32(test::crcOf(crcOf));
    w.append(bytesOf(name));
    return test::extraField(0x7075, {w.bytes.begin(), w.bytes.end()});
}

// Each archive as one of the common writers makes it comes back as it was made: its name as the
// bytes the writer meant, its time to the second, wherever the writer put them.
TEST(ZipExtraction, WhatOtherWritersRecordComesBackOnDisk) {
    const std::uint16_t in2040 = (60 << 9) | (6 << 5) | 10, in2106 = (126 << 9) | (2 << 5) | 7;
    const std::uint16_t noon = 12 << 11, in2024 = (44 << 9) | (3 << 5) | 9;
    const std::string cp866 = "\x84\xae\xaa\xe3\xac\xa5\xad\xe2.txt";  // "Документ.txt" in code page 866
    const std::time_t dosNoon = std::chrono::system_clock::to_time_t(*DOSDate::decode(noon, in2024));
    auto entry = [&](std::string name, std::string extra = "", std::uint16_t date = 0, std::uint8_t madeBy = 3) {
        RawEntry e = stored(std::move(name), "data");
        e.extra = std::move(extra);
        e.dosTime = noon;
        e.dosDate = date ? date : in2024;
        e.madeBy = madeBy;
        return e;
    };
    RawEntry latin1 = entry("caf\xe9.txt");
    latin1.flags = 0x0800;  // set on every name by some Unix writers, whatever its bytes
    RawEntry localOnly = entry("local.txt");
    localOnly.localExtra = test::timestampField(1625402097);
    RawEntry undated = entry("undated.txt");
    undated.dosTime = 0;
    undated.dosDate = 0;
    const std::optional<std::time_t> now;  // the time of the extraction: the archive names none
    struct Case {
        const char* what;
        RawEntry entry;
        std::string name;
        std::optional<std::time_t> modified;
    } cases[] = {
        {"a time past 2038 as its low 32 bits", entry("2040.txt", test::timestampField(2219900889u), in2040),
         "2040.txt", 2219900889},
        {"the last time 32 bits hold", entry("2106.txt", test::timestampField(0xFFFFFFFFu), in2106), "2106.txt",
         4294967295},
        {"0xFFFFFFFF beside a date before 2038", entry("minus.txt", test::timestampField(0xFFFFFFFFu)), "minus.txt", -1},
        {"flags announcing a time that is not there", entry("flags.txt", test::extraField(0x5455, "\x01")),
         "flags.txt", dosNoon},
        {"NTFS times", entry("ntfs.txt", ntfsTimes(1625402097)), "ntfs.txt", 1625402097},
        {"NTFS times before 1970", entry("1960.txt", ntfsTimes(-315619200)), "1960.txt", -315619200},
        {"NTFS times cut short", entry("cut.txt", ntfsTimes(1625402097, 8)), "cut.txt", dosNoon},
        {"the extended field before NTFS times", entry("both.txt", ntfsTimes(1000000000) + test::timestampField(1625402097)),
         "both.txt", 1625402097},
        {"a time in the local header alone", localOnly, "local.txt", 1625402097},
        {"no date at all", undated, "undated.txt", now},
        {"a code-page name with its Unicode Path", entry(cp866, unicodePath("Документ.txt", cp866), in2024, 0),
         "Документ.txt", dosNoon},
        {"a Unicode Path for another name", entry(cp866, unicodePath("Документ.txt", "other.txt"), in2024, 0),
         "ä«¬π¼Ñ¡Γ.txt", dosNoon},
        {"a flagged name from Unix that is not UTF-8", latin1, "caf\xe9.txt", dosNoon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractJob job;
        RawArchive a;
        a.entries = {c.entry};
        const std::time_t before = std::time(nullptr);
        auto report = job.extract(a);
        const std::time_t after = std::time(nullptr);
        ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
        EXPECT_EQ(job.result(), std::vector<std::string>{c.name});
        const std::time_t modified = mtimeOf(job.destination / c.name);
        if (c.modified) {
            EXPECT_EQ(modified, *c.modified);
        } else {
            EXPECT_GE(modified, before);
            EXPECT_LE(modified, after);
        }
    }
}

// Data in front of an archive whose offsets do not count it (a self-extracting program) is passed
// over: the archive is found behind it, extracted whole, and the user told what came first.
TEST(ZipExtraction, AnArchiveBehindOtherDataIsExtractedAndSaysSo) {
    RawArchive a;
    a.entries = {folder("app/"), stored("app/a.txt", "a"), test::deflatedEntry("app/b.txt", std::string(5000, 'b'))};
    a.dataInFront = std::string(1 << 20, '\x90');
    ExtractJob job;
    auto report = job.extract(a, "setup.exe");
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    EXPECT_EQ(job.result(), (std::vector<std::string>{"app/", "app/a.txt", "app/b.txt"}));
    EXPECT_EQ(test::contents(job.destination / "app/b.txt"), std::string(5000, 'b'));
    EXPECT_EQ(report.notes, std::vector<std::string>{L("“%@” begins with data that is not part of the archive (such as "
                                                       "a self-extracting program); the archive that follows it was "
                                                       "extracted.",
                                                       "setup.exe")});

    RawArchive plain = a;
    plain.dataInFront.clear();
    ExtractJob other;
    EXPECT_TRUE(other.extract(plain).notes.empty());
}

// Folders get their archived permissions once they are filled (a read-only one still gets its
// files), under the umask, never set-id or sticky. Bits all clear record none, as for files; and
// the owner always keeps read and search, or the extracted tree could be neither opened nor
// removed.
TEST(ZipExtraction, FoldersGetTheirArchivedPermissions) {
    auto withMode = [](const char* name, std::uint32_t mode) { return stored(name, "", 040000 | mode); };
    RawArchive a;
    a.entries = {withMode("d/", 0755), withMode("d/private/", 0700), stored("d/private/f", "p"),
                 withMode("d/readonly/", 0555), withMode("d/readonly/sub/", 0500), stored("d/readonly/sub/f", "r"),
                 withMode("d/group/", 0775), withMode("d/setid/", 07775), withMode("d/none/", 0),
                 withMode("d/others/", 0075)};
    ExtractJob job;
    auto report = job.extract(a);
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    const mode_t mask = processUmask();
    const Path d = job.destination / "d";
    EXPECT_EQ(test::contents(d / "readonly/sub/f"), "r");
    EXPECT_EQ(modeOf(d / "private"), 0700u & ~mask);
    EXPECT_EQ(modeOf(d / "readonly"), 0555u & ~mask);
    EXPECT_EQ(modeOf(d / "readonly/sub"), 0500u);
    EXPECT_EQ(modeOf(d / "group"), 0775u & ~mask);
    EXPECT_EQ(modeOf(d / "setid"), 0775u & ~mask);
    EXPECT_EQ(modeOf(d / "none"), 0777u & ~mask);
    EXPECT_EQ(modeOf(d / "others"), (0075u & ~mask) | 0500u);
}

// As an ordinary user, whom permissions bind: a read-only folder at the top still moves into place
// (a move to another folder rewrites the folder's own ".."), and when nothing can be placed the
// staging folder goes all the same, read-only folders and all.
TEST(ZipExtraction, ReadOnlyFoldersArePlacedOrRemovedByAnOrdinaryUser) {
    RawArchive a;
    a.entries = {stored("ro/", "", 040555), stored("ro/inner/", "", 040555), stored("ro/inner/f.txt", "f")};
    for (bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed" : "not placed");
        ExtractJob job;
        job.archive(a);
        ASSERT_EQ(::chmod(job.dir.path().c_str(), 0777), 0);
        ASSERT_EQ(::chmod(job.destination.c_str(), 0777), 0);
        // Under /tmp: the ordinary user reaches its state folder by its full path, and the test
        // environment's temporary folder is closed to other accounts.
        TempDir stateHome("/tmp");
        ASSERT_EQ(::chmod(stateHome.path().c_str(), 0777), 0);
        const std::string state = (stateHome.path() / "state").native();
        const auto code = test::inChild(job.dir.path(), {.ordinaryUser = true}, [placed, &state] {
            // The user's own state folder, where an extraction records its staging folder.
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            OperationContext context;
            auto faulty = FaultyFileSystem::make();
            if (!placed) faulty->failCall(Call::rename, 1, EIO, 0);
            context.fileSystem = faulty;
            auto report = ZipReader::extract("test.zip", "out", context);
            return static_cast<int>(report.failures.size());
        });
        if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
        if (placed) {
            EXPECT_EQ(*code, 0);
            EXPECT_EQ(job.result(), (std::vector<std::string>{"ro/", "ro/inner/", "ro/inner/f.txt"}));
            EXPECT_EQ(modeOf(job.destination / "ro"), 0555u & ~processUmask());
        } else {
            EXPECT_EQ(*code, 1);  // the move, and no staging folder left behind
            EXPECT_EQ(job.result(), std::vector<std::string>{});
        }
    }
}

// The extended timestamp field is a true time, to the second and before 1980 too, and wins over
// the DOS words (local time of an unknown zone); folders get theirs once everything is inside.
TEST(ZipExtraction, TimesComeFromTheExtendedFieldWhereThereIsOneAndFoldersKeepTheirs) {
    const std::int32_t odd = 1625402097;     // 2021-07-04 12:34:57 UTC
    const std::int32_t before = 171979200;   // 1975-06-14 12:00:00 UTC
    const std::int32_t folderTime = 1000000001;
    RawEntry dosOnlyFolder = folder("d/old/");
    dosOnlyFolder.dosTime = (8 << 11) | (30 << 5);    // 08:30:00
    dosOnlyFolder.dosDate = (30 << 9) | (5 << 5) | 17;  // 17 May 2010
    auto timed = [](RawEntry e, std::int32_t when) {
        e.extra = test::timestampField(when);
        e.dosTime = 0;  // what a writer in another zone made of it: ignored where the field is
        e.dosDate = (1 << 5) | 1;
        return e;
    };
    RawArchive a;
    a.entries = {timed(folder("d/"), folderTime), timed(stored("d/odd.txt", "o"), odd), dosOnlyFolder,
                 timed(stored("d/old/1975.txt", "b"), before), timed(folder("d/sub/"), folderTime + 2),
                 stored("d/sub/late.txt", "written after its folder's entry")};
    ExtractJob job;
    auto report = job.extract(a);
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    const Path d = job.destination / "d";
    EXPECT_EQ(mtimeOf(d / "odd.txt"), odd);
    EXPECT_EQ(mtimeOf(d / "old/1975.txt"), before);
    EXPECT_EQ(mtimeOf(d), folderTime);
    EXPECT_EQ(mtimeOf(d / "sub"), folderTime + 2);
    EXPECT_EQ(mtimeOf(d / "old"), std::chrono::system_clock::to_time_t(*DOSDate::decode(dosOnlyFolder.dosTime, dosOnlyFolder.dosDate)));
}

// A volume whose driver dates whatever it renames, and everything a renamed folder holds (a rename
// itself keeps times here: the item is dated right before).
class DatingRenames : public FaultyFileSystem {
protected:
    int refuseRenaming(int fromFolderFd, const char* from, int, const char*) override {
        const Path item = fromFolderFd == AT_FDCWD ? Path(from) : Path("/proc/self/fd/" + std::to_string(fromFolderFd)) / from;
        std::vector<Path> items{item};
        if (fs::is_directory(fs::symlink_status(item)))
            for (const auto& inside : fs::recursive_directory_iterator(item)) items.push_back(inside.path());
        for (const Path& dated : items) ::utimensat(AT_FDCWD, dated.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
        return 0;
    }
};

// On such a volume every file and folder placed still gets its entry's time, whatever the result:
// a lone file, a lone folder, or several items in a folder named after the archive.
TEST(ZipExtraction, TimesAreKeptWhereTheVolumeDatesWhatItRenames) {
    auto timed = [](RawEntry e, std::int32_t when) {
        e.extra = test::timestampField(when);
        return e;
    };
    struct Case {
        std::vector<RawEntry> entries;
        std::map<std::string, std::int32_t> times;  // by path in the destination
    };
    const std::vector<Case> cases = {
        {{timed(stored("a.txt", "a"), 1000000001)}, {{"a.txt", 1000000001}}},
        {{timed(folder("d/"), 1000000003), timed(stored("d/a.txt", "a"), 1000000005), timed(folder("d/e/"), 1000000007),
          timed(stored("d/e/b.txt", "b"), 1000000009), timed(stored("d/f/c.txt", "c"), 1000000011)},
         {{"d", 1000000003}, {"d/a.txt", 1000000005}, {"d/e", 1000000007}, {"d/e/b.txt", 1000000009}, {"d/f/c.txt", 1000000011}}},
        {{timed(stored("top.txt", "t"), 1000000013), timed(folder("d/"), 1000000015), timed(stored("d/a.txt", "a"), 1000000017)},
         {{"pack/top.txt", 1000000013}, {"pack/d", 1000000015}, {"pack/d/a.txt", 1000000017}}},
    };
    for (const Case& c : cases) {
        ExtractJob job;
        job.context.fileSystem = std::make_shared<DatingRenames>();
        RawArchive a;
        a.entries = c.entries;
        const auto report = job.extract(a, "pack.zip");
        ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
        for (const auto& [name, when] : c.times) EXPECT_EQ(mtimeOf(job.destination / name), when) << name;
    }
}

// Made where the separator is a backslash, a name ending in one is a folder, whatever its
// attributes say; made on Unix, the backslash is part of a file's name.
TEST(ZipExtraction, AFolderNamedWithBackslashesOnAnotherSystemIsAFolder) {
    RawEntry fat = stored("d\\e\\", "", 0);
    fat.madeBy = 0;
    RawEntry inside = stored("d\\e\\f.txt", "f", 0);
    inside.madeBy = 0;
    RawEntry empty = stored("d\\g\\", "", 0);
    empty.madeBy = 0;
    ExtractJob job;
    RawArchive a;
    a.entries = {fat, inside, empty};
    ASSERT_TRUE(job.extract(a).isCompleteSuccess());
    EXPECT_EQ(job.result(), (std::vector<std::string>{"d/", "d/e/", "d/e/f.txt", "d/g/"}));

    ExtractJob unix;
    a.entries = {stored("x/a\\", "on Unix a name")};
    ASSERT_TRUE(unix.extract(a).isCompleteSuccess());
    EXPECT_EQ(unix.result(), (std::vector<std::string>{"x/", "x/a\\"}));
}

// Entries that could not be written take away the folders made only on their way; folders the
// archive names stay. The report counts entries (a folder in what it holds), none until placed.
TEST(ZipExtraction, FoldersMadeOnlyForFailedEntriesGoAndTheCountSaysWhatCameOut) {
    auto unsupported = [](std::string name) {
        RawEntry e = stored(std::move(name), "data");
        e.method = 12;
        return e;
    };
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        std::vector<std::string> result;
        std::int64_t done, total;
    } cases[] = {
        {"beside a written file", {unsupported("a/b/c/odd.bin"), stored("a/ok.txt", "ok")}, {"a/", "a/ok.txt"}, 1, 2},
        {"alone", {unsupported("x/y/odd.bin")}, {}, 0, 1},
        {"in a folder the archive names", {folder("e/"), folder("e/sub/"), unsupported("e/sub/deep/odd.bin")},
         {"e/", "e/sub/"}, 0, 1},
        {"several at the top", {unsupported("p/odd.bin"), stored("q.txt", "q"), stored("r/s.txt", "s"), folder("t/")},
         {"test/", "test/q.txt", "test/r/", "test/r/s.txt", "test/t/"}, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractJob job;
        RawArchive a;
        a.entries = c.entries;
        auto report = job.extract(a);
        EXPECT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(job.result(), c.result);
        ASSERT_TRUE(report.tally);
        EXPECT_EQ(report.tally->work, OperationReport::Tally::Work::extracted);
        EXPECT_EQ(report.tally->done, c.done);
        EXPECT_EQ(report.tally->total, c.total);
    }
}

TEST(ZipExtraction, UnsafeEntriesAreRefusedAndTheRestExtracted) {
    ExtractJob job;
    RawArchive a;
    RawEntry secret = stored("d/secret", "s");
    secret.flags = 1;
    RawEntry odd = stored("d/odd", "o");
    odd.method = 12;
    RawEntry bad = stored("d/bad", "data");
    bad.crc = 1234;
    a.entries = {stored("../evil.txt", "e"), stored("/etc/evil", "e"), stored("d/ok.txt", "ok"), secret, odd, bad,
                 stored("d/ok.txt", "again"), stored("..\\unsafe-and-encrypted", "x")};
    a.entries.back().flags = 1;
    a.entries.back().madeBy = 0;  // made on Unix, a backslash would be part of the name
    auto report = job.extract(a);
    EXPECT_EQ(job.result(), (std::vector<std::string>{"d/", "d/ok.txt"}));
    EXPECT_EQ(test::contents(job.destination / "d/ok.txt"), "ok");
    EXPECT_EQ(messages(report), (std::vector<std::string>{
                                    ZipError::unsafePath("../evil.txt").message(),
                                    ZipError::unsafePath("/etc/evil").message(),
                                    ZipError::encrypted("d/secret").message(),
                                    ZipError::unsupportedMethod("d/odd", 12).message(),
                                    ZipError::checksumMismatch("d/bad").message(),
                                    FileOperationError::itemExists("ok.txt").message(),
                                    ZipError::unsafePath("..\\unsafe-and-encrypted").message(),
                                }));
    EXPECT_EQ(report.failures[0].url, Path(job.dir / "test.zip").native() + "/../evil.txt");
    EXPECT_EQ(report.failures[1].url, Path(job.dir / "test.zip").native() + "//etc/evil");
    EXPECT_EQ(report.completed.size(), 1u);
}

// Archives that must leave the destination exactly as it was, each with the one failure it gives.
TEST(ZipExtraction, RefusalsLeaveNothingBehind) {
    RawArchive truncated;
    truncated.entries = {stored("a.txt", std::string(1000, 'a'))};
    std::string cut = truncated.bytes().substr(0, 600);
    RawArchive pastEnd = truncated;
    pastEnd.directoryOffset = 5000;
    RawArchive zip64 = truncated;
    zip64.entries[0].uncompressedSize = 0xFFFFFFFF;

    RawArchive climbing;
    climbing.entries = {link("up", "../etc/passwd"), link("abs", "/etc")};
    RawArchive lone;  // the lone link would sit beside its target in the destination
    lone.entries = {link("evil", "Documents/secret.txt")};
    RawArchive bomb;  // more data than declared: stopped at the declared size
    bomb.entries = {test::deflatedEntry("bomb.bin", std::string(1 << 20, '\0'))};
    bomb.entries[0].uncompressedSize = 1000;
    RawArchive garbled;
    garbled.entries = {test::deflatedEntry("g.txt", "hello hello hello hello")};
    garbled.entries[0].data = "\xff\xff\xff\xff";
    RawArchive cutStream;  // the compressed data ends before its stream does
    cutStream.entries = {test::deflatedEntry("garbage.bin", std::string(5000, 'x') + std::string(5000, 'y'))};
    cutStream.entries[0].data.resize(cutStream.entries[0].data.size() / 2);
    RawArchive shortData;  // the entry claims more data than the archive holds, past its directory
    shortData.entries = {stored("s.txt", "short")};
    shortData.entries[0].centralCompressedSize = 1 << 20;
    shortData.entries[0].uncompressedSize = 1 << 20;
    RawArchive intoDirectory;  // the entry's data runs a few bytes into the central directory
    intoDirectory.entries = {stored("a.txt", "a")};
    intoDirectory.entries[0].centralCompressedSize = 1 + 10;
    intoDirectory.entries[0].uncompressedSize = 1 + 10;
    RawArchive sameHeader;  // one local header listed twice
    sameHeader.entries = {stored("a.txt", "a"), stored("a.txt", "a")};
    sameHeader.entries[1].centralOffset = 0;
    RawArchive manyNames;  // one payload under several names
    manyNames.entries = {stored("1.bin", "x"), stored("2.bin", "x"), stored("3.bin", "x")};
    manyNames.entries[1].centralOffset = manyNames.entries[2].centralOffset = 0;
    RawArchive quoted;  // a's data holds b's local header and data, so that b comes out twice
    quoted.entries = {stored("a.txt", "a"), stored("b.txt", "b")};
    {
        std::string span = quoted.bytes().substr(30 + 5, 1 + 30 + 5 + 1);
        quoted.entries[0].centralCompressedSize = quoted.entries[0].uncompressedSize = std::uint32_t(span.size());
        quoted.entries[0].crc = test::crcOf(span);
    }
    RawArchive otherName;  // the local header names another item than the directory
    otherName.entries = {stored("a.txt", "a")};
    otherName.entries[0].localName = "b.txt";
    RawArchive badHeader;
    badHeader.entries = {stored("h.txt", "h")};
    badHeader.entries[0].centralOffset = 3;
    RawArchive longLink;
    longLink.entries = {link("l", std::string(1025, 'a'))};

    Path test = "test.zip";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> messages;
        std::vector<std::string> urls;  // relative to the archive; "" for the archive itself
    } cases[] = {
        {"truncated", cut, {ZipError::notAZip().message()}, {""}},
        {"directory past the end", pastEnd.bytes(), {ZipError::notAZip().message()}, {""}},
        {"zip64", zip64.bytes(), {ZipError::zip64Unsupported().message()}, {""}},
        {"not an archive", "just some text that is long enough", {ZipError::notAZip().message()}, {""}},
        {"links climbing out",
         climbing.bytes(),
         {ZipError::unsafeLink("up").message(), ZipError::unsafeLink("abs").message()},
         {"/up", "/abs"}},
        {"lone link", lone.bytes(), {ZipError::unsafeLink("evil").message()}, {"/evil"}},
        {"bomb", bomb.bytes(), {ZipError::corrupt("bomb.bin").message()}, {"/bomb.bin"}},
        {"garbled", garbled.bytes(), {ZipError::corrupt("g.txt").message()}, {"/g.txt"}},
        {"compressed data cut short", cutStream.bytes(), {ZipError::corrupt("garbage.bin").message()}, {"/garbage.bin"}},
        {"short data", shortData.bytes(), {ZipError::notAZip().message()}, {""}},
        {"data into the directory", intoDirectory.bytes(), {ZipError::notAZip().message()}, {""}},
        {"one header listed twice", sameHeader.bytes(), {ZipError::notAZip().message()}, {""}},
        {"one payload under several names", manyNames.bytes(), {ZipError::notAZip().message()}, {""}},
        {"quoted local header", quoted.bytes(), {ZipError::notAZip().message()}, {""}},
        {"local name differs", otherName.bytes(), {ZipError::notAZip().message()}, {""}},
        {"bad local header", badHeader.bytes(), {ZipError::corrupt("h.txt").message()}, {"/h.txt"}},
        {"link target too long", longLink.bytes(), {ZipError::unsafeLink("l").message()}, {"/l"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractJob job;
        job.dir.write("out/existing.txt", "keep");
        Path archive = job.dir.write("test.zip", c.bytes);
        auto report = job.extract(archive);
        EXPECT_EQ(messages(report), c.messages);
        for (std::size_t i = 0; i < std::min(c.urls.size(), report.failures.size()); ++i)
            EXPECT_EQ(report.failures[i].url, Path(archive.native() + c.urls[i]));
        EXPECT_TRUE(report.completed.empty());
        EXPECT_TRUE(report.undoChanges.empty());
        // Only what was there before: no staging folder, no partial item.
        EXPECT_EQ(job.result(), std::vector<std::string>{"existing.txt"});
    }
}

// Writers that knew no ZIP64 kept only the low 16 bits of a count past 65,535, and others
// miscount: every entry the directory lists comes out, and the report says that the counts differ.
TEST(ZipExtraction, EveryEntryOfAnArchiveThatMiscountsItsEntriesComesOut) {
    RawArchive countedAsOne;
    countedAsOne.entries = {stored("pair/a.txt", "a"), stored("pair/b.txt", "b")};
    countedAsOne.count = 1;
    RawArchive wrapped;  // 65,536 + 3 entries: the count reads 3
    for (int i = 0; i < 65536 + 3; ++i) wrapped.entries.push_back(stored("many/" + std::to_string(i)));
    struct Case {
        const char* what;
        RawArchive archive;
        std::size_t entries;
        long long counted;
    } cases[] = {{"counted as one", countedAsOne, 2, 1}, {"count wrapped", wrapped, 65536 + 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractJob job;
        const auto report = job.extract(c.archive, "test.zip");
        ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
        EXPECT_EQ(job.result().size(), c.entries + 1);  // and the folder that holds them
        ASSERT_TRUE(report.tally);
        EXPECT_EQ(report.tally->done, static_cast<std::int64_t>(c.entries));
        EXPECT_EQ(report.notes,
                  std::vector<std::string>{L("“%@” gives its number of entries as %lld, but its directory lists %lld of "
                                             "them; every entry listed was read.",
                                             "test.zip", c.counted, static_cast<long long>(c.entries))});
    }
}

// Layouts that honest writers make and that no overlap check may refuse: entries streamed with a
// data descriptor and a ZIP64-marked local header, empty entries back to back, a directory that
// lists the entries in another order than they are stored.
TEST(ZipExtraction, StreamedEntriesAndADirectoryInAnotherOrderExtract) {
    RawEntry text = test::deflatedEntry("d/text.txt", std::string(5000, 't'));
    text.streamed = true;
    RawEntry plain = stored("d/plain.bin", "plain");
    plain.streamed = true;
    RawArchive a;
    a.entries = {folder("d/"), text, stored("d/empty"), stored("d/also empty"), plain, stored("d/last.txt", "last")};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "directory reversed" : "directory in stored order");
        a.directoryReversed = reversed;
        ExtractJob job;
        auto report = job.extract(a);
        ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
        EXPECT_EQ(job.result(), (std::vector<std::string>{"d/", "d/also empty", "d/empty", "d/last.txt", "d/plain.bin",
                                                          "d/text.txt"}));
        EXPECT_EQ(test::contents(job.destination / "d/text.txt"), std::string(5000, 't'));
        EXPECT_EQ(test::contents(job.destination / "d/plain.bin"), "plain");
        EXPECT_EQ(test::contents(job.destination / "d/last.txt"), "last");
    }
}

// Links that lead through other links of the archive are refused, each said as what it is.
TEST(ZipExtraction, LinksInsideTheItemSurvive) {
    ExtractJob job;
    RawArchive a;
    a.entries = {folder("top/"),        stored("top/file.txt", "f"), link("top/sibling", "file.txt"),
                 link("top/sub/up", "../file.txt"), link("top/l1", "l2/x"), link("top/l2", "sub"),
                 link("top/self", "self"), link("top/ring1", "sub/../ring2"), link("top/ring2", "ring1"),
                 link("top/into-ring", "ring2/x"), link("top/empty", ""), link("top/out", "l2/../../..")};
    auto report = job.extract(a);
    EXPECT_EQ(messages(report), (std::vector<std::string>{
                                    ZipError::linkThroughLink("top/l1").message(), ZipError::linkLoop("top/self").message(),
                                    ZipError::linkLoop("top/ring1").message(), ZipError::linkLoop("top/ring2").message(),
                                    ZipError::linkLoop("top/into-ring").message(),
                                    ZipError::linkWithoutTarget("top/empty").message(),
                                    ZipError::unsafeLink("top/out").message()}));
    EXPECT_EQ(job.result(), (std::vector<std::string>{"top/", "top/file.txt", "top/l2 -> sub", "top/sibling -> file.txt",
                                                      "top/sub/", "top/sub/up -> ../file.txt"}));
    EXPECT_EQ(test::contents(job.destination / "top/sub/up"), "f");
}

// The pane shows a folder reached through a link as any other: extraction goes into the folder
// the link leads to, as a copy there would.
TEST(ZipExtraction, IntoAFolderReachedThroughALink) {
    ExtractJob job;
    ::symlink("out", (job.dir / "via").c_str());
    RawArchive a;
    a.entries = {stored("doc/a.txt", "a"), link("doc/l", "a.txt")};
    auto report = ZipReader::extract(job.archive(a), job.dir / "via", job.context);
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    EXPECT_EQ(job.result(), (std::vector<std::string>{"doc/", "doc/a.txt", "doc/l -> a.txt"}));
    EXPECT_EQ(report.completed.at(0).destination, job.dir / "via/doc");
}

TEST(ZipExtraction, ALinkBesideOtherTopLevelItemsMayPointAtThem) {
    ExtractJob job;
    RawArchive a;
    a.entries = {stored("a.txt", "a"), link("dir/to-a", "../a.txt"), link("l", "a.txt")};
    auto report = job.extract(a, "two.zip");
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    EXPECT_EQ(job.result(), (std::vector<std::string>{"two/", "two/a.txt", "two/dir/", "two/dir/to-a -> ../a.txt",
                                                      "two/l -> a.txt"}));
}

TEST(ZipExtraction, ALinkLeftAloneAtTheTopIsNeverPlaced) {
    // The other top-level entry fails, so the link would be the whole result and point beside it.
    ExtractJob job;
    RawArchive a;
    RawEntry locked = stored("b.txt", "b");
    locked.crc = 1;
    a.entries = {link("evil", "Documents/secret.txt"), locked};
    auto report = job.extract(a);
    EXPECT_EQ(messages(report), (std::vector<std::string>{ZipError::checksumMismatch("b.txt").message(),
                                                          ZipError::unsafeLink("evil").message()}));
    EXPECT_TRUE(job.result().empty());
}

TEST(ZipExtraction, ALinkClimbingOutOfTheOnlyItemLeftIsRemoved) {
    // With b.txt failing, dir is placed on its own: "../" from inside it now means the destination,
    // even where nothing exists there yet.
    ExtractJob job;
    RawArchive a;
    RawEntry locked = stored("b.txt", "b");
    locked.crc = 1;
    a.entries = {stored("dir/f.txt", "f"), link("dir/up", "../Documents/secret.txt"), link("dir/in", "f.txt"),
                 locked};
    auto report = job.extract(a);
    EXPECT_EQ(messages(report), (std::vector<std::string>{ZipError::checksumMismatch("b.txt").message(),
                                                          ZipError::unsafeLink("dir/up").message()}));
    EXPECT_EQ(job.result(), (std::vector<std::string>{"dir/", "dir/f.txt", "dir/in -> f.txt"}));

    // Climbing out and back in by name reaches whatever already has that name once the item is
    // placed under another one.
    ExtractJob taken;
    taken.dir.write("out/dir/f.txt", "mine");
    a.entries = {stored("dir/f.txt", "f"), link("dir/back", "../dir/f.txt"), locked};
    report = taken.extract(a);
    EXPECT_EQ(messages(report), (std::vector<std::string>{ZipError::checksumMismatch("b.txt").message(),
                                                          ZipError::unsafeLink("dir/back").message()}));
    EXPECT_EQ(taken.result(), (std::vector<std::string>{"dir 2/", "dir 2/f.txt", "dir/", "dir/f.txt"}));
}

TEST(ZipExtraction, ResourceForksAreIgnoredAndEmptyArchivesMakeNothing) {
    ExtractJob job;
    RawArchive a;
    a.entries = {stored("doc.txt", "doc"), folder("__MACOSX/"), stored("__MACOSX/._doc.txt", std::string(50, 'r'))};
    auto report = job.extract(a);
    EXPECT_TRUE(report.isCompleteSuccess());
    EXPECT_EQ(job.result(), std::vector<std::string>{"doc.txt"});
    auto p = job.progress.snapshot();
    EXPECT_EQ(p.totalItems, 1);
    EXPECT_EQ(p.totalBytes, 3);
    EXPECT_EQ(p.completedBytes, 3);

    ExtractJob empty;
    report = empty.extract(RawArchive{});
    EXPECT_TRUE(report.isCompleteSuccess());
    EXPECT_TRUE(report.completed.empty());
    EXPECT_TRUE(empty.result().empty());
}

TEST(ZipExtraction, APipeNamedLikeAnArchiveIsRefusedWithoutWaitingForAWriter) {
    ExtractJob job;
    Path fifo = job.dir / "pipe.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pending = std::async(std::launch::async, [&] { return job.extract(fifo); });
    if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Give the blocked reader a writer so that the test can end.
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        pending.wait();
        if (writer >= 0) ::close(writer);
        FAIL() << "the extraction waited for something to write into the pipe";
    }
    auto report = pending.get();
    EXPECT_EQ(messages(report), (std::vector<std::string>{ZipError::notAZip().message()}));
    EXPECT_TRUE(job.result().empty());
}

TEST(ZipExtraction, DeclaredSizesBeyondTheFreeSpaceAreRefusedUpFront) {
    ExtractJob job;
    RawArchive a;
    // 20,000 entries declaring almost 4 GiB each: 80 TiB, more than any test machine has.
    for (int i = 0; i < 20000; ++i) {
        RawEntry e = stored("f" + std::to_string(i));
        e.uncompressedSize = 0xFFFFFFFE;
        a.entries.push_back(e);
    }
    auto report = job.extract(a);
    ASSERT_EQ(report.failures.size(), 1u);
    auto error = report.failures[0].errorAs<FileOperationError>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(std::holds_alternative<FileOperationError::InsufficientSpace>(error->value()));
    EXPECT_TRUE(job.result().empty());
}

TEST(ZipExtraction, CancellingDuringALargeEntryLeavesNothing) {
    ExtractJob job;
    std::string text;
    for (std::uint64_t i = 0; text.size() < (48u << 20); ++i) text += "line " + std::to_string(i * 7919 % 100003) + " of a large entry\n";
    RawArchive a;
    a.entries = {folder("big/"), test::deflatedEntry("big/large.txt", text)};
    Path archive = job.archive(a);

    std::atomic<bool> done = false;
    std::thread canceller([&] {
        while (job.progress.snapshot().completedBytes == 0 && !done) std::this_thread::yield();
        job.token.cancel();
    });
    auto report = job.extract(archive);
    done = true;
    canceller.join();
    if (!report.cancelled && report.isCompleteSuccess()) GTEST_SKIP() << "the extraction finished before the cancel arrived";
    EXPECT_TRUE(report.cancelled);
    EXPECT_LT(job.progress.snapshot().completedBytes, static_cast<std::int64_t>(text.size()));
    EXPECT_TRUE(job.result().empty());
}

// kill -9 in the middle of an extraction: only whole files under the entries' names, and
// nothing of the result in the destination.
TEST(ZipExtraction, AnExtractionKilledMidEntryLeavesNoHalfFileUnderItsName) {
    ExtractJob job;
    std::string big(8 << 20, '\0');
    std::mt19937 rng(7);
    for (auto& c : big) c = static_cast<char>(rng());
    RawArchive a;
    a.entries = {stored("small.txt", "small"), stored("big.bin", big)};
    const Path archive = job.archive(a, "pack.zip");
    // The small file is one write; the big one is killed after its first block.
    auto status = test::inChild(job.dir.path(), {}, [&] {
        job.context.fileSystem = std::make_shared<test::KillingFileSystem>(3);
        job.extract(archive);
        return 0;
    });
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 128 + SIGKILL);
    for (const auto& name : test::namesIn(job.destination)) EXPECT_EQ(name.rfind('.', 0), 0u) << name;
    EXPECT_EQ(test::halfMadeFiles(job.destination, {{"small.txt", "small"}, {"big.bin", big}}), std::vector<std::string>{});
}

// A staging folder that a killed extraction left goes with the next extraction into its folder;
// one that another extraction still fills stays, and so does one of the user's under that name.
TEST(ZipExtraction, AStagingFolderLeftByAKilledRunGoesWithTheNextExtractionThere) {
    ExtractJob job;
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", job.dir / "state");
    const std::string left = ".vm-extract-00000000-0000-4000-8000-000000000001";
    const std::string filling = ".vm-extract-00000000-0000-4000-8000-000000000002";
    const std::string users = ".vm-extract-00000000-0000-4000-8000-000000000003";
    const int destinationFd = ::open(job.destination.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Leftovers::Record fillingRecord;
    for (const auto& name : {left, filling, users}) {
        Leftovers::Record record;
        if (name != users) record = Leftovers::record(destinationFd, name, Leftovers::Role::staging);
        job.dir.write("out/" + name + "/big/part.bin", std::string(1 << 16, 'p'));
        // Deeper than any path can name, as an archive's entry made it before it was killed.
        if (name == left) {
            int fd = ::open((job.destination / name).c_str(), O_RDONLY | O_DIRECTORY);
            for (int level = 0; level < 3000 && fd >= 0; ++level) {
                ::mkdirat(fd, "e", 0700);
                const int next = ::openat(fd, "e", O_RDONLY | O_DIRECTORY);
                ::close(fd);
                fd = next;
            }
            ::close(::openat(fd, "part", O_WRONLY | O_CREAT, 0600));
            ::close(fd);
        }
        test::setModified(job.destination / name, 1'000'000'000, 0);
        if (name == filling) fillingRecord = std::move(record);
    }
    ::close(destinationFd);
    RawArchive a;
    a.entries = {stored("small.txt", "small")};
    auto report = job.extract(a);
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    EXPECT_EQ(test::namesIn(job.destination), (std::vector<std::string>{filling, users, "small.txt"}));
}

// Where no record of a staging folder can be written, none is made: the extraction is refused
// with the reason, and nothing is left behind in the destination.
TEST(ZipExtraction, NoStagingFolderIsMadeWithoutARecord) {
    test::English english;
    ExtractJob job;
    job.dir.write("state", "a file where the state folder should be");
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", job.dir / "state");
    RawArchive a;
    a.entries = {stored("small.txt", "small")};
    const auto texts = messages(job.extract(a));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("“test.zip” was left as it was: a note of the hidden steps"), std::string::npos) << texts[0];
    EXPECT_EQ(test::namesIn(job.destination), std::vector<std::string>{});
}

// In a folder that another account may write (not sticky), that account can rename the hidden
// staging folder away while an archive with several items at its top is extracted, and put a
// folder of its own under its name: what is placed is still what was extracted, and the other
// account's folder is left to it.
TEST(ZipExtraction, AnotherAccountSwappingTheStagingFolderHasNothingOfItsOwnPlaced) {
    ExtractJob job;
    RawArchive a;
    a.entries = {stored("a.txt", "a"), test::deflatedEntry("big.bin", std::string(96 << 20, '\0'))};
    const Path archive = job.archive(a, "two-top.zip");
    ASSERT_EQ(::chmod(job.destination.c_str(), 0777), 0);
    // The other account is forked before the extraction starts, from this thread: a child forked
    // while another thread of this process holds a lock (the allocator's) can wait on it forever.
    std::fflush(nullptr);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (::chdir(job.destination.c_str()) != 0 || (::geteuid() == 0 && !test::becomeAccount(test::Account{})))
            ::_exit(125);
        try {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < until) {
                std::string staging;
                for (const auto& item : fs::directory_iterator("."))
                    if (item.path().filename().native().starts_with(".vm")) staging = item.path().filename();
                if (staging.empty()) continue;
                // Once the extraction is under way in it.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (::rename(staging.c_str(), "moved-away") != 0 || ::mkdir(staging.c_str(), 0777) != 0) ::_exit(1);
                std::ofstream((staging + "/install.sh").c_str()) << "#!/bin/sh\n";
                ::_exit(0);
            }
        } catch (...) {
            ::_exit(124);
        }
        ::_exit(2);
    }
    const auto report = job.extract(archive);
    int status = 0;
    while (::waitpid(other, &status, 0) < 0 && errno == EINTR) {
    }
    const int swapped = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (swapped == 125) GTEST_SKIP() << "cannot become an ordinary user here";
    ASSERT_EQ(swapped, 0) << "the other account never swapped the staging folder";
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(report.completed[0].destination, job.destination / "two-top");
    EXPECT_EQ(tree(job.destination / "two-top"), (std::vector<std::string>{"a.txt", "big.bin"}));
    EXPECT_EQ(fs::file_size(job.destination / "two-top/big.bin"), 96u << 20);
    std::vector<std::string> planted;
    for (const auto& item : fs::directory_iterator(job.destination))
        if (item.path().filename().native().starts_with(".vm")) planted = tree(item.path());
    EXPECT_EQ(planted, std::vector<std::string>{"install.sh"});
    EXPECT_EQ(tree(job.destination / "moved-away"), std::vector<std::string>{});
}

// What stands under the new name right after the move is checked to be what was moved: an item
// swapped in at that moment is said, never reported as the result (nor selected in the pane).
TEST(ZipExtraction, AResultReplacedAsItIsPlacedIsSaidAndNotTakenForIt) {
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "several items at the top" : "one item at the top");
        ExtractJob job;
        auto faulty = FaultyFileSystem::make();
        job.context.fileSystem = faulty;
        const std::string name = several ? "pack" : "one";
        const Path out = job.destination;
        FaultyFileSystem* volume = faulty.get();
        volume->beforeNext(Call::rename, [volume, out, name] {
            volume->beforeNext(Call::status, [out, name] {
                fs::rename(out / name, out / "taken");
                fs::create_directory(out / name);
            });
        });
        RawArchive a;
        a.entries = {stored("one/a.txt", "a")};
        if (several) a.entries.push_back(stored("b.txt", "b"));
        const auto report = job.extract(a, "pack.zip");
        EXPECT_EQ(messages(report), std::vector<std::string>{ZipError::replaced(name).message()});
        EXPECT_TRUE(report.completed.empty());
        EXPECT_TRUE(report.undoChanges.empty());
    }
}

// An entry thousands of folders deep, a few kilobytes of archive, is refused before anything is
// made for it, its name cut short in the sentence; the deepest entry extraction makes comes out.
TEST(ZipExtraction, EntriesDeeperThanExtractionGoesAreRefusedBeforeAnythingIsMade) {
    std::string deepest, tooDeep, farTooDeep;
    for (std::size_t level = 1; level < ZipReader::maximumDepth; ++level) deepest += "d/";
    tooDeep = deepest + "d/too-deep.txt";
    deepest += "deepest.txt";
    for (int level = 0; level < 12000; ++level) farTooDeep += "e/";
    ExtractJob job;
    RawArchive a;
    a.entries = {stored(deepest, "x"), stored(tooDeep, "y"), folder(farTooDeep)};
    const auto report = job.extract(a);
    EXPECT_EQ(messages(report), (std::vector<std::string>{ZipError::tooDeep(tooDeep).message(),
                                                          ZipError::tooDeep(farTooDeep).message()}));
    EXPECT_LT(messages(report).back().size(), 200u);
    const auto result = job.result();
    ASSERT_EQ(result.size(), ZipReader::maximumDepth);
    EXPECT_EQ(result.back(), deepest);
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(report.completed[0].destination, job.destination / "d");
}

// An archive's entries under the names kept for the hidden items of ours are refused, each said;
// the rest is extracted, and nothing of the user's under such a name goes with a later extraction.
TEST(ZipExtraction, EntriesUnderOurHiddenFormsAreRefusedAndTheUsersOwnStay) {
    test::English english;
    ExtractJob job;
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", job.dir / "state");
    const std::string staging = ".vm-extract-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    RawArchive a;
    a.entries = {stored("Kept/" + staging + "/precious.txt", "precious"), stored("Kept/.vm-partial-0123abcd", "p"),
                 stored("Kept/.x.vm-replacing-0123abcd", "x"), stored("Kept/.vmr0123abcd", "r"),
                 stored("Kept/plain.txt", "plain")};
    auto report = job.extract(a);
    const auto texts = messages(report);
    ASSERT_EQ(texts.size(), 4u);
    for (const auto& text : texts)
        EXPECT_NE(text.find("can’t be used as a name: names of this form are kept for the hidden items"), std::string::npos)
            << text;
    EXPECT_EQ(job.result(), (std::vector<std::string>{"Kept/", "Kept/plain.txt"}));

    // The same names, made by the user (copied by another tool, say), stay through later extractions.
    for (const std::string& name : {staging + "/precious.txt", std::string(".vm-partial-0123abcd"),
                                   std::string(".x.vm-replacing-0123abcd")})
        job.dir.write("out/Kept/" + name, "the user's");
    for (int round = 0; round < 2; ++round) {
        RawArchive b;
        b.entries = {stored("more" + std::to_string(round) + ".txt", "more")};
        job.destination = job.dir / "out/Kept";
        ASSERT_TRUE(job.extract(b).isCompleteSuccess());
    }
    EXPECT_EQ(test::contents(job.dir / "out/Kept" / staging / "precious.txt"), "the user's");
    EXPECT_EQ(test::contents(job.dir / "out/Kept/.vm-partial-0123abcd"), "the user's");
    EXPECT_EQ(test::contents(job.dir / "out/Kept/.x.vm-replacing-0123abcd"), "the user's");
}

TEST(ZipExtraction, WhatTheWriterWritesComesBackTheSame) {
    TempDir src;
    src.write("Tree/text.txt", std::string(300000, 't'));
    src.write("Tree/empty", "");
    src.mkdir("Tree/Empty Folder");
    src.write("Tree/Caf\xc3\xa9/n\xc3\xa4me.txt", "utf8");
    ::symlink("text.txt", (src / "Tree/link").c_str());
    ::chmod((src / "Tree/text.txt").c_str(), 0700);
    ASSERT_TRUE(ZipWriter::compress({src / "Tree"}, src / "tree.zip", OperationContext{}).isCompleteSuccess());
    ExtractJob job;
    auto report = job.extract(src / "tree.zip");
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    EXPECT_EQ(tree(job.destination / "Tree"), tree(src / "Tree"));
    EXPECT_EQ(test::contents(job.destination / "Tree/text.txt"), std::string(300000, 't'));
    struct stat before, after;
    ASSERT_EQ(::lstat((src / "Tree/text.txt").c_str(), &before), 0);
    ASSERT_EQ(::lstat((job.destination / "Tree/text.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0700u);
    EXPECT_LE(before.st_mtime - after.st_mtime, 1);  // DOS times have two-second steps
}

TEST(ZipExtraction, NamesComeBackAsTheyWereStored) {
    TempDir src;
    src.write("Names/caf\xe9.txt", "latin-1");  // not UTF-8
    src.write("Names/back\\slash", "one name");
    src.write("Names/back/slash", "a folder and a file");
    ASSERT_TRUE(ZipWriter::compress({src / "Names"}, src / "names.zip", OperationContext{}).isCompleteSuccess());
    ExtractJob job;
    auto report = job.extract(src / "names.zip");
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    EXPECT_EQ(tree(job.destination), (std::vector<std::string>{"Names/", "Names/back/", "Names/back/slash",
                                                               "Names/back\\slash", "Names/caf\xe9.txt"}));
    EXPECT_EQ(test::contents(job.destination / "Names/back\\slash"), "one name");
    EXPECT_EQ(test::contents(job.destination / "Names/caf\xe9.txt"), "latin-1");
}

// A full volume stops the extraction as it stops a copy: what is left would fail too, and an
// incomplete tree is never placed.
TEST(ZipExtraction, AFullVolumeStopsWithNothingPlaced) {
    RawArchive a;
    a.entries = {folder("d/"), stored("d/a.txt", "a"), link("d/l", "a.txt"), stored("d/b.txt", "b"), stored("e.txt", "e")};
    struct Case {
        const char* what;
        Call call;
        int nth;  // the staging folder and the folder inside it are the first folders made
        int code;
        const char* entry;
    } cases[] = {
        {"writing a file", Call::write, 1, ENOSPC, "d/a.txt"},
        {"making a folder", Call::makeFolder, 3, EDQUOT, "d/"},
        {"making a link", Call::link, 1, ENOSPC, "d/l"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractJob job;
        auto faulty = FaultyFileSystem::make();
        faulty->failCall(c.call, c.nth, c.code, 0);
        job.context.fileSystem = faulty;
        Path archive = job.archive(a);
        auto report = job.extract(archive);
        ASSERT_EQ(report.failures.size(), 1u) << ::testing::PrintToString(messages(report));
        EXPECT_EQ(report.failures[0].url, Path(archive.native() + "/" + c.entry));
        auto* error = report.failures[0].errorAs<FileOperationError>();
        ASSERT_NE(error, nullptr);
        auto* system = error->as<FileOperationError::System>();
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->code, c.code);
        EXPECT_EQ(report.abortReason,
                  L("The destination volume is full (%@). Remaining items were not processed.", systemErrorText(c.code)));
        EXPECT_TRUE(report.completed.empty());
        EXPECT_TRUE(job.result().empty());  // nothing placed, no staging folder left
    }
}

// A read error on the archive fails its entry alone: the others are all extracted.
TEST(ZipExtraction, AReadErrorFailsOnlyItsEntry) {
    ExtractJob job;
    RawArchive a;
    a.entries = {stored("a.txt", "a"), stored("b.txt", "b"), stored("c.txt", "c")};
    Path archive = job.archive(a, "abc.zip");
    auto faulty = FaultyFileSystem::make();
    // Two reads find the directory and three its entries' local headers; then each entry's data
    // takes one.
    faulty->failCall(Call::read, 7, EIO);
    job.context.fileSystem = faulty;
    auto report = job.extract(archive);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, Path(archive.native() + "/b.txt"));
    EXPECT_EQ(report.failures[0].message(), FileOperationError::system(EIO, SystemAction::read, archive).message());
    EXPECT_EQ(job.result(), (std::vector<std::string>{"abc/", "abc/a.txt", "abc/c.txt"}));
}

// Deeper than PATH_MAX: about 6,300 bytes of path, every folder reached through its parent.
TEST(ZipExtraction, ATreeDeeperThanAPathCanNameGoesThereAndBack) {
    TempDir src;
    const int depth = 300;
    const std::string folderName = "a-folder-of-20-bytes";
    {
        int fd = ::open(src.mkdir("Deep").c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < depth && fd >= 0; ++level) {
            std::string text = "level " + std::to_string(level);
            int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0640);
            ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(file);
            ::mkdirat(fd, folderName.c_str(), 0750);
            int next = ::openat(fd, folderName.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ::close(fd);
    }
    ExtractJob job;
    auto zipped = ZipWriter::compress({src / "Deep"}, src / "deep.zip", job.context);
    ASSERT_TRUE(zipped.isCompleteSuccess()) << zipped.failures.at(0).message();
    auto report = job.extract(src / "deep.zip");
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report).at(0);
    // Files and folders get their own modes back.
    auto listing = [](const Path& root) {
        return test::shellOutput("cd " + test::quoted(root) +
                                 " && find . -type f -printf 'f %m %s %p\\n' -o -printf '%y %m %p\\n' | LC_ALL=C sort");
    };
    std::string expected = listing(src / "Deep");
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2 * depth + 1);
    EXPECT_EQ(listing(job.destination / "Deep"), expected);
    // The deepest file's contents, read through the chain of folders.
    int fd = ::open((job.destination / "Deep").c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth - 1 && fd >= 0; ++level) {
        int next = ::openat(fd, folderName.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    char text[32] = {};
    int file = ::openat(fd, "f.txt", O_RDONLY);
    EXPECT_EQ(::read(file, text, sizeof text - 1), 9);
    EXPECT_STREQ(text, "level 299");
    ::close(file);
    ::close(fd);
    test::shellOutput("rm -rf " + test::quoted(src.path()) + " " + test::quoted(job.dir.path()));
}

// An archive of the folder a pane listed, extracted into the other pane's folder: another account
// that may write the folder above one of them keeps swapping it for a link to its own, holding an
// archive of the same name. Nothing of its archive comes out, and nothing lands in its folder.
TEST(ExtractRace, AnotherAccountSwappingAPaneFolderGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    for (const bool archiveSwapped : {true, false}) {
        SCOPED_TRACE(archiveSwapped ? "the archive's folder swapped" : "the destination swapped");
        constexpr int kRuns = 20;
        test::SwapScene scene(archiveSwapped, 0);
        ASSERT_TRUE(scene.made);
        for (const auto& [folder, data, account] :
             {std::tuple{scene.from, "mine", test::kUser}, std::tuple{scene.dir / "theirs", "planted", test::kOtherUser}}) {
            RawArchive a;
            a.entries = {stored("a.txt", data)};
            ASSERT_TRUE(test::giveTo(scene.dir.write(fs::relative(folder / "a.zip", scene.dir.path()).native(), a.bytes()),
                                     account, 0644));
        }
        scene.theirsBefore = test::treeOf(scene.dir / "theirs");
        const auto code = scene.raceRuns(kRuns, [&](int) {
            return ZipReader::extract(scene.from / "a.zip", scene.into, OperationContext{}, scene.listed).isCompleteSuccess();
        });
        ASSERT_TRUE(code) << "cannot become two accounts here";
        EXPECT_EQ(*code, 0) << "nothing was extracted";
        EXPECT_EQ(test::treeOf(scene.dir / "theirs"), scene.theirsBefore) << "the other account's folder changed";
        int extracted = 0;
        for (const auto& name : test::namesIn(scene.into)) {
            if (name == "a.zip") continue;
            EXPECT_EQ(test::contents(scene.into / name), "mine") << name;
            ++extracted;
        }
        EXPECT_GT(extracted, 0);
    }
}

}  // namespace
}  // namespace varomel
