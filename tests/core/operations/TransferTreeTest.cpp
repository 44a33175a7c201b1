#include "support/EngineSupport.h"
#include "support/TempDir.h"
#include "support/TreeFixture.h"

#include "core/localization/L10n.h"
#include "core/platform/TrashError.h"
#include "core/walk/TreeScan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;
using Kind = TransferAction;

namespace {

// A folder on the memory volume, when there is one, so a move crosses volumes.
struct ShmDir {
    ShmDir() {
        char shm[] = "/dev/shm/varomel-transfer-XXXXXX";
        if (::mkdtemp(shm)) path = shm;
    }
    ~ShmDir() {
        if (!path.empty()) std::system(("rm -rf '" + path.native() + "'").c_str());
    }
    fs::path path;
};

// The real file system, with `onMake(n)` run before the nth folder is made.
class OnMakeFolder : public FaultyFileSystem {
public:
    explicit OnMakeFolder(std::function<void(int)> onMake) : onMake_(std::move(onMake)) {}

protected:
    int fault(Call kind) override {
        if (kind == Call::makeFolder) onMake_(++made_);
        return FaultyFileSystem::fault(kind);
    }

private:
    std::function<void(int)> onMake_;
    int made_ = 0;
};

}  // namespace

TEST(TransferTree, ATreeDeeperThanPathMaxIsCopiedAndMovedAcrossVolumesWhole) {
    TempDir dir;
    ShmDir shm;
    makeDeepTree(dir / "deep", 300);
    const auto original = treeOf(dir / "deep");
    ASSERT_EQ(original.size(), 600u);
    EXPECT_GT(original.rbegin()->first.size(), 6000u);

    EngineRun copy(Kind::copy, {dir / "deep"}, dir.mkdir("copies"), dir / "holding");
    auto report = copy.run();
    EXPECT_TRUE(report.isCompleteSuccess()) << (report.failures.empty() ? "" : report.failures[0].message());
    EXPECT_EQ(treeOf(dir / "copies" / "deep"), original);
    auto progress = copy.progress()->snapshot();
    // Counted as the report counts: every item but the folders that hold others.
    EXPECT_EQ(progress.completedItems, 301);
    EXPECT_EQ(progress.totalItems, 301);
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::copied, 301, 301}));

    const fs::path moveTo = shm.path.empty() ? dir.mkdir("moved") : shm.path;
    EngineRun move(Kind::move, {dir / "deep"}, moveTo, dir / "holding");
    report = move.run();
    EXPECT_TRUE(report.isCompleteSuccess()) << (report.failures.empty() ? "" : report.failures[0].message());
    EXPECT_EQ(treeOf(moveTo / "deep"), original);
    EXPECT_FALSE(fs::exists(dir / "deep"));
}

// A folder swapped for a link to a folder outside, after the tree was read and before it is
// copied, on the source side or the destination side: one clear failure, nothing read from or
// written outside.
TEST(TransferTree, AFolderSwappedForALinkIsRefusedNotFollowed) {
    English english;
    struct Case {
        const char* what;
        Kind kind;
        bool sourceSide;
    };
    for (const Case& c : {Case{"copy, source folder", Kind::copy, true}, Case{"move, source folder", Kind::move, true},
                          Case{"copy, made folder", Kind::copy, false}, Case{"move, made folder", Kind::move, false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("tree/sub/inner/file", "planned");
        dir.write("tree/top", "t");
        dir.write("outside/secret", "not to be read");
        const auto outsideBefore = treeOf(dir / "outside");
        auto swapping = std::make_shared<OnMakeFolder>([&](int n) {
            if (c.sourceSide && n == 1) {  // the tree was read; its copy is about to start
                fs::rename(dir / "tree/sub", dir / "sub-moved");
                fs::create_directory_symlink(dir / "outside", dir / "tree/sub");
            }
            if (!c.sourceSide && n == 2) {  // "tree" was made in dest; "sub" is about to be made in it
                fs::rename(dir / "dest/tree", dir / "made-moved");
                fs::create_directory_symlink(dir / "outside", dir / "dest/tree");
            }
        });
        swapping->refuseRenamingBetweenFolders();  // a move copies too
        EngineRun run(c.kind, {dir / "tree"}, dir.mkdir("dest"), dir / "holding", swapping);
        auto report = run.run();
        ASSERT_FALSE(report.failures.empty());
        const auto* error = report.failures[0].errorAs<FileOperationError>();
        ASSERT_NE(error, nullptr);
        if (c.sourceSide) {
            EXPECT_EQ(report.failures[0].message(),
                      "“sub” no longer exists. It may have been moved or deleted by another application.");
            EXPECT_EQ(contents(dir / "sub-moved/inner/file"), "planned");
        } else {
            EXPECT_NE(error->as<FileOperationError::DestinationNotFolder>(), nullptr) << report.failures[0].message();
        }
        EXPECT_EQ(treeOf(dir / "outside"), outsideBefore);
        EXPECT_FALSE(fs::exists(dir / "made-moved/sub/secret"));
        // A move whose copy failed keeps every source.
        if (c.kind == Kind::move) {
            EXPECT_TRUE(fs::exists(dir / "tree/top"));
        }
    }
}

// A file written, truncated or replaced in place while it is copied: its copy matches no state of
// it, so the item fails and the copy goes.
TEST(TransferTree, AFileChangedWhileItIsCopiedFailsAndLeavesNoCopy) {
    English english;
    TempDir dir;
    dir.write("item/keep", "k");
    {
        std::string big(20 << 20, 'b');
        dir.write("item/big", big);
    }
    auto truncating = std::make_shared<ChunkedFileSystem>([&](int chunk) {
        if (chunk == 2) fs::resize_file(dir / "item/big", 10 << 20);
        return 0;
    });
    // Which file goes first is the listing's: the truncation must fall inside "big".
    EngineRun run(Kind::copy, {dir / "item/big"}, dir.mkdir("dest"), dir / "holding", truncating);
    auto report = run.run();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].message(), "“big” changed while it was being copied, so its copy was removed.");
    EXPECT_TRUE(report.undoChanges.empty());
    EXPECT_TRUE(namesIn(dir / "dest").empty());
}

// A copy that fails, is cancelled or cannot take the existing item's place takes away all it
// made, read-only folders included; whatever cannot be taken away is recorded for undo.
TEST(TransferTree, AnIncompleteCopyWithAReadOnlyFolderLeavesNothingBehind) {
    English english;
    struct Case {
        const char* what;
        std::function<int(int chunk)> onChunk;
        bool cancel;
        bool replace;
    };
    for (const Case& c : {Case{"read error", [](int chunk) { return chunk == 2 ? EIO : 0; }, false, false},
                          Case{"cancelled", [](int) { return 0; }, true, false},
                          Case{"replace refused", [](int) { return 0; }, false, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("src/item/ro/file", "r");
        dir.write("src/item/zz", std::string(20 << 20, 'z'));
        ::chmod((dir / "src/item/ro").c_str(), 0555);
        ShmDir shm;
        const fs::path dest = shm.path.empty() ? dir.mkdir("dest") : shm.path;
        if (c.replace) fs::create_directory(dest / "item");
        std::function<void()> cancel;
        auto fileSystem = std::make_shared<ChunkedFileSystem>([&](int chunk) {
            if (c.cancel && chunk == 2) cancel();
            return c.onChunk(chunk);
        });
        EngineRun run(Kind::move, {dir / "src/item"}, dest, dir / "holding", fileSystem);
        cancel = [&] { run.token->cancel(); };
        if (c.replace) {
            run.order.conflictPolicy = ConflictChoice::replace;
            run.disposer = [](const Path& item) -> std::optional<Path> { throw TrashError::noTrashFolder(item); };
        }
        auto report = run.run();
        EXPECT_FALSE(report.isCompleteSuccess());
        for (const auto& failure : report.failures)
            EXPECT_EQ(failure.errorAs<FileOperationError>()->as<FileOperationError::CleanupFailed>(), nullptr)
                << failure.message();
        EXPECT_EQ(namesIn(dest), c.replace ? std::vector<std::string>{"item"} : std::vector<std::string>{});
        if (c.replace) {
            EXPECT_TRUE(namesIn(dest / "item").empty());
            ASSERT_EQ(report.failures.size(), 1u);
            EXPECT_EQ(report.failures[0].message(),
                      "“item” was not replaced: its volume has no usable Trash folder, so it was left unchanged.");
        }
        EXPECT_EQ(contents(dir / "src/item/ro/file"), "r");
        ::chmod((dir / "src/item/ro").c_str(), 0755);
    }
}

TEST(TransferTree, AMoveWhoseCopyCannotBeFlushedKeepsItsSourcesAndSaysWhy) {
    English english;
    TempDir dir;
    dir.write("item/a", "a");
    auto failingSync = FaultyFileSystem::make();
    failingSync->failCall(FileSystem::Call::sync, 1, EIO);
    failingSync->refuseRenamingBetweenFolders();
    EngineRun run(Kind::move, {dir / "item"}, dir.mkdir("dest"), dir / "holding", failingSync);
    auto report = run.run();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].message(),
              "“item” was copied, but the original was kept because the copy could not be confirmed on disk "
              "(Input/output error).");
    EXPECT_EQ(contents(dir / "item/a"), "a");
}

TEST(TransferTree, TheConflictQuestionCarriesWhatTheDialogShows) {
    TempDir dir;
    dir.write("src/x", "12345");
    dir.mkdir("dest/x");
    setModified(dir / "src/x", 1'700'000'000, 5);
    std::optional<NameConflict> asked;
    EngineRun run(Kind::copy, {dir / "src/x"}, dir / "dest", dir / "holding");
    run.conflictHandler = [&](const NameConflict& conflict) {
        asked = conflict;
        return ConflictDecision(ConflictChoice::skip);
    };
    run.run();
    ASSERT_TRUE(asked);
    using Item = NameConflict::Item;
    EXPECT_EQ(asked->sourceItem.kind, Item::Kind::file);
    EXPECT_EQ(asked->sourceItem.size, 5);
    EXPECT_EQ(asked->sourceItem.modified, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000) +
                                                                                std::chrono::nanoseconds(5)));
    EXPECT_EQ(asked->existingItem.kind, Item::Kind::folder);
    EXPECT_EQ(asked->existingItem.size, 0);
    EXPECT_TRUE(asked->existingItem.modified);
    EXPECT_FALSE(asked->canMerge);
}
