/*
 * Checks that a file copy carries contents, holes and metadata over, and that a copy which fails
 * or is cancelled leaves nothing under the new name. "cp -a" serves as the reference: each item is
 * copied both ways and the two results are compared. Errors that a healthy disk will not give are
 * brought in by a substitute file system passed to the copier, whose callback gets the number of
 * the call and returns an error code, or zero to let it through.
 */
#include "core/platform/FileCopier.h"
#include "core/platform/UniqueFd.h"

#include "support/EngineSupport.h"
#include "support/TempDir.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;

namespace {

// Stand for a caller that does not cancel and does not care about progress.
const std::function<bool()> never = [] { return false; };
const std::function<void(std::int64_t)> ignore = [](std::int64_t) {};

// Zero comes back for a finished copy and for a cancelled one alike, so success has to be checked
// by the type of the result.
int failedCode(const FileCopier::Result& r) {
    auto* f = std::get_if<FileCopier::Failed>(&r);
    return f ? f->code : 0;
}

// Writes a repeating pattern in blocks of 1 MiB, the last one cut to fit: 1.5 MiB would be one
// full block and then 512 KiB.
void writeLarge(const fs::path& p, std::size_t bytes) {
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    for (std::size_t done = 0; done < bytes; done += block.size()) out.write(block.data(), std::min(block.size(), bytes - done));
}

}  // namespace

TEST(FileCopier, FilesAndMetadataMatchCpArchiveOnOneVolumeAndAcross) {
    TempDir dir;
    writeFixtureTree(dir / "src");
    // A second volume is not to be had everywhere; without one the test still runs for the folder
    // beside the source.
    OtherVolumeDir other(dir.path());
    std::vector<fs::path> destinations = {dir / "here"};
    if (other.path()) destinations.push_back(*other.path());
    else std::cerr << "[ cross-volume part skipped: " << other.skipReason() << " ]\n";

    // The last name is not valid UTF-8, so names have to pass through as plain bytes.
    const std::vector<std::string> files = {"a.txt", "empty", "script.sh", "sparse", "bad\xff\xfe name.bin"};
    for (const auto& destRoot : destinations) {
        SCOPED_TRACE(destRoot.native());
        fs::create_directories(destRoot / "ours");
        fs::create_directories(destRoot / "cp");
        for (const auto& name : files) {
            SCOPED_TRACE(name);
            auto from = dir / "src" / name;
            // Starts below zero so that a first report of 0 bytes passes. Reports are running
            // totals, so they may repeat but not fall, and the last must equal the file's size. An
            // empty file is left out of that final check, as it need not report at all.
            std::int64_t last = -1;
            auto result = FileCopier::copyFile(from, destRoot / "ours" / name, never, [&](std::int64_t n) {
                EXPECT_GE(n, last);
                last = n;
            });
            ASSERT_TRUE(std::holds_alternative<FileCopier::Copied>(result)) << failedCode(result);
            if (fs::file_size(from) > 0) {
                EXPECT_EQ(last, static_cast<std::int64_t>(fs::file_size(from)));
            }
            ASSERT_EQ(shell("cp -a " + shellQuoted(from) + " " + shellQuoted(destRoot / "cp")), 0);
            EXPECT_EQ(treeDifferences(destRoot / "cp" / name, destRoot / "ours" / name), std::vector<std::string>{});
        }
        // Holes read as zeros, so equal contents alone would not show that they had been filled;
        // the space taken on disk does.
        EXPECT_LT(allocatedBytes(destRoot / "ours" / "sparse"), 1 << 20) << "holes were filled";

        // Links and folders get their metadata after they were made (folders after their contents).
        fs::create_symlink("a.txt", destRoot / "ours" / "link-to-file");
        fs::create_symlink("no such target", destRoot / "ours" / "dangling");
        // Made with another mode than its source (0700 against 0751), so that only copyMetadata
        // can make the two agree.
        fs::create_directory(destRoot / "ours" / "folder");
        ::chmod((destRoot / "ours" / "folder").c_str(), 0700);
        fs::create_directory(dir / "src" / "folder");
        ::chmod((dir / "src" / "folder").c_str(), 0751);
        ::setxattr((dir / "src" / "folder").c_str(), "user.tag", "t", 1, 0);
        // A fixed time in the past, with a part below the second, cannot be mistaken for the time
        // at which the copy was made.
        struct timespec t[2] = {{1500000000, 42}, {1500000000, 42}};
        ::utimensat(AT_FDCWD, (dir / "src" / "folder").c_str(), t, 0);
        for (const char* name : {"link-to-file", "dangling", "folder"}) {
            SCOPED_TRACE(name);
            // For "dangling" this can succeed only on the link itself, as there is no target to
            // follow it to.
            EXPECT_EQ(FileCopier::copyMetadata(dir / "src" / name, destRoot / "ours" / name), 0);
            ASSERT_EQ(shell("cp -a " + shellQuoted(dir / "src" / name) + " " + shellQuoted(destRoot / "cp")), 0);
            EXPECT_EQ(treeDifferences(destRoot / "cp" / name, destRoot / "ours" / name), std::vector<std::string>{});
        }
        fs::remove(dir / "src" / "folder");
    }
}

// An existing name is refused even when it is a link to nothing. A plain creating open would
// follow such a link and make "target-of-link", which is why its absence is checked as well as the
// error code.
TEST(FileCopier, NeverWritesThroughAnExistingName) {
    TempDir dir;
    auto from = dir.write("from", "new");
    auto existing = dir.write("existing", "old");
    fs::create_symlink(dir / "target-of-link", dir / "link");

    EXPECT_EQ(failedCode(FileCopier::copyFile(from, existing, never, ignore)), EEXIST);
    EXPECT_EQ(failedCode(FileCopier::copyFile(from, dir / "link", never, ignore)), EEXIST);
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_FALSE(fs::exists(dir / "target-of-link")) << "the copy followed a link";
}

// Opening a pipe for reading normally waits for a writer, and there is none here, so a copier that
// did so would hang the test. The link points to a good regular file and is still refused with
// ELOOP: the source is not followed.
TEST(FileCopier, RefusesSourcesThatAreNotRegularFilesWithoutHanging) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink(dir.write("file", "x"), dir / "link");
    EXPECT_NE(failedCode(FileCopier::copyFile(dir / "pipe", dir / "out1", never, ignore)), 0);
    EXPECT_EQ(failedCode(FileCopier::copyFile(dir / "link", dir / "out2", never, ignore)), ELOOP);
    EXPECT_FALSE(fs::exists(dir / "out1"));
    EXPECT_FALSE(fs::exists(dir / "out2"));
}

TEST(FileCopier, CancellationOrAReadErrorMidFileLeavesNoPartialFile) {
    TempDir dir;
    writeLarge(dir / "big", 24 << 20);

    {
        // Lets each piece through; it is there so that the copy goes in pieces and can be stopped
        // between two of them.
        test::ChunkedFileSystem chunks([](int) { return 0; });
        bool cancel = false;
        std::int64_t reported = 0;
        auto result = FileCopier::copyFile(
            dir / "big", dir / "cancelled", [&] { return cancel; },
            [&](std::int64_t n) {
                reported = n;
                // Set from the first progress report, so the copy is already under way when it
                // next asks whether to stop. The total reported must therefore lie strictly
                // between 0 and 24 MiB.
                cancel = true;
            },
            chunks);
        EXPECT_TRUE(std::holds_alternative<FileCopier::Cancelled>(result));
        EXPECT_GT(reported, 0);
        EXPECT_LT(reported, 24 << 20);
        EXPECT_FALSE(fs::exists(dir / "cancelled"));
    }
    {
        // Piece 1 passes and those from 2 on fail, so the error meets a copy already begun, which
        // then has to be removed.
        test::ChunkedFileSystem failing([](int chunk) { return chunk >= 2 ? EIO : 0; });
        EXPECT_EQ(failedCode(FileCopier::copyFile(dir / "big", dir / "failed", never, ignore, failing)), EIO);
        EXPECT_FALSE(fs::exists(dir / "failed"));
    }
}

// Where the kernel will not copy a range between two files (across volumes), it still sends
// one to the other, written at the destination's own offset: every piece must land where it was
// read, holes kept, and a failure on the way must leave nothing behind.
TEST(FileCopier, DataSentByTheKernelAcrossVolumesLandsInPlace) {
    TempDir dir;
    // The odd 12345 bytes make the length no multiple of a round piece size, so the last piece is
    // a short one.
    std::string bytes((20 << 20) + 12345, '\0');
    // The first term alone repeats after 256 bytes and would hide a piece put at the wrong round
    // offset. The second adds one for every 4099 bytes: the byte at 0 is 0, while the one at 1 MiB
    // is 255.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099);
    dir.write("whole", bytes);
    {
        // Data lies at 0 to 1 MiB and in 5000 bytes at 9 MiB. The gap between them is a hole, and
        // stretching the length to 12 MiB adds another at the end, which a copier that stops after
        // the last data would lose.
        UniqueFd sparse(::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0644));
        ASSERT_EQ(::pwrite(sparse.get(), bytes.data(), 1 << 20, 0), 1 << 20);
        ASSERT_EQ(::pwrite(sparse.get(), bytes.data() + (9 << 20), 5000, 9 << 20), 5000);
        ASSERT_EQ(::ftruncate(sparse.get(), 12 << 20), 0);
    }
    auto contents = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // EXDEV is what the kernel answers when it will not copy a range between two volumes. Refusing
    // only the first call sends the copier to its other way, although both files here lie on one
    // volume.
    auto noRangeCopy = [](int call) { return call == 1 ? EXDEV : 0; };
    for (const char* name : {"whole", "sparse"}) {
        SCOPED_TRACE(name);
        // Made anew for each file, so that the first call for "sparse" is refused as well.
        ChunkedFileSystem across(noRangeCopy);
        const fs::path to = dir / (std::string(name) + ".copy");
        auto result = FileCopier::copyFile(dir / name, to, never, ignore, across);
        ASSERT_TRUE(std::holds_alternative<FileCopier::Copied>(result)) << failedCode(result);
        // Compared inside EXPECT_TRUE so that a failure does not print some 20 MiB of bytes.
        EXPECT_TRUE(contents(to) == contents(dir / name)) << "the copy differs";
    }
    // The data comes to little more than 1 MiB, against 12 MiB with the holes filled.
    EXPECT_LT(allocatedBytes(dir / "sparse.copy"), 4 << 20) << "holes were filled";

    // Call 1 is refused, call 2 passes and call 3 fails, so the error strikes after the other way
    // of copying has begun.
    ChunkedFileSystem failing([&](int call) { return call >= 3 ? EIO : noRangeCopy(call); });
    EXPECT_EQ(failedCode(FileCopier::copyFile(dir / "whole", dir / "failed", never, ignore, failing)), EIO);
    EXPECT_FALSE(fs::exists(dir / "failed"));
}

TEST(FileCopier, AFullVolumeFailsWithNoSpaceAndLeavesNoPartialFile) {
    TempDir dir;
    // Declared after dir, so it is destroyed before the folder that holds its mount point.
    SmallVolume volume(dir / "small", "1m");
    if (!volume.mounted()) GTEST_SKIP() << "this process may not mount a small tmpfs to fill up";
    // Three times what the volume holds, so space runs out during the copy.
    writeLarge(dir / "big", 3 << 20);
    EXPECT_EQ(failedCode(FileCopier::copyFile(dir / "big", dir / "small" / "big", never, ignore)), ENOSPC);
    EXPECT_FALSE(fs::exists(dir / "small" / "big"));
}
