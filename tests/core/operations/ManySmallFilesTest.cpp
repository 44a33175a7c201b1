// Small files are copied on helper threads when the engine acts through the system's own calls;
// through a stand-in it copies them one after the other. Both must come to the same: the same
// files, the same report in the same order, the same progress, the same undo.

#include "support/EngineSupport.h"
#include "support/TempDir.h"
#include "support/Threads.h"
#include "support/TreeFixture.h"
#include "support/WithoutReadingEverything.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;
using Kind = TransferAction;

namespace {

// Folders of small files around everything else a copy meets: links, a sparse file, extended
// attributes, an empty folder, a larger file, and files and a folder that cannot be read.
void makeTree(const fs::path& root) {
    writeFixtureTree(root / "fixture");
    for (int d = 0; d < 6; ++d) {
        const fs::path folder = root / ("d" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 150; ++f) {
            const std::string name = "f" + std::to_string(f);
            const std::string bytes(static_cast<std::size_t>((f * 97 + d) % 5000), static_cast<char>('a' + f % 26));
            FILE* out = std::fopen((folder / name).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            if (f % 40 == 7) fs::create_symlink(name, folder / ("link-" + name));
            if (f % 50 == 11) ::chmod((folder / name).c_str(), 0);
        }
        fs::create_directories(folder / "empty");
        if (d == 3) {
            fs::create_directories(folder / "locked" / "inner");
            ::chmod((folder / "locked").c_str(), 0);
        }
    }
    FILE* big = std::fopen((root / "d2" / "big").c_str(), "wb");
    const std::string chunk(1 << 20, 'b');
    for (int i = 0; i < 3; ++i) std::fwrite(chunk.data(), 1, chunk.size(), big);
    std::fclose(big);
}

struct Outcome {
    std::vector<std::string> failures;
    std::size_t completed = 0;
    std::optional<OperationReport::Tally> tally;
    std::vector<std::string> undo;
    std::int64_t items = 0, totalItems = 0, bytes = 0, totalBytes = 0;
};

// Runs one copy or move of `root`'s "tree" into its "into", and tells what it came to, with the
// root's path taken out of every path. A move copies too, as between two mounts of one volume;
// helper threads copy only when `helped`.
Outcome transfer(Kind kind, const fs::path& root, bool helped, const std::string& fullAt = "") {
    auto fileSystem = FaultyFileSystem::make();
    fileSystem->refuseRenamingBetweenFolders();
    if (!fullAt.empty()) fileSystem->refuseOpening(fullAt, ENOSPC);
    if (helped) fileSystem->shareCallsWithHelpers();
    EngineRun run(kind, {root / "tree"}, root / "into", root / "holding", fileSystem);
    auto report = run.run();
    auto shown = [&](const fs::path& p) { return p.lexically_relative(root).native(); };
    Outcome o;
    for (const auto& failure : report.failures) o.failures.push_back(shown(failure.url) + ": " + failure.message());
    o.completed = report.completed.size();
    o.tally = report.tally;
    for (const auto& change : report.undoChanges) {
        if (auto* created = std::get_if<UndoChange::Created>(&change.value)) o.undo.push_back("made " + shown(created->url));
        else if (auto* moved = std::get_if<UndoChange::Moved>(&change.value))
            o.undo.push_back("moved " + shown(moved->from) + " to " + shown(moved->to));
        else o.undo.push_back("other");
    }
    const auto progress = run.progress()->snapshot();
    o.items = progress.completedItems;
    o.totalItems = progress.totalItems.value_or(-1);
    o.bytes = progress.completedBytes;
    o.totalBytes = progress.totalBytes.value_or(-1);
    return o;
}

}  // namespace

TEST(ManySmallFiles, CopiedOnHelperThreadsTheyComeOutAsCopiedOneByOne) {
    for (Kind kind : {Kind::copy, Kind::move}) {
        SCOPED_TRACE(kind == Kind::copy ? "copy" : "move");
        TempDir one, several;
        for (const TempDir* dir : {&one, &several}) {
            makeTree(dir->path() / "tree");
            fs::create_directories(dir->path() / "into");
        }
        WithoutReadingEverything unprivileged;
        const Outcome serial = transfer(kind, one.path(), false);
        const Outcome helped = transfer(kind, several.path(), true);
        EXPECT_EQ(helped.failures, serial.failures);
        EXPECT_FALSE(serial.failures.empty());
        EXPECT_EQ(helped.completed, serial.completed);
        EXPECT_EQ(helped.tally, serial.tally);
        EXPECT_EQ(helped.undo, serial.undo);
        EXPECT_EQ(helped.items, serial.items);
        EXPECT_EQ(helped.totalItems, serial.totalItems);
        EXPECT_EQ(helped.bytes, serial.bytes);
        EXPECT_EQ(helped.totalBytes, serial.totalBytes);
        EXPECT_EQ(treeOf(several / "into"), treeOf(one / "into"));
        // Every copy has its source's metadata, whoever made it.
        if (kind == Kind::copy) {
            EXPECT_EQ(treeDifferences(several / "tree", several / "into/tree"),
                      treeDifferences(one / "tree", one / "into/tree"));
        }
        EXPECT_EQ(treeOf(several / "tree"), treeOf(one / "tree"));
    }
}

// Cancel in the middle: nothing of the copy stays, none of its threads either.
TEST(ManySmallFiles, ACancelledCopyLeavesNothingAndNoThread) {
    TempDir dir;
    for (int d = 0; d < 10; ++d)
        for (int f = 0; f < 500; ++f) dir.write("tree/d" + std::to_string(d) + "/f" + std::to_string(f), std::string(f % 300, 'x'));
    fs::create_directories(dir / "into");
    const int before = test::threadsOfThisProcess();
    EngineRun run(Kind::copy, {dir / "tree"}, dir / "into", dir / "holding");
    OperationReport report;
    std::thread worker([&] { report = run.run(); });
    while (run.progress()->snapshot().completedItems < 300 &&
           run.progress()->snapshot().phase != OperationProgress::Phase::finished)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    run.token->cancel();
    worker.join();
    EXPECT_EQ(test::threadsOnceSettled(before), before);
    if (!report.cancelled) GTEST_SKIP() << "the copy ended before it could be cancelled";
    EXPECT_EQ(namesIn(dir / "into"), std::vector<std::string>{});
    EXPECT_EQ(report.failures.size(), 0u);
}

// A copy that stops at a file of its first folder (a full volume) keeps what it made up to there,
// also when the engine had gone on to make the next folders while helpers copied files: those
// are taken away again, as are the files made after the one that failed.
TEST(ManySmallFiles, AStopKeepsWhatCameBeforeItWhoeverCopied) {
    TempDir one, several;
    for (const TempDir* dir : {&one, &several}) {
        for (int d = 0; d < 4; ++d) {
            const std::string folder = "tree/d" + std::to_string(d);
            for (int f = 0; f < 150; ++f) dir->write(folder + "/f" + std::to_string(f), std::string(f, 'x'));
            dir->write(folder + "/inner/g", "g");
            fs::create_directories(dir->path() / folder / "empty");
        }
        fs::create_directories(dir->path() / "into");
    }
    const Outcome serial = transfer(Kind::copy, one.path(), false, "f77");
    const Outcome helped = transfer(Kind::copy, several.path(), true, "f77");
    ASSERT_EQ(serial.failures.size(), 1u);
    EXPECT_EQ(helped.failures, serial.failures);
    EXPECT_EQ(helped.undo, serial.undo);
    EXPECT_EQ(helped.items, serial.items);
    EXPECT_EQ(helped.bytes, serial.bytes);
    EXPECT_EQ(treeOf(several / "into"), treeOf(one / "into"));
    EXPECT_LT(treeOf(one / "into").size(), treeOf(one / "tree").size());
}
