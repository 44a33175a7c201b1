#include "support/ChildProcess.h"
#include "support/EngineSupport.h"
#include "support/ScratchMount.h"
#include "support/SwapScene.h"
#include "support/TempDir.h"
#include "support/TreeFixture.h"

#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/platform/FileCopier.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;
using Kind = TransferAction;

namespace {

ino_t inodeOf(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

void writeSized(const fs::path& p, std::size_t bytes) {
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 20, 'v');
    for (std::size_t done = 0; done < bytes; done += block.size()) out.write(block.data(), std::min(block.size(), bytes - done));
}

}  // namespace

// The whole fixture tree, copied and moved, within a volume and across volumes, must equal what
// cp -a makes of the same tree; the report must describe exactly what happened on disk.
TEST(TransferEngine, CopyAndMoveOfATreeEqualCpArchiveOnOneVolumeAndAcross) {
    English english;
    TempDir dir;
    OtherVolumeDir other(dir.path());
    if (!other.path()) std::cerr << "[ cross-volume cases skipped: " << other.skipReason() << " ]\n";

    struct Case {
        Kind kind;
        bool acrossVolumes;
    };
    for (Case c : {Case{Kind::copy, false}, Case{Kind::move, false}, Case{Kind::copy, true}, Case{Kind::move, true}}) {
        if (c.acrossVolumes && !other.path()) continue;
        std::string label = std::string(c.kind == Kind::copy ? "copy" : "move") + (c.acrossVolumes ? " across" : " within");
        SCOPED_TRACE(label);
        fs::path work = dir / label;
        fs::path reference = work / "reference", source = work / "tree";
        writeFixtureTree(source);
        fs::create_directories(reference);
        ASSERT_EQ(shell("cp -a " + shellQuoted(source) + " " + shellQuoted(reference)), 0);
        fs::path destination = (c.acrossVolumes ? *other.path() : work) / ("into-" + std::to_string(c.kind == Kind::copy));
        fs::create_directories(destination);
        ino_t sourceInode = inodeOf(source);

        EngineRun run(c.kind, {source}, destination, work / "holding");
        auto report = run.run();

        EXPECT_TRUE(report.isCompleteSuccess()) << (report.failures.empty() ? "" : report.failures[0].message());
        fs::path result = destination / "tree";
        EXPECT_EQ(treeDifferences(reference / "tree", result), std::vector<std::string>{});
        ASSERT_EQ(report.completed.size(), 1u);
        EXPECT_EQ(report.completed[0], (TransferredItem{source, result}));
        ASSERT_EQ(report.undoChanges.size(), 1u);
        auto progress = run.progress()->snapshot();
        EXPECT_EQ(progress.phase, OperationProgress::Phase::finished);
        EXPECT_FALSE(progress.currentPath);

        if (c.kind == Kind::copy) {
            EXPECT_EQ(report.undoChanges[0], UndoChange::created(result));
            EXPECT_TRUE(treeDifferences(reference / "tree", source).empty()) << "the source was changed";
            // Every entry but a folder that holds others counts, as the report counts them; only
            // regular files add bytes.
            EXPECT_EQ(progress.totalItems, 80);
            EXPECT_EQ(progress.totalBytes, progress.completedBytes);
            EXPECT_EQ(progress.completedItems, 80);
            EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::copied, 80, 80}));
        } else {
            EXPECT_EQ(report.undoChanges[0], UndoChange::moved(source, result));
            EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
            if (!c.acrossVolumes) {
                // A rename: the very same folder, nothing counted or copied.
                EXPECT_EQ(inodeOf(result), sourceInode);
                EXPECT_EQ(progress.totalItems, 1);
                EXPECT_EQ(progress.totalBytes, 0);
            }
        }
    }
}

TEST(TransferEngine, PlanningRefusesWhatCannotBeDoneAndGoesOnWithTheRest) {
    English english;
    TempDir dir;
    auto file = dir.write("folder/file.txt", "x");
    auto other = dir.write("other.txt", "y");
    dir.mkdir("folder/sub");

    {  // A destination that is a file or missing: every source fails, nothing else happens.
        for (fs::path destination : {other, dir / "missing"}) {
            EngineRun run(Kind::copy, {file, dir / "folder"}, destination, dir / "holding");
            auto report = run.run();
            ASSERT_EQ(report.failures.size(), 2u);
            auto* notFolder = failureCase<FileOperationError::DestinationNotFolder>(report.failures[0]);
            ASSERT_TRUE(notFolder);
            EXPECT_EQ(notFolder->path, destination);
            EXPECT_TRUE(report.completed.empty());
            auto progress = run.progress()->snapshot();
            EXPECT_FALSE(progress.totalItems);
            EXPECT_EQ(progress.phase, OperationProgress::Phase::finished);
        }
    }
    {
        EngineRun run(Kind::move, {dir / "vanished", dir / "folder", file, other}, dir / "folder" / "sub", dir / "holding");
        run.order.names[other] = "renamed.txt";
        auto report = run.run();
        ASSERT_EQ(report.failures.size(), 2u);
        EXPECT_TRUE(failureCase<FileOperationError::ItemMissing>(report.failures[0]));
        EXPECT_TRUE(failureCase<FileOperationError::DestinationInsideSource>(report.failures[1]));
        EXPECT_EQ(report.failures[1].message(),
                  "“folder” can’t be copied or moved into itself or one of its own subfolders (" + (dir / "folder" / "sub").native() + ").");
        // The other two went on.
        EXPECT_EQ(report.completed.size(), 2u);
        EXPECT_EQ(contents(dir / "folder" / "sub" / "renamed.txt"), "y");
    }
    {  // Moving into its own folder under its own name is refused; under another name it is a rename.
        auto a = dir.write("here/a.txt", "a");
        EngineRun run(Kind::move, {a}, dir / "here", dir / "holding");
        auto report = run.run();
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].message(), "“a.txt” is already in the destination folder.");

        EngineRun rename(Kind::move, {a}, dir / "here", dir / "holding");
        rename.order.names[a] = "b.txt";
        EXPECT_TRUE(rename.run().isCompleteSuccess());
        EXPECT_EQ(contents(dir / "here" / "b.txt"), "a");
    }
    {  // A target name is one component: it cannot lead the item out of the destination.
        auto c = dir.write("c.txt", "c");
        dir.mkdir("dest");
        EngineRun run(Kind::copy, {c}, dir / "dest", dir / "holding");
        run.order.names[c] = "../escaped.txt";
        auto report = run.run();
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_TRUE(failureCase<FileOperationError::InvalidName>(report.failures[0]));
        EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    }
    {  // An item's own name is whatever the file system holds, blanks only included.
        auto blank = dir.write("blanks/ ", "blank");
        auto tab = dir.write("blanks/\t", "tab");
        dir.mkdir("blank-copies");
        dir.mkdir("blank-moves");
        EngineRun copy(Kind::copy, {blank, tab}, dir / "blank-copies", dir / "holding");
        EXPECT_TRUE(copy.run().isCompleteSuccess());
        EngineRun move(Kind::move, {blank, tab}, dir / "blank-moves", dir / "holding");
        EXPECT_TRUE(move.run().isCompleteSuccess());
        EXPECT_EQ(namesIn(dir / "blank-copies"), (std::vector<std::string>{"\t", " "}));
        EXPECT_EQ(contents(dir / "blank-moves" / " "), "blank");
        EXPECT_TRUE(namesIn(dir / "blanks").empty());
    }
    {  // No sources: an empty report with zero totals.
        EngineRun run(Kind::copy, {}, dir / "folder", dir / "holding");
        auto report = run.run();
        EXPECT_TRUE(report.isCompleteSuccess());
        auto progress = run.progress()->snapshot();
        EXPECT_EQ(progress.totalItems, 0);
        EXPECT_EQ(progress.totalBytes, 0);
    }
}

// A destination the system will not open says why, and only one that is no folder says so.
TEST(TransferEngine, ADestinationThatCannotBeOpenedGivesTheSystemsReason) {
    English english;
    TempDir dir;
    auto file = dir.write("item/file.txt", "x");
    dir.mkdir("dest");
    struct Case {
        int code;
        std::string message;  // empty: the destination is reported as no folder
    };
    const Case cases[] = {
        {EACCES, "Couldn’t open the folder “dest”: Permission denied."},
        {EINTR, "Couldn’t open the folder “dest”: Interrupted system call."},
        {ELOOP, "Couldn’t open the folder “dest”: Too many levels of symbolic links."},
        {EMFILE, "Couldn’t open the folder “dest”: Too many open files."},
        {ENOENT, ""},
        {ENOTDIR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto faulty = FaultyFileSystem::make();
        faulty->failCall(FileSystem::Call::open, 1, c.code);
        EngineRun run(Kind::copy, {file, dir / "item"}, dir / "dest", dir / "holding", faulty);
        auto report = run.run();
        ASSERT_EQ(report.failures.size(), 2u);
        for (const auto& failure : report.failures) {
            if (c.message.empty()) EXPECT_EQ(failure.message(), FileOperationError::destinationNotFolder(dir / "dest").message());
            else EXPECT_EQ(failure.message(), c.message);
            EXPECT_EQ(failure.isPermissionDenied(), c.code == EACCES);
        }
        EXPECT_TRUE(namesIn(dir / "dest").empty());
    }
    {  // A folder the copy made that it may not open again: the system's reason, nothing inside.
        auto faulty = FaultyFileSystem::make();
        faulty->refuseOpening("copied", EACCES);
        EngineRun run(Kind::copy, {dir / "item"}, dir / "dest", dir / "holding", faulty);
        run.order.names[dir / "item"] = "copied";
        auto report = run.run();
        ASSERT_FALSE(report.failures.empty());
        EXPECT_EQ(report.failures[0].message(), "Couldn’t open the folder “copied”: Permission denied.");
        EXPECT_FALSE(fs::exists(dir / "dest" / "copied" / "file.txt"));
    }
}

TEST(TransferEngine, FreeSpaceShortByOneByteAbortsBeforeAnythingChanges) {
    English english;
    TempDir dir;
    SmallVolume volume(dir / "small", "256k");
    if (!volume.mounted()) GTEST_SKIP() << "this process may not mount a small tmpfs as the second volume";
    auto available = PathTools::availableCapacity(dir / "small");
    ASSERT_TRUE(available);

    dir.mkdir("exact");
    writeSized(dir / "exact" / "fits", static_cast<std::size_t>(*available));
    dir.write("exact/empty", "");
    dir.mkdir("over");
    writeSized(dir / "over" / "big", static_cast<std::size_t>(*available) + 1);

    {
        EngineRun run(Kind::copy, {dir / "over"}, dir / "small", dir / "holding");
        auto report = run.run();
        ASSERT_TRUE(report.abortReason);
        EXPECT_EQ(*report.abortReason, FileOperationError::insufficientSpace(*available + 1, *available).message());
        EXPECT_TRUE(report.failures.empty());
        EXPECT_TRUE(namesIn(dir / "small").empty());
    }
    {
        EngineRun run(Kind::copy, {dir / "exact"}, dir / "small", dir / "holding");
        EXPECT_TRUE(run.run().isCompleteSuccess());
        EXPECT_EQ(fs::file_size(dir / "small" / "exact" / "fits"), static_cast<std::uintmax_t>(*available));
    }
    // A volume that tells no size at all (here a tmpfs without a limit; the FUSE driver of FAT32
    // answers the same) is not taken for a full one.
    SmallVolume unsized(dir / "unsized", "0");
    ASSERT_TRUE(unsized.mounted());
    EngineRun run(Kind::copy, {dir / "over"}, dir / "unsized", dir / "holding");
    EXPECT_TRUE(run.run().isCompleteSuccess());
    EXPECT_EQ(fs::file_size(dir / "unsized" / "over" / "big"), static_cast<std::uintmax_t>(*available) + 1);
}

TEST(TransferEngine, CancellingMidFileLeavesNothingOfTheItem) {
    TempDir dir;
    dir.write("item/first.txt", "first");
    writeSized(dir / "item" / "large", 24 << 20);
    dir.mkdir("dest");
    {  // Cancelled before the copies are counted: nothing at all happens.
        EngineRun run(Kind::copy, {dir / "item"}, dir / "dest", dir / "holding");
        run.token->cancel();
        auto report = run.run();
        EXPECT_TRUE(report.cancelled);
        EXPECT_TRUE(namesIn(dir / "dest").empty());
        EXPECT_EQ(run.progress()->snapshot().phase, OperationProgress::Phase::finished);
    }
    for (Kind kind : {Kind::copy, Kind::move}) {
        std::function<void()> cancel;
        auto cancelMidFile = std::make_shared<test::ChunkedFileSystem>([&](int chunk) {
            if (chunk >= 2) cancel();
            return 0;
        });
        cancelMidFile->refuseRenamingBetweenFolders();  // a move copies too
        EngineRun run(kind, {dir / "item"}, dir / "dest", dir / "holding", cancelMidFile);
        cancel = [&] { run.token->cancel(); };
        auto report = run.run();
        EXPECT_TRUE(report.cancelled);
        EXPECT_TRUE(report.completed.empty());
        EXPECT_TRUE(report.undoChanges.empty());
        EXPECT_TRUE(namesIn(dir / "dest").empty());
        EXPECT_EQ(fs::file_size(dir / "item" / "large"), 24u << 20);
    }
}

// kill -9 in the middle of a copy: under the names the copy gives, only whole files.
TEST(TransferEngine, ACopyKilledMidFileLeavesNoHalfFileUnderItsName) {
    TempDir dir;
    const std::string large(24 << 20, 'v');
    dir.write("big.bin", large);
    dir.write("item/first.txt", "first");
    dir.write("item/large", large);
    const std::map<std::string, std::string> whole = {{"big.bin", large}, {"first.txt", "first"}, {"large", large}};
    for (const char* source : {"big.bin", "item"}) {
        SCOPED_TRACE(source);
        dir.mkdir("dest");
        auto status = inChild(dir.path(), {}, [&] {
            EngineRun run(Kind::copy, {dir / source}, dir / "dest", dir / "holding", std::make_shared<KillingFileSystem>(2));
            run.run();
            return 0;
        });
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 128 + SIGKILL);
        EXPECT_EQ(halfMadeFiles(dir / "dest", whole), std::vector<std::string>{});
        fs::remove_all(dir / "dest");
    }
}

// A copy killed half-way leaves the folders it made with their own modes where those let their
// owner in, and a folder its owner may not write to writable by its owner alone; a later run
// merging into what was left ends with the source's modes and attributes.
TEST(TransferEngine, ACopyKilledHalfWayLeavesItsFoldersWithTheirModes) {
    TempDir dir;
    struct Case {
        const char* name;
        mode_t mode;
        mode_t whileFilling;
    };
    const Case cases[] = {{"open", 0755, 0755}, {"group", 0750, 0750}, {"private", 0700, 0700}, {"read-only", 0555, 0755}};
    for (const Case& c : cases) {
        dir.write(std::string("tree/") + c.name + "/file", c.name);
        ASSERT_EQ(::setxattr((dir / "tree" / c.name).c_str(), "user.tag", c.name, std::strlen(c.name), 0), 0);
        fs::permissions(dir / "tree" / c.name, static_cast<fs::perms>(c.mode));
    }
    const auto modeOf = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    dir.mkdir("dest");
    // Killed as the last file is written: every folder is made by then.
    auto status = inChild(dir.path(), {}, [&] {
        ::umask(022);
        EngineRun run(Kind::copy, {dir / "tree"}, dir / "dest", dir / "holding", std::make_shared<KillingFileSystem>(4));
        run.run();
        return 0;
    });
    ASSERT_TRUE(status);
    ASSERT_EQ(*status, 128 + SIGKILL);
    EXPECT_EQ(modeOf(dir / "dest" / "tree"), 0755u);
    for (const Case& c : cases) EXPECT_EQ(modeOf(dir / "dest" / "tree" / c.name), c.whileFilling) << c.name;

    EngineRun again(Kind::copy, {dir / "tree"}, dir / "dest", dir / "holding");
    again.conflictHandler = [](const NameConflict& conflict) {
        return ConflictDecision(conflict.canMerge ? ConflictChoice::merge : ConflictChoice::skip, true);
    };
    again.run();
    for (const Case& c : cases) {
        const fs::path folder = dir / "dest" / "tree" / c.name;
        EXPECT_EQ(modeOf(folder), c.mode) << c.name;
        EXPECT_EQ(contents(folder / "file"), c.name) << c.name;
        EXPECT_EQ(::getxattr(folder.c_str(), "user.vm-unfinished", nullptr, 0), -1) << c.name;
        EXPECT_EQ(::getxattr(folder.c_str(), "user.tag", nullptr, 0), static_cast<ssize_t>(std::strlen(c.name))) << c.name;
    }
}

// Killed at the `attributeCall`th call on extended attributes after the last file is written,
// that is, while the folders are being finished.
class KilledWhileFinishing : public FaultyFileSystem {
public:
    KilledWhileFinishing(int writes, int attributeCall) : writes_(writes), attributeCall_(attributeCall) {}

protected:
    int fault(Call kind) override {
        if (kind == Call::clone) return EOPNOTSUPP;
        if (kind == Call::write) --writes_;
        if (kind == Call::attributes && writes_ <= 0 && --attributeCall_ == 0) ::raise(SIGKILL);
        return FaultyFileSystem::fault(kind);
    }

private:
    int writes_, attributeCall_;
};

TEST(TransferEngine, AFolderFinishedWhenTheCopyIsKilledKeepsItsAttributesAfterAMerge) {
    for (int call = 1;; ++call) {
        TempDir dir;
        for (const char* name : {"a", "b"}) {
            dir.write(std::string("tree/") + name + "/file", name);
            ASSERT_EQ(::setxattr((dir / "tree" / name).c_str(), "user.tag", name, 1, 0), 0);
        }
        dir.mkdir("dest");
        auto status = inChild(dir.path(), {}, [&] {
            EngineRun run(Kind::copy, {dir / "tree"}, dir / "dest", dir / "holding",
                          std::make_shared<KilledWhileFinishing>(2, call));
            run.run();
            return 0;
        });
        ASSERT_TRUE(status);
        EngineRun again(Kind::copy, {dir / "tree"}, dir / "dest", dir / "holding");
        again.conflictHandler = [](const NameConflict& conflict) {
            return ConflictDecision(conflict.canMerge ? ConflictChoice::merge : ConflictChoice::skip, true);
        };
        again.run();
        for (const char* name : {"a", "b"}) {
            const fs::path folder = dir / "dest" / "tree" / name;
            EXPECT_EQ(::getxattr(folder.c_str(), "user.tag", nullptr, 0), 1) << name << " killed at call " << call;
            EXPECT_EQ(::getxattr(folder.c_str(), "user.vm-unfinished", nullptr, 0), -1) << name << " at " << call;
        }
        if (*status == 0 || call > 40) break;  // the copy ended before this call: every one was tried
    }
}

TEST(TransferEngine, AMoveByCopyingRemovesOnlySourcesProvenUnchanged) {
    English english;
    TempDir dir;
    struct Case {
        std::string name;
        std::function<void(const fs::path& item)> meddle;
        std::vector<std::string> leftInItem;  // what stays in the source folder
        std::vector<std::string> named;       // the names the failure lists
    };
    const std::vector<Case> cases = {
        {"changed", [](const fs::path& item) { std::ofstream(item / "b.txt", std::ios::app) << "more"; }, {"b.txt"}, {"b.txt"}},
        {"time put back",
         [](const fs::path& item) {
             struct stat st;
             ::lstat((item / "b.txt").c_str(), &st);
             std::ofstream(item / "b.txt", std::ios::in | std::ios::out) << "B";  // same size
             setModified(item / "b.txt", st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
         },
         {"b.txt"}, {"b.txt"}},
        {"added", [](const fs::path& item) { std::ofstream(item / "new.txt") << "new"; }, {"new.txt"}, {"item"}},
        {"two inside", [](const fs::path& item) {
             std::ofstream(item / "sub" / "x", std::ios::app) << "x";
             std::ofstream(item / "sub" / "y", std::ios::app) << "y";
         }, {"sub"}, {"x", "y"}},
    };
    // Within a volume no rename between folders goes through, so the move copies; across volumes
    // it copies by itself.
    OtherVolumeDir other(dir.path());
    if (!other.path()) std::cerr << "[ cross-volume cases skipped: " << other.skipReason() << " ]\n";
    for (bool across : {false, true}) {
        if (across && !other.path()) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (across ? " across volumes" : " within a volume"));
            fs::path root = dir / (c.name + (across ? " across" : ""));
            fs::path dest = (across ? *other.path() : root) / (c.name + " dest");
            for (const char* name : {"a.txt", "b.txt", "sub/x", "sub/y"}) {
                fs::create_directories((root / "item" / name).parent_path());
                std::ofstream(root / "item" / name) << fs::path(name).filename().native().substr(0, 1);
            }
            fs::create_directories(dest);
            auto fileSystem = FaultyFileSystem::make();
            if (!across) fileSystem->refuseRenamingBetweenFolders();
            // The copies are flushed right before their sources go.
            fileSystem->beforeNext(FileSystem::Call::sync, [&] { c.meddle(root / "item"); });
            EngineRun run(Kind::move, {root / "item"}, dest, dir / "holding", fileSystem);
            auto report = run.run();

            ASSERT_EQ(report.failures.size(), 1u);
            auto* notRemoved = failureCase<FileOperationError::SourceNotRemoved>(report.failures[0]);
            ASSERT_TRUE(notRemoved);
            for (const auto& name : c.named) EXPECT_NE(notRemoved->reason.find(name), std::string::npos) << notRemoved->reason;
            EXPECT_EQ(notRemoved->reason.rfind(c.name == "two inside" ? "2 items" : "1 item", 0), 0u) << notRemoved->reason;
            EXPECT_TRUE(report.completed.empty());
            // Undo takes the copy away once what did leave its source has gone back there.
            ASSERT_FALSE(report.undoChanges.empty());
            const auto* copy = std::get_if<UndoChange::Created>(&report.undoChanges[0].value);
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->url, dest / "item");
            std::vector<std::string> movedBack, gone;
            for (std::size_t i = 1; i < report.undoChanges.size(); ++i) {
                const auto* moved = std::get_if<UndoChange::Moved>(&report.undoChanges[i].value);
                ASSERT_TRUE(moved);
                EXPECT_EQ(moved->to, dest / "item" / moved->from.filename());
                movedBack.push_back(moved->from.filename().native());
            }
            std::sort(movedBack.begin(), movedBack.end());
            for (const char* name : {"a.txt", "b.txt", "sub"})
                if (std::find(c.leftInItem.begin(), c.leftInItem.end(), name) == c.leftInItem.end()) gone.push_back(name);
            EXPECT_EQ(movedBack, gone);
            // The copy stays whole, and so does whatever could not be proven unchanged.
            EXPECT_EQ(contents(dest / "item" / "a.txt"), "a");
            EXPECT_EQ(contents(dest / "item" / "b.txt"), "b");
            EXPECT_EQ(namesIn(root / "item"), c.leftInItem);
        }
    }
}

// A link of a moved folder whose target cannot be read (a server that will not tell) is one
// failure: it stays where it was, with the folders that hold it, and everything else moves.
TEST(TransferEngine, AMoveByCopyingLeavesAnUnreadableItemAndMovesTheRest) {
    English english;
    for (const int code : {EACCES, EIO}) {
        SCOPED_TRACE(code);
        TempDir dir;
        dir.write("item/a.txt", "a");
        dir.write("item/sub/x", "x");
        dir.write("item/other/y", "y");
        fs::create_symlink("nowhere", dir / "item/sub/dangling");
        dir.mkdir("dest");
        auto fileSystem = FaultyFileSystem::make();
        fileSystem->refuseRenamingBetweenFolders();
        fileSystem->failCall(FileSystem::Call::readLink, 1, code, 0);
        EngineRun run(Kind::move, {dir / "item"}, dir / "dest", dir / "holding", fileSystem);
        auto report = run.run();

        ASSERT_EQ(report.failures.size(), 1u) << report.failures[0].message();
        EXPECT_EQ(report.failures[0].url, dir / "item/sub/dangling");
        EXPECT_FALSE(report.abortReason);
        EXPECT_EQ(contents(dir / "dest/item/a.txt"), "a");
        EXPECT_EQ(contents(dir / "dest/item/sub/x"), "x");
        EXPECT_EQ(contents(dir / "dest/item/other/y"), "y");
        EXPECT_EQ(namesIn(dir / "item"), std::vector<std::string>{"sub"});
        EXPECT_EQ(namesIn(dir / "item/sub"), std::vector<std::string>{"dangling"});
        ASSERT_TRUE(report.tally);
        EXPECT_EQ(report.tally->done, 3);
        EXPECT_EQ(report.tally->total, 4);
    }
}

// Removing one name of a file with two names changes the file's change time; the other name is
// still the very file that was copied and must go too.
TEST(TransferEngine, AMoveByCopyingRemovesEveryNameOfAFileWithSeveralNames) {
    English english;
    TempDir dir;
    dir.write("item/a", "shared");
    dir.write("item/sub/c", "c");
    fs::create_hard_link(dir / "item" / "a", dir / "item" / "b");
    fs::create_hard_link(dir / "item" / "a", dir / "item" / "sub" / "d");
    dir.mkdir("dest");
    auto copying = FaultyFileSystem::make();
    copying->refuseRenamingBetweenFolders();
    EngineRun run(Kind::move, {dir / "item"}, dir / "dest", dir / "holding", copying);
    auto report = run.run();

    EXPECT_TRUE(report.isCompleteSuccess()) << (report.failures.empty() ? "" : report.failures[0].message());
    EXPECT_FALSE(fs::exists(dir / "item"));
    for (const char* name : {"a", "b", "sub/d"}) EXPECT_EQ(contents(dir / "dest" / "item" / name), "shared") << name;
    ASSERT_EQ(report.undoChanges.size(), 1u);
    EXPECT_EQ(report.undoChanges[0], UndoChange::moved(dir / "item", dir / "dest" / "item"));
}

TEST(TransferEngine, FailuresInsideACopyKeepThePartialFolderButAMoveLeavesTheSourcesAlone) {
    English english;
    TempDir dir;
    dir.write("item/a.txt", "a");
    writeSized(dir / "item" / "big", 20 << 20);
    ASSERT_EQ(::mkfifo((dir / "item" / "pipe").c_str(), 0644), 0);
    dir.mkdir("copy-dest");
    dir.mkdir("move-dest");
    // The second chunk copied cannot be read: one of "big", whichever file goes first.
    auto readError = [] {
        return std::make_shared<test::ChunkedFileSystem>([](int chunk) { return chunk == 2 ? EIO : 0; });
    };

    EngineRun copy(Kind::copy, {dir / "item"}, dir / "copy-dest", dir / "holding", readError());
    auto report = copy.run();
    ASSERT_EQ(report.failures.size(), 2u);
    std::set<std::string> messages = {report.failures[0].message(), report.failures[1].message()};
    EXPECT_EQ(messages, (std::set<std::string>{"Couldn’t copy “big”: Input/output error.",
                                               "“pipe” is a special file (device, socket or pipe) and was not copied."}))
        << *messages.begin();
    EXPECT_TRUE(report.completed.empty());
    ASSERT_EQ(report.undoChanges.size(), 1u);
    EXPECT_EQ(report.undoChanges[0], UndoChange::created(dir / "copy-dest" / "item"));
    EXPECT_EQ(namesIn(dir / "copy-dest" / "item"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::copied, 1, 3}));

    auto moveReadError = readError();
    moveReadError->refuseRenamingBetweenFolders();
    EngineRun move(Kind::move, {dir / "item"}, dir / "move-dest", dir / "holding", moveReadError);
    report = move.run();
    EXPECT_EQ(report.failures.size(), 2u);
    EXPECT_TRUE(report.undoChanges.empty());
    EXPECT_TRUE(namesIn(dir / "move-dest").empty());
    EXPECT_EQ(namesIn(dir / "item"), (std::vector<std::string>{"a.txt", "big", "pipe"}));
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::moved, 0, 3}));
}

// A folder copied in part is no completed item, yet the report says how much of it came: every
// item inside the chosen folders counts, and a folder counts in what it holds.
TEST(TransferEngine, TheTallyCountsTheItemsInsideTheChosenFolders) {
    TempDir dir;
    for (int i = 1; i <= 19; ++i) dir.write("photos/f" + std::to_string(100 + i), "p");
    dir.mkdir("photos/empty");
    dir.write("note.txt", "n");
    auto refusing = FaultyFileSystem::make();
    for (int i = 8; i <= 19; ++i) refusing->refuseOpening("f" + std::to_string(100 + i));

    EngineRun copy(Kind::copy, {dir / "photos", dir / "note.txt", dir / "gone"}, dir.mkdir("dest"), dir / "holding",
                   refusing);
    auto report = copy.run();
    EXPECT_EQ(report.failures.size(), 13u);  // twelve refused, one missing
    EXPECT_EQ(report.completed.size(), 1u);  // only the note came through whole
    EXPECT_EQ(namesIn(dir / "dest/photos").size(), 8u);
    // Seven photos, the empty folder and the note, of nineteen photos, the folder, the note and
    // the missing item.
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::copied, 9, 22}));

    EngineRun move(Kind::move, {dir / "photos", dir / "note.txt"}, dir.mkdir("moved"), dir / "holding");
    report = move.run();
    ASSERT_TRUE(report.isCompleteSuccess());
    EXPECT_EQ(report.tally, (OperationReport::Tally{OperationReport::Tally::Work::moved, 2, 2}));  // moved whole
}

TEST(TransferEngine, AFullVolumeEndsTheRunAfterTheItemInHand) {
    English english;
    TempDir dir;
    dir.write("one/a", "a");
    writeSized(dir / "one" / "b", 20 << 20);
    dir.write("two", "2");
    dir.mkdir("dest");
    auto full = std::make_shared<test::ChunkedFileSystem>([](int chunk) { return chunk >= 2 ? ENOSPC : 0; });
    EngineRun run(Kind::copy, {dir / "one", dir / "two"}, dir / "dest", dir / "holding", full);
    auto report = run.run();
    ASSERT_TRUE(report.abortReason);
    EXPECT_EQ(*report.abortReason,
              "The destination volume is full (No space left on device). Remaining items were not processed.");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "dest" / "two"));
    EXPECT_FALSE(fs::exists(dir / "dest" / "one" / "b"));
}

// A move whose copy meets a full volume, whether making a folder, a link or a file's data: the run
// stops, the sources are all still there as they were, and nothing half-made is left behind.
TEST(TransferEngine, AMoveThatFillsTheVolumeKeepsEverySource) {
    English english;
    using Call = FileSystem::Call;
    struct Case {
        const char* what;
        Call call;
        int code;
    };
    for (const Case& c : {Case{"making a folder", Call::makeFolder, ENOSPC}, Case{"making a link", Call::link, EDQUOT},
                          Case{"writing data", Call::write, ENOSPC}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("item/a.txt", "a");
        dir.write("item/sub/b.txt", "bb");
        fs::create_symlink("a.txt", dir / "item" / "sub" / "link");
        dir.mkdir("dest");
        const auto before = treeOf(dir / "item");
        auto full = std::make_shared<test::ChunkedFileSystem>([](int) { return 0; });
        // The first call of the kind is the top folder's, the link's or the first file's.
        full->failCall(c.call, c.call == Call::makeFolder ? 2 : 1, c.code, 0);
        full->refuseRenamingBetweenFolders();
        EngineRun run(Kind::move, {dir / "item"}, dir / "dest", dir / "holding", full);
        auto report = run.run();
        ASSERT_TRUE(report.abortReason);
        EXPECT_NE(report.abortReason->find(systemErrorText(c.code)), std::string::npos) << *report.abortReason;
        EXPECT_FALSE(report.failures.empty());
        EXPECT_TRUE(report.undoChanges.empty());
        EXPECT_EQ(treeOf(dir / "item"), before);
        EXPECT_TRUE(namesIn(dir / "dest").empty());
    }
}

// What the destination answers to an extended attribute decides what a move does with its
// source: a full volume stops the move, an attribute refused keeps the source and the report names
// it, and a volume that holds no attributes of its kind takes the item without it, said too.
TEST(TransferEngine, AMoveKeepsTheSourceOfAnItemWhoseAttributesDidNotArrive) {
    English english;
    struct Case {
        const char* what;
        int code;
        bool moved;
    };
    for (const Case& c : {Case{"volume full", ENOSPC, false}, Case{"over the quota", EDQUOT, false},
                          Case{"value too large there", E2BIG, false}, Case{"held by no volume of the kind", ENOTSUP, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir.write("item/a.txt", "a");
        ASSERT_EQ(::setxattr(file.c_str(), "user.tag", "red", 3, 0), 0);
        dir.mkdir("dest");
        auto fileSystem = FaultyFileSystem::make();
        // The folder is asked whether it holds an access list, and its copy marked unfinished;
        // then the file's list of names and its value are each asked for their size, then read;
        // the seventh call sets the value on the copy.
        fileSystem->failCall(FileSystem::Call::attributes, 7, c.code);
        fileSystem->refuseRenamingBetweenFolders();
        EngineRun run(Kind::move, {dir / "item"}, dir / "dest", dir / "holding", fileSystem);
        auto report = run.run();
        ASSERT_EQ(report.failures.size(), 1u);
        const std::string message = report.failures[0].message();
        EXPECT_EQ(fs::exists(file), !c.moved);
        EXPECT_EQ(fs::exists(dir / "dest/item/a.txt"), c.moved);
        if (c.code == ENOSPC || c.code == EDQUOT) {
            ASSERT_TRUE(report.abortReason);
            EXPECT_NE(report.abortReason->find(systemErrorText(c.code)), std::string::npos) << *report.abortReason;
        } else {
            EXPECT_NE(message.find("(user.tag)"), std::string::npos) << message;
        }
        if (c.moved) {
            EXPECT_EQ(contents(dir / "dest/item/a.txt"), "a");
            EXPECT_EQ(::getxattr((dir / "dest/item/a.txt").c_str(), "user.tag", nullptr, 0), -1);
        } else {
            EXPECT_EQ(::getxattr(file.c_str(), "user.tag", nullptr, 0), 3);
            EXPECT_TRUE(namesIn(dir / "dest").empty());
        }
    }
}

TEST(TransferEngine, ARenameRefusedAcrossMountsOfOneVolumeBecomesACopyAndRemoval) {
    TempDir dir;
    dir.mkdir("store/inside");
    dir.mkdir("bound");
    const BindMount mount(dir / "store", dir / "bound");
    if (!mount.bound) GTEST_SKIP() << "this process may not bind-mount, so a rename cannot be refused with EXDEV here";
    dir.write("item/a.txt", "a");
    dir.write("item/b.txt", "bb");

    EngineRun run(Kind::move, {dir / "item"}, dir / "bound" / "inside", dir / "holding");
    auto report = run.run();
    EXPECT_TRUE(report.isCompleteSuccess());
    EXPECT_FALSE(fs::exists(dir / "item"));
    EXPECT_EQ(contents(dir / "store" / "inside" / "item" / "b.txt"), "bb");
    auto progress = run.progress()->snapshot();
    EXPECT_EQ(progress.totalItems, 2);  // 1 planned, then the item's own files, which hold it
    EXPECT_EQ(progress.totalBytes, 3);
}

namespace {

// The real file system that never clones a file, so that a copy writes its data and a failure
// planned on writes meets it; and that stops the process, as kill -9 would, right before the Nth
// call of a kind when asked to.
class WritingFileSystem : public FaultyFileSystem {
public:
    WritingFileSystem(Call killAt = Call::clone, int nth = 0) : killAt_(killAt), nth_(nth) {}

protected:
    int fault(Call kind) override {
        if (kind == Call::clone) return EOPNOTSUPP;
        if (kind == killAt_ && ++calls_ == nth_) ::raise(SIGKILL);
        return FaultyFileSystem::fault(kind);
    }

private:
    Call killAt_;
    int nth_;
    int calls_ = 0;
};

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

bool marked(const fs::path& folder) { return ::getxattr(folder.c_str(), "user.vm-unfinished", nullptr, 0) >= 0; }

// Makes everything at and below `root` the ordinary user's that inChild becomes, as a tree of the
// user's own would be.
void giveToOrdinaryUser(const fs::path& root) {
    ::lchown(root.c_str(), 65534, 65534);
    for (const auto& entry : fs::recursive_directory_iterator(root)) ::lchown(entry.path().c_str(), 65534, 65534);
}

// A copy of "tree" into "dest" of `dir` merging into what is there, as the user retries one, by an
// ordinary user; the number of its failures. Within the child every path is relative to `dir`:
// the folders above it may be closed to others.
std::optional<int> mergeAgain(const fs::path& dir) {
    return inChild(dir, {.ordinaryUser = true}, [&] {
        EngineRun again(Kind::copy, {"tree"}, "dest", "holding-again");
        again.conflictHandler = [](const NameConflict& conflict) {
            return ConflictDecision(conflict.canMerge ? ConflictChoice::merge : ConflictChoice::skip);
        };
        const auto report = again.run();
        for (const auto& failure : report.failures) std::cerr << failure.message() << "\n";
        return static_cast<int>(report.failures.size());
    });
}

}  // namespace

// A copy by an ordinary user that a full volume stops leaves every folder it did not come to the
// end of writable and marked unfinished, a read-only one too; once there is room, a copy merging
// into them fills them and gives them their modes and attributes.
TEST(TransferEngine, FoldersAFullVolumeStoppedInTakeTheirModesWhenAMergeFillsThem) {
    English english;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::vector<std::string> files = {"a", "b", "c"};
    for (const auto& name : files) dir.write("tree/ro/" + name, name);
    ASSERT_EQ(::setxattr((dir / "tree/ro").c_str(), "user.tag", "t", 1, 0), 0);
    giveToOrdinaryUser(dir / "tree");
    ASSERT_EQ(::chmod((dir / "tree/ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.mkdir("dest").c_str(), 0777), 0);
    const auto stopped = inChild(dir.path(), {.ordinaryUser = true}, [&] {
        auto full = std::make_shared<WritingFileSystem>();
        full->failCall(FileSystem::Call::write, 2, ENOSPC, 0);
        EngineRun run(Kind::copy, {"tree"}, "dest", "holding", full);
        const auto report = run.run();
        return report.abortReason ? 0 : 1;
    });
    if (!stopped) GTEST_SKIP() << "cannot become an ordinary user here";
    ASSERT_EQ(*stopped, 0);
    EXPECT_EQ(namesIn(dir / "dest/tree/ro").size(), 1u);
    for (const char* folder : {"tree", "tree/ro"}) {
        EXPECT_TRUE(marked(dir / "dest" / folder)) << folder;
        EXPECT_EQ(modeOf(dir / "dest" / folder) & 0700, 0700u) << folder;
    }

    ASSERT_EQ(mergeAgain(dir.path()), 0);
    for (const auto& name : files) EXPECT_EQ(contents(dir / "dest/tree/ro" / name), name);
    EXPECT_FALSE(marked(dir / "dest/tree/ro"));
    EXPECT_EQ(modeOf(dir / "dest/tree/ro"), 0555u);
    EXPECT_EQ(::getxattr((dir / "dest/tree/ro").c_str(), "user.tag", nullptr, 0), 1);
    EXPECT_FALSE(marked(dir / "dest/tree"));
}

// A copy by an ordinary user that could not read a folder's listing leaves a read-only folder it
// did not fill writable and marked, not finished empty where its owner could add nothing more: a
// merge once the disk reads again fills it and gives it its mode.
TEST(TransferEngine, AReadOnlyFolderLeftUnreadIsFinishedByAMerge) {
    for (int call = 1;; ++call) {
        SCOPED_TRACE("listing failed at call " + std::to_string(call));
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        dir.write("tree/file", "top");
        dir.write("tree/ro/file", "ro");
        dir.write("tree/ro/inner/file", "inner");
        giveToOrdinaryUser(dir / "tree");
        ASSERT_EQ(::chmod((dir / "tree/ro").c_str(), 0555), 0);
        ASSERT_EQ(::chmod(dir.mkdir("dest").c_str(), 0777), 0);
        const auto failures = inChild(dir.path(), {.ordinaryUser = true}, [&] {
            auto unreadable = std::make_shared<WritingFileSystem>();
            unreadable->failCall(FileSystem::Call::readFolder, call, EIO);
            EngineRun run(Kind::copy, {"tree"}, "dest", "holding", unreadable);
            return static_cast<int>(run.run().failures.size());
        });
        if (!failures) GTEST_SKIP() << "cannot become an ordinary user here";
        ASSERT_EQ(mergeAgain(dir.path()), 0);
        EXPECT_EQ(contents(dir / "dest/tree/ro/file"), "ro");
        EXPECT_EQ(contents(dir / "dest/tree/ro/inner/file"), "inner");
        EXPECT_EQ(modeOf(dir / "dest/tree/ro"), 0555u);
        EXPECT_FALSE(marked(dir / "dest/tree/ro"));
        if (*failures == 0 || call > 20) break;  // every listing was failed once
    }
}

// A copy killed at any call on extended attributes, the mark of a folder just made among them,
// leaves every folder it made for a merge to finish: each ends with its mode and attributes and
// without the mark.
TEST(TransferEngine, AFolderMadeJustBeforeAKillIsFinishedByAMerge) {
    for (int call = 1;; ++call) {
        SCOPED_TRACE("killed at call " + std::to_string(call));
        // Under /tmp: the ordinary user must reach its state folder here by its full path, and the
        // test environment's temporary folder is closed to other accounts.
        TempDir dir("/tmp");
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        // The ordinary user's own state folder, where a copy records that it makes folders.
        test::EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
        const std::pair<const char*, mode_t> folders[] = {{"tree", 0755}, {"tree/a", 0750}, {"tree/a/inner", 0700},
                                                          {"tree/b", 0555}};
        for (const auto& [folder, mode] : folders) {
            dir.write(std::string(folder) + "/file", folder);
            ASSERT_EQ(::setxattr((dir / folder).c_str(), "user.tag", folder, std::strlen(folder), 0), 0);
        }
        giveToOrdinaryUser(dir / "tree");
        for (auto it = std::rbegin(folders); it != std::rend(folders); ++it) ASSERT_EQ(::chmod((dir / it->first).c_str(), it->second), 0);
        ASSERT_EQ(::chmod(dir.mkdir("dest").c_str(), 0777), 0);
        const auto status = inChild(dir.path(), {.ordinaryUser = true}, [&] {
            EngineRun run(Kind::copy, {"tree"}, "dest", "holding",
                          std::make_shared<WritingFileSystem>(FileSystem::Call::attributes, call));
            run.run();
            return 0;
        });
        if (!status) GTEST_SKIP() << "cannot become an ordinary user here";
        ASSERT_EQ(mergeAgain(dir.path()), 0);
        for (const auto& [folder, mode] : folders) {
            const fs::path copy = dir / "dest" / folder;
            EXPECT_EQ(contents(copy / "file"), folder);
            EXPECT_EQ(modeOf(copy), mode) << folder;
            EXPECT_FALSE(marked(copy)) << folder;
            EXPECT_EQ(::getxattr(copy.c_str(), "user.tag", nullptr, 0), static_cast<ssize_t>(std::strlen(folder))) << folder;
        }
        if (*status == 0 || call > 60) break;  // the copy ended before this call: every one was tried
    }
}

// A folder whose copy the destination refuses its mode (EPERM from a volume that holds modes) is
// named with the mode it kept, and a move keeps its source; where the volume's kind holds no
// modes (FAT) nothing is said and the move goes through.
TEST(TransferEngine, AFolderModeTheDestinationRefusesIsSaidAndAMoveKeepsItsSource) {
    English english;
    struct Case {
        const char* what;
        Kind kind;
        bool fat;
        bool moved;
    };
    for (const Case& c : {Case{"copy", Kind::copy, false, false}, Case{"move", Kind::move, false, false},
                          Case{"move onto FAT", Kind::move, true, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("item/a.txt", "a");
        ASSERT_EQ(::chmod((dir / "item").c_str(), 0750), 0);
        dir.mkdir("dest");
        VolumeBehaviour fat{.label = "FAT", .kind = VolumeBehaviour::fatKind()};
        auto refusing = c.fat ? std::make_shared<VolumeLikeFileSystem>(fat) : FaultyFileSystem::make();
        refusing->failCall(FileSystem::Call::changeMode, 1, EPERM, 0);
        refusing->refuseRenamingBetweenFolders();
        EngineRun run(c.kind, {dir / "item"}, dir / "dest", dir / "holding", refusing);
        const auto report = run.run();
        EXPECT_EQ(fs::exists(dir / "item/a.txt"), !c.moved);
        if (c.moved) {
            EXPECT_TRUE(report.failures.empty()) << report.failures[0].message();
            EXPECT_EQ(contents(dir / "dest/item/a.txt"), "a");
            continue;
        }
        ASSERT_EQ(report.failures.size(), 1u);
        const std::string message = report.failures[0].message();
        if (c.kind == Kind::copy) {
            EXPECT_EQ(message, "“item” has the mode 1700 in place of its original’s 0750: the destination did not take it "
                               "(Operation not permitted).");
            EXPECT_EQ(contents(dir / "dest/item/a.txt"), "a");
        } else {
            EXPECT_EQ(message, "“item” was left in place: the destination did not take its mode 0750 (Operation not permitted).");
            EXPECT_TRUE(namesIn(dir / "dest").empty());
            EXPECT_EQ(modeOf(dir / "item"), 0750u);
        }
    }
}

// A move across folders it cannot rename between, whose source folder is read-only to the
// ordinary user moving it, says why its items stayed.
TEST(TransferEngine, AMoveThatCannotRemoveItsSourceSaysWhy) {
    English english;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.mkdir("dest").c_str(), 0777), 0);
    const auto code = inChild(dir.path(), {.ordinaryUser = true}, [&] {
        fs::create_directory("item");
        std::ofstream("item/a.txt") << "a";
        std::ofstream("item/b.txt") << "b";
        if (::chmod("item", 0555) != 0) return 100;
        auto fileSystem = FaultyFileSystem::make();
        fileSystem->refuseRenamingBetweenFolders();
        EngineRun run(Kind::move, {"item"}, "dest", "holding", fileSystem);
        const auto report = run.run();
        if (report.failures.size() != 1) return 101;
        std::ofstream("message") << report.failures[0].message();
        return 0;
    });
    if (!code) GTEST_SKIP() << "cannot become an ordinary user here";
    ASSERT_EQ(*code, 0);
    const std::string message = contents(dir / "message");
    EXPECT_NE(message.find("2 items were left in place"), std::string::npos) << message;
    EXPECT_NE(message.find(": Permission denied."), std::string::npos) << message;
    EXPECT_EQ(contents(dir / "dest/item/a.txt"), "a");
    EXPECT_EQ(contents(dir / "item/a.txt"), "a");
}

// More items than the process may hold open, chosen in one folder: they share one descriptor of
// their folder while the work runs, and every one of them is copied, then moved.
TEST(TransferEngine, ItemsOfOneFolderShareOneDescriptorOfIt) {
    TempDir dir;
    constexpr int kItems = 600;
    std::vector<fs::path> items;
    for (int i = 0; i < kItems; ++i) items.push_back(dir.write("sel/f" + std::to_string(i), "x"));
    dir.mkdir("copied");
    dir.mkdir("moved");
    const auto code = test::inChild(dir.path(), {}, [&] {
        const rlimit few{200, 200};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
        for (const auto& [kind, into] : {std::pair{Kind::copy, "copied"}, std::pair{Kind::move, "moved"}}) {
            EngineRun run(kind, items, dir / into, dir / "holding");
            if (!run.run().isCompleteSuccess()) return 1;
        }
        return 0;
    });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(namesIn(dir / "copied").size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(namesIn(dir / "moved").size(), static_cast<std::size_t>(kItems));
    EXPECT_TRUE(namesIn(dir / "sel").empty());
}

// A folder bound into itself is a file system loop: the copy makes it without what it holds, and
// says so as a failure of that folder; the rest is copied.
TEST(TransferEngine, AFolderThatHoldsItselfThroughAMountIsSaid) {
    English english;
    TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.mkdir("tree/loop");
    const BindMount loop(dir / "tree", dir / "tree/loop");
    if (!loop.bound) GTEST_SKIP() << "this process may not bind-mount";
    dir.mkdir("dest");
    EngineRun run(Kind::copy, {dir / "tree"}, dir / "dest", dir / "holding");
    const auto report = run.run();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].url, dir / "tree/loop");
    EXPECT_EQ(report.failures[0].message(),
              "“loop” holds itself through a mount (a file system loop): what it holds was not copied.");
    EXPECT_EQ(contents(dir / "dest/tree/a.txt"), "a");
    EXPECT_TRUE(namesIn(dir / "dest/tree/loop").empty());
}

// Items under the names this program keeps for its hidden items (from an archive, or copied by
// another tool) are the user's: a copy never makes one, and says so, and a later write into a
// folder holding such items takes none of them for a leftover of ours.
TEST(TransferEngine, NamesOfOurHiddenFormsAreNeitherMadeNorSweptAway) {
    English english;
    TempDir dir;
    EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
    EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
    const std::vector<std::string> planted = {".vm-partial-0123abcd", ".x.vm-replacing-0123abcd", ".vmp0123abcd",
                                              ".vm-extract-0A1B2C3D-0000-4000-8000-000000000001"};
    for (const auto& name : planted) {
        dir.write("tree/" + name + (name.starts_with(".vm-extract-") ? "/precious.txt" : ""), "the user's");
        dir.write("dest/" + name + (name.starts_with(".vm-extract-") ? "/precious.txt" : ""), "the user's");
    }
    dir.write("tree/plain.txt", "plain");
    dir.write("x", "an x");
    for (const auto& name : planted) setModified(dir / "dest" / name, 1'000'000'000, 0);

    EngineRun run(Kind::copy, {dir / "tree", dir / "x"}, dir / "dest", dir / "holding");
    auto report = run.run();

    ASSERT_EQ(report.failures.size(), planted.size());
    std::set<std::string> refused;
    for (const auto& failure : report.failures) {
        refused.insert(failure.url.filename().native());
        EXPECT_NE(failure.message().find("names of this form are kept for the hidden items this program makes"),
                  std::string::npos)
            << failure.message();
    }
    EXPECT_EQ(refused, std::set<std::string>(planted.begin(), planted.end()));
    EXPECT_EQ(namesIn(dir / "dest/tree"), std::vector<std::string>{"plain.txt"});
    // The copy went through the folder holding them: all stay, nothing went to the Trash.
    for (const auto& name : planted) EXPECT_TRUE(fs::exists(dir / "dest" / name)) << name;
    EXPECT_EQ(contents(dir / "dest/.x.vm-replacing-0123abcd"), "the user's");
    EXPECT_EQ(contents(dir / "dest/x"), "an x");
    EXPECT_FALSE(fs::exists(dir / "data/Trash/files"));
}

// Items given by path, with the folders the pane listed: another account that may write the folder
// above keeps swapping the user's folder for a link to its own. None of its items is taken as the
// user's, nothing of the user's lands in its folder, and nothing of the user's is lost.
TEST(TransferRace, AnotherAccountSwappingAFolderOfTheWorkGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: run as the superuser";
    struct Case {
        const char* label;
        Kind kind;
        bool sourcesSwapped;  // else the destination
    };
    for (const Case& c : {Case{"copy out of it", Kind::copy, true}, Case{"move out of it", Kind::move, true},
                          Case{"copy into it", Kind::copy, false}}) {
        SCOPED_TRACE(c.label);
        constexpr int kRuns = 20, kItems = 10;
        test::SwapScene scene(c.sourcesSwapped, kRuns * kItems);
        ASSERT_TRUE(scene.made);
        const auto code = scene.raceRuns(kRuns, [&](int run) {
            const std::vector<Path> some(scene.items.begin() + run * kItems, scene.items.begin() + (run + 1) * kItems);
            TransferEngine engine({.action = c.kind, .sources = some, .destination = scene.into, .folders = scene.listed});
            return !engine.run().completed.empty();
        });
        ASSERT_TRUE(code) << "cannot become two accounts here";
        EXPECT_EQ(*code, 0) << "nothing was done";
        EXPECT_EQ(test::treeOf(scene.dir / "theirs"), scene.theirsBefore) << "the other account's folder changed";
        int arrived = 0;
        for (const auto& name : namesIn(scene.into)) {
            EXPECT_EQ(contents(scene.into / name), "mine") << name;
            ++arrived;
        }
        const int left = static_cast<int>(namesIn(scene.from).size());
        if (c.kind == Kind::move) EXPECT_EQ(arrived + left, kRuns * kItems) << "the user's files went elsewhere";
        else EXPECT_EQ(left, kRuns * kItems);
        EXPECT_GT(arrived, 0);
    }
}
