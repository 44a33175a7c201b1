#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/ScratchMount.h"
#include "support/SwapScene.h"
#include "support/TempDir.h"

#include "core/model/FileOperationError.h"
#include "core/zip/CRC32.h"
#include "core/platform/UnseenFile.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"
#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace varomel {
namespace {

using test::FaultyFileSystem;
using test::namesIn;
using test::TempDir;
using Kind = ZipReader::Entry::Kind;
using Call = FileSystem::Call;

std::vector<ZipReader::Entry> entriesOf(const Path& archive) {
    int fd = ::open(archive.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    auto entries = ZipReader::entries(fd, archive);
    ::close(fd);
    return entries;
}

std::vector<std::string> namesOf(const std::vector<ZipReader::Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

struct CompressJob {
    OperationContext context;
    CancellationToken& token = *context.cancellation;
    OperationProgressTracker& progress = *context.progress;
    OperationReport compress(const std::vector<Path>& items, const Path& archive) {
        return ZipWriter::compress(items, archive, context);
    }
};

TEST(ZipWriter, FoldersComeBeforeTheirSortedContentsWithEveryFieldSet) {
    TempDir dir;
    dir.write("Photos/b.txt", "bbbb");
    dir.write("Photos/a.jpg", "");
    dir.mkdir("Photos/Z");
    ::symlink("b.txt", (dir / "Photos/link").c_str());
    ::chmod((dir / "Photos/b.txt").c_str(), 04755);  // set-id travels in the mode; extraction drops it
    // Larger than the writer's buffer even compressed, so its header is patched in the file.
    std::string noise(3 << 19, '\0');
    std::mt19937 rng(2);
    for (auto& c : noise) c = static_cast<char>(rng());
    dir.write("Photos/noise.bin", noise);
    CompressJob run;
    auto report = run.compress({dir / "Photos"}, dir / "out.zip");
    ASSERT_TRUE(report.isCompleteSuccess()) << report.failures.at(0).message();
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(report.completed[0].source, dir / "Photos");
    EXPECT_EQ(report.completed[0].destination, dir / "out.zip");
    ASSERT_EQ(report.undoChanges.size(), 1u);

    auto e = entriesOf(dir / "out.zip");
    EXPECT_EQ(namesOf(e), (std::vector<std::string>{"Photos/", "Photos/Z/", "Photos/a.jpg", "Photos/b.txt", "Photos/link",
                                                   "Photos/noise.bin"}));
    for (const auto& entry : e) {
        EXPECT_EQ(entry.flags, 0x0800) << entry.name;
        EXPECT_TRUE(entry.madeByUnix);
    }
    EXPECT_EQ(e[0].kind(), Kind::folder);
    EXPECT_EQ(e[0].externalAttributes & 0x10, 0x10u);
    EXPECT_TRUE(S_ISDIR(e[0].unixMode()));
    EXPECT_EQ(e[0].method, 0);
    // An empty file is still deflated: its data is the encoding of nothing.
    EXPECT_EQ(e[2].method, 8);
    EXPECT_EQ(e[2].uncompressedSize, 0u);
    EXPECT_EQ(e[2].crc, 0u);
    EXPECT_GT(e[2].compressedSize, 0u);
    EXPECT_EQ(e[3].uncompressedSize, 4u);
    EXPECT_EQ(e[3].unixMode(), 0104755u);
    EXPECT_EQ(e[4].kind(), Kind::link);
    EXPECT_EQ(e[4].method, 0);
    EXPECT_EQ(e[4].compressedSize, 5u);
    EXPECT_EQ(e[4].uncompressedSize, 5u);
    EXPECT_GT(e[5].compressedSize, 1u << 20);

    // The local headers carry the patched CRC and sizes too.
    auto bytes = test::contents(dir / "out.zip");
    std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (const auto& entry : e) {
        std::size_t at = entry.localHeaderOffset;
        EXPECT_EQ(le32(b, at), 0x04034b50u);
        EXPECT_EQ(le32(b, at + 14), entry.crc) << entry.name;
        EXPECT_EQ(le32(b, at + 18), entry.compressedSize) << entry.name;
        EXPECT_EQ(le32(b, at + 22), entry.uncompressedSize) << entry.name;
    }

    auto p = run.progress.snapshot();
    std::int64_t payload = 4 + 5 + static_cast<std::int64_t>(noise.size());  // the link's target counts too
    EXPECT_EQ(p.totalItems, 6);
    EXPECT_EQ(p.completedItems, 6);
    EXPECT_EQ(p.totalBytes, payload);
    EXPECT_EQ(p.completedBytes, payload);  // so progress ends at exactly 100 %
}

TEST(ZipWriter, LinksAreStoredNeverFollowedAndSpecialFilesAreReported) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // opening it would block the test
    ::symlink("fifo", (dir / "to-fifo").c_str());
    ::symlink("/nowhere/at/all", (dir / "dangling").c_str());
    CompressJob run;
    auto report = run.compress({dir / "to-fifo", dir / "dangling", dir / "fifo"}, dir / "links.zip");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, dir / "fifo");
    EXPECT_EQ(report.failures[0].message(), ZipError::specialFile(dir / "fifo").message());
    EXPECT_EQ(report.completed.size(), 1u);  // the others are in the archive
    auto e = entriesOf(dir / "links.zip");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind(), Kind::link);
    EXPECT_EQ(e[1].uncompressedSize, std::string("/nowhere/at/all").size());
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::archived, 2, 3}));
}

// A name is its bytes: stored as the file system gives them, so that two names that differ only
// in their Unicode form are two entries, each coming back as it was.
TEST(ZipWriter, NamesAreStoredAsTheirBytes) {
    TempDir dir;
    dir.write("N/Cafe\xcc\x81.txt", "decomposed");  // e + combining acute
    dir.write("N/Caf\xc3\xa9.txt", "precomposed");
    dir.write("N/raw-\xff.txt", "y");
    CompressJob run;
    auto report = run.compress({dir / "N"}, dir / "names.zip");
    ASSERT_TRUE(report.isCompleteSuccess()) << report.failures.at(0).message();
    auto e = entriesOf(dir / "names.zip");
    ASSERT_EQ(namesOf(e), (std::vector<std::string>{"N/", "N/Cafe\xcc\x81.txt", "N/Caf\xc3\xa9.txt", "N/raw-\xff.txt"}));
    EXPECT_EQ(e[1].flags, 0x0800);
    EXPECT_EQ(e[2].flags, 0x0800);
    EXPECT_EQ(e[3].flags, 0);  // not UTF-8, so not marked as such
}

TEST(ZipWriter, AnExistingArchiveIsLeftAlone) {
    TempDir dir;
    dir.write("a.txt", "a");
    dir.write("out.zip", "precious");
    CompressJob run;
    auto report = run.compress({dir / "a.txt"}, dir / "out.zip");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, dir / "out.zip");
    EXPECT_EQ(report.failures[0].message(), FileOperationError::itemExists("out.zip").message());
    EXPECT_EQ(test::contents(dir / "out.zip"), "precious");
    EXPECT_TRUE(report.completed.empty());
}

TEST(ZipWriter, AnEmptyListMakesAnArchiveOfOnlyTheEndRecord) {
    TempDir dir;
    CompressJob run;
    auto report = run.compress({}, dir / "empty.zip");
    ASSERT_TRUE(report.isCompleteSuccess());
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.zip"), 22u);
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(report.completed[0].source, dir / "empty.zip");
    EXPECT_TRUE(entriesOf(dir / "empty.zip").empty());
}

// A selection of more items than the process may hold open, from a folder a pane listed: they
// share one descriptor of their folder, and every one of them goes in.
TEST(ZipWriter, ItemsOfAListedFolderShareOneDescriptorOfIt) {
    TempDir dir;
    constexpr int kItems = 600;
    std::vector<Path> items;
    for (int i = 0; i < kItems; ++i) items.push_back(dir.write("sel/f" + std::to_string(i), "x"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "sel").c_str(), &st), 0);
    const std::map<Path, FileIdentity> listed = {{dir / "sel", FileIdentity{st.st_dev, st.st_ino}}};
    const auto code = test::inChild(dir.path(), {}, [&] {
        const rlimit few{200, 200};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
        CompressJob job;
        return ZipWriter::compress(items, dir / "out.zip", job.context, listed).isCompleteSuccess() ? 0 : 1;
    });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(entriesOf(dir / "out.zip").size(), static_cast<std::size_t>(kItems));
}

TEST(ZipWriter, AVanishedItemFailsAndTheRestIsArchived) {
    TempDir dir;
    dir.write("here.txt", "here");
    CompressJob run;
    auto report = run.compress({dir / "gone.txt", dir / "here.txt"}, dir / "out.zip");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, dir / "gone.txt");
    EXPECT_EQ(report.failures[0].message(), FileOperationError::itemMissing(dir / "gone.txt").message());
    EXPECT_EQ(report.completed.size(), 1u);
    EXPECT_EQ(namesOf(entriesOf(dir / "out.zip")), std::vector<std::string>{"here.txt"});
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::archived, 1, 2}));
}

// A folder bound into itself is stored empty, as a copy makes it, and said; the rest is archived.
TEST(ZipWriter, AFolderThatHoldsItselfThroughAMountIsStoredEmptyAndSaid) {
    test::English english;
    TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.mkdir("tree/loop");
    const test::BindMount loop(dir / "tree", dir / "tree/loop");
    if (!loop.bound) GTEST_SKIP() << "this process may not bind-mount";
    CompressJob run;
    const auto report = run.compress({dir / "tree"}, dir / "out.zip");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, dir / "tree/loop");
    EXPECT_EQ(report.failures[0].message(),
              "“loop” holds itself through a mount (a file system loop): what it holds was not copied.");
    EXPECT_EQ(namesOf(entriesOf(dir / "out.zip")), (std::vector<std::string>{"tree/", "tree/a.txt", "tree/loop/"}));
}

// Every entry carries its true time in the extended timestamp field, which the DOS words cannot
// hold to the second or before 1980; those hold the earliest DOS time rather than a made-up one.
TEST(ZipWriter, EntriesCarryTheirTimeInUTCToTheSecond) {
    TempDir dir;
    dir.write("T/odd.txt", "o");
    dir.write("T/1975.txt", "b");
    dir.write("T/2040.txt", "c");
    struct Case {
        const char* path;
        std::time_t when;
    } cases[] = {{"T/odd.txt", 1625402097}, {"T/1975.txt", 171979200}, {"T/2040.txt", 2219900889}, {"T", 1000000001}};
    for (const auto& c : cases) {
        timespec times[2] = {{c.when, 0}, {c.when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / c.path).c_str(), times, 0), 0);
    }
    ASSERT_TRUE(CompressJob().compress({dir / "T"}, dir / "t.zip").isCompleteSuccess());
    auto e = entriesOf(dir / "t.zip");
    ASSERT_EQ(namesOf(e), (std::vector<std::string>{"T/", "T/1975.txt", "T/2040.txt", "T/odd.txt"}));
    EXPECT_EQ(e[0].unixModified, 1000000001);
    EXPECT_EQ(e[1].unixModified, 171979200);
    EXPECT_EQ(e[1].dosDate, (1 << 5) | 1);  // 1 January 1980
    EXPECT_EQ(e[1].dosTime, 0);
    // Past 2038 the field holds the time's low 32 bits, as other writers store it.
    EXPECT_EQ(e[2].unixModified, 2219900889);
    EXPECT_EQ(e[3].unixModified, 1625402097);
}

TEST(ZipWriter, FailuresWhileWritingRemoveThePartialArchive) {
    TempDir dir;
    dir.write("a.txt", "a");
    // Four gigabytes of holes: refused on its size, before a byte is read.
    {
        int fd = ::open((dir / "huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, 0xFFFFFFFFll), 0);
        ::close(fd);
    }
    CompressJob big;
    auto report = big.compress({dir / "a.txt", dir / "huge.bin"}, dir / "big.zip");
    EXPECT_EQ(report.abortReason, ZipError::tooLarge("huge.bin").message());
    EXPECT_TRUE(report.completed.empty());
    EXPECT_TRUE(report.undoChanges.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "big.zip"));

    // A regular file whose reading fails (the kernel refuses reads of unmapped memory).
    CompressJob unreadable;
    report = unreadable.compress({dir / "a.txt", "/proc/self/mem"}, dir / "bad.zip");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, Path("/proc/self/mem"));
    EXPECT_EQ(report.failures[0].message(), FileOperationError::system(EIO, SystemAction::read, "/proc/self/mem").message());
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.zip"));
}

TEST(ZipWriter, CancellingInsideALargeFileLeavesNoArchive) {
    TempDir dir;
    std::string noise(48 << 20, '\0');
    std::mt19937 rng(1);
    for (auto& c : noise) c = static_cast<char>(rng());
    dir.write("noise.bin", noise);
    dir.mkdir("out");
    CompressJob run;
    std::vector<std::string> whileWriting;
    std::thread canceller([&] {
        while (run.progress.snapshot().completedBytes == 0) std::this_thread::yield();
        whileWriting = namesIn(dir / "out");
        run.token.cancel();
    });
    auto report = run.compress({dir / "noise.bin"}, dir / "out/out.zip");
    canceller.join();
    // While it is written, the archive has no name, or a hidden one where the volume cannot do
    // without: a run killed then leaves no archive that looks finished.
    for (const auto& name : whileWriting) EXPECT_EQ(name.rfind(UnseenFile::temporaryPrefix, 0), 0u) << name;
    EXPECT_TRUE(namesIn(dir / "out").empty());
    EXPECT_TRUE(report.cancelled);
    EXPECT_LT(run.progress.snapshot().completedBytes, static_cast<std::int64_t>(noise.size()));
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(report.undoChanges.empty());
}

// Two items are never stored under one name: one of them could not be extracted again.
TEST(ZipWriter, AnItemWhoseStoredNameIsTakenFailsAndTheOthersAreStored) {
    TempDir dir;
    dir.write("a/same.txt", "a");
    dir.write("b/same.txt", "b");
    dir.mkdir("c/Photos");
    dir.write("d/Photos", "a file");
    struct Case {
        const char* what;
        std::vector<Path> items;
        Path failing, holder;
        std::vector<std::string> stored;
    } cases[] = {
        {"one name in two folders", {dir / "a/same.txt", dir / "b/same.txt"}, dir / "b/same.txt", dir / "a/same.txt",
         {"same.txt"}},
        {"a folder and a file", {dir / "c/Photos", dir / "d/Photos"}, dir / "d/Photos", dir / "c/Photos", {"Photos/"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Path archive = dir / ("out" + std::to_string(n++) + ".zip");
        CompressJob run;
        auto report = run.compress(c.items, archive);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].url, c.failing);
        EXPECT_EQ(report.failures[0].message(), ZipError::duplicateName(c.failing, c.holder).message());
        EXPECT_EQ(report.completed.size(), 1u);
        EXPECT_EQ(namesOf(entriesOf(archive)), c.stored);
    }
}

// Whatever the writer cannot read fails the archive, naming the item and the real reason; no
// archive is left, not even under its hidden name.
TEST(ZipWriter, WhatCannotBeReadOrWrittenLeavesNoArchive) {
    TempDir dir;
    dir.write("Tree/a.txt", "a");
    dir.write("Tree/locked/b.txt", "b");
    dir.write("One/x.txt", "x");
    Path out = dir.mkdir("out");
    Path archive = out / "out.zip";
    struct Case {
        const char* what;
        std::function<void(FaultyFileSystem&)> arrange;
        Path item;
        std::string message;
        Path failing;
    } cases[] = {
        {"a folder that cannot be listed", [](FaultyFileSystem& fs) { fs.refuseOpening("locked", EACCES); }, dir / "Tree",
         FileOperationError::system(EACCES, SystemAction::read, dir / "Tree/locked").message(), dir / "Tree/locked"},
        // The root's status is read twice (by the scan, and by the walk as it opens it); then x.txt's.
        {"an item that cannot be examined", [](FaultyFileSystem& fs) { fs.failCall(Call::status, 3, EACCES); }, dir / "One",
         FileOperationError::system(EACCES, SystemAction::read, dir / "One/x.txt").message(), dir / "One/x.txt"},
        {"an item that cannot be reached", [](FaultyFileSystem& fs) { fs.failCall(Call::status, 1, EACCES); }, dir / "One",
         FileOperationError::system(EACCES, SystemAction::read, dir / "One").message(), dir / "One"},
        {"a file that cannot be read", [](FaultyFileSystem& fs) { fs.failCall(Call::read, 1, EIO); }, dir / "Tree",
         FileOperationError::system(EIO, SystemAction::read, dir / "Tree/a.txt").message(), dir / "Tree/a.txt"},
        {"a full volume", [](FaultyFileSystem& fs) { fs.failCall(Call::write, 1, ENOSPC); }, dir / "Tree",
         FileOperationError::system(ENOSPC, SystemAction::writeInto, archive).message(), archive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto faulty = FaultyFileSystem::make();
        c.arrange(*faulty);
        CompressJob run;
        run.context.fileSystem = faulty;
        auto report = run.compress({c.item}, archive);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].url, c.failing);
        EXPECT_EQ(report.failures[0].message(), c.message);
        EXPECT_TRUE(report.completed.empty());
        EXPECT_TRUE(report.undoChanges.empty());
        EXPECT_TRUE(namesIn(out).empty());
    }
}

// Offsets past what the format holds are noticed as they are reached, not at the central
// directory after gigabytes more were written for nothing.
TEST(ZipWriter, StopsAsSoonAsTheArchivePassesWhatTheFormatHolds) {
    TempDir dir;
    std::mt19937 rng(3);
    auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        return bytes;
    };
    dir.write("a.bin", noise(700 << 10));
    dir.write("b.bin", noise(8 << 20));
    Path out = dir.mkdir("out");
    CompressJob run;
    auto report = ZipWriter::detail::compress({dir / "a.bin", dir / "b.bin"}, out / "big.zip", run.context, {}, 1 << 20);
    EXPECT_EQ(report.abortReason, ZipError::zip64Unsupported().message());
    EXPECT_LT(run.progress.snapshot().completedBytes, 2 << 20);  // b.bin was not read to its end
    EXPECT_TRUE(report.completed.empty());
    EXPECT_TRUE(namesIn(out).empty());
}

// Items of the folder a pane listed, compressed into the other pane's: another account that may
// write the folder above one of them keeps swapping it for a link to its own. No item of its
// folder goes into an archive, and no archive lands in its folder.
TEST(CompressRace, AnotherAccountSwappingAPaneFolderGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    for (const bool sourcesSwapped : {true, false}) {
        SCOPED_TRACE(sourcesSwapped ? "compress out of it" : "compress into it");
        constexpr int kRuns = 20, kItems = 5;
        test::SwapScene scene(sourcesSwapped, kItems);
        ASSERT_TRUE(scene.made);
        const auto code = scene.raceRuns(kRuns, [&](int run) {
            CompressJob job;
            const auto archive = scene.into / ("run" + std::to_string(run) + ".zip");
            return ZipWriter::compress({scene.items.begin(), scene.items.end()}, archive, job.context, scene.listed)
                .isCompleteSuccess();
        });
        ASSERT_TRUE(code) << "cannot become two accounts here";
        EXPECT_EQ(*code, 0) << "no archive was made";
        EXPECT_EQ(test::treeOf(scene.dir / "theirs"), scene.theirsBefore) << "the other account's folder changed";
        CRC32 mine;
        mine.update(std::span(reinterpret_cast<const std::uint8_t*>("mine"), 4));
        int archives = 0;
        for (const auto& name : namesIn(scene.into)) {
            if (!name.ends_with(".zip")) continue;
            ++archives;
            const auto entries = entriesOf(scene.into / name);
            EXPECT_EQ(entries.size(), static_cast<std::size_t>(kItems)) << name;
            for (const auto& entry : entries) EXPECT_EQ(entry.crc, mine.value()) << name << ": " << entry.name;
        }
        EXPECT_GT(archives, 0);
        for (const auto& item : scene.items) EXPECT_EQ(test::contents(item), "mine");
    }
}

}  // namespace
}  // namespace varomel
