// The operations on a real mounted volume of another kind (FAT or exFAT through FUSE, NTFS).
// tests/core/real-volumes.sh mounts small images and runs these with VAROMEL_REAL_VOLUME set to a
// fresh folder on the volume and VAROMEL_REAL_VOLUME_KIND to the name the volume should show;
// without them they are skipped.
#include "core/listing/DirectoryReader.h"
#include "core/model/FileOperationError.h"
#include "core/operations/FileUndo.h"
#include "core/operations/ItemActions.h"
#include "core/operations/TransferEngine.h"
#include "core/platform/Trash.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/VolumeKind.h"
#include "core/text/TextFile.h"
#include "core/tools/BatchRename.h"
#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <sys/statvfs.h>

namespace varomel {
namespace {

using test::contents;
using test::namesIn;

class RealVolume : public ::testing::Test {
protected:
    void SetUp() override {
        const char* place = std::getenv("VAROMEL_REAL_VOLUME");
        const char* kind = std::getenv("VAROMEL_REAL_VOLUME_KIND");
        if (!place || !kind) GTEST_SKIP() << "no real volume given (tests/core/real-volumes.sh gives one)";
        volume = Path(place) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(volume);
        kindName = kind;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!volume.empty()) std::filesystem::remove_all(volume, ignored);
    }

    std::string messages(const OperationReport& report) {
        std::string text = report.abortReason.value_or("");
        for (const auto& failure : report.failures) text += failure.message() + "\n";
        return text;
    }

    test::English english;
    test::TempDir local;
    Path volume;
    std::string kindName;
};

// A phone's photos copied or moved onto a volume of their own, fresh (a small FAT16 stick, whose
// FUSE driver spoils a folder in which files are written under one name and renamed, and one from
// which many files are removed). Nothing is removed there after the test: the volume is thrown away.
class FreshVolume : public ::testing::Test {
protected:
    void SetUp() override {
        const char* place = std::getenv("VAROMEL_REAL_VOLUME");
        if (!place) GTEST_SKIP() << "no real volume given (tests/core/real-volumes.sh gives one)";
        volume = Path(place);
    }

    // Every photo arrives, each byte as it was, under its own name; a move takes every source.
    void photosArriveWhole(TransferAction action) {
        std::mt19937 random(150);
        std::vector<std::string> names;
        std::vector<Path> sources;
        for (int k = 0; k < 150; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_20240101_%06d.jpg", k);
            names.push_back(name);
            std::string bytes(20000 + random() % 30000, '\0');
            for (auto& byte : bytes) byte = static_cast<char>(random());
            sources.push_back(local.write(std::string("DCIM/") + name, bytes));
            photos.push_back(std::move(bytes));
        }
        const Path into = volume / "DCIM";
        std::filesystem::create_directories(into);
        TransferEngine engine({.action = action, .sources = sources, .destination = into});
        const OperationReport report = engine.run();
        std::string said = report.abortReason.value_or("");
        for (const auto& failure : report.failures) said += failure.message() + "\n";
        EXPECT_TRUE(report.isCompleteSuccess()) << said;
        ASSERT_TRUE(report.tally);
        EXPECT_EQ(report.tally->done, 150);
        EXPECT_EQ(namesIn(into), names);
        std::vector<std::string> damaged;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (contents(into / names[k]) != photos[k]) damaged.push_back(names[k]);
        EXPECT_EQ(damaged, std::vector<std::string>{});
        EXPECT_EQ(namesIn(local / "DCIM").size(), action == TransferAction::move ? 0u : 150u);
    }

    test::English english;
    test::TempDir local;
    Path volume;
    std::vector<std::string> photos;
};

TEST_F(FreshVolume, PhonePhotosCopiedArriveWhole) { photosArriveWhole(TransferAction::copy); }
TEST_F(FreshVolume, PhonePhotosMovedArriveWhole) { photosArriveWhole(TransferAction::move); }

TEST_F(RealVolume, IsToldByItsKind) {
    UniqueFd fd(::open(volume.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    EXPECT_EQ(VolumeKind::of(fd.get()).name, kindName);
}

// A volume made with a label (VAROMEL_REAL_VOLUME_LABEL) whose driver lists it as an empty file in
// the root: no item of the listing, so nothing can move or trash it.
TEST_F(RealVolume, ItsLabelIsNoItem) {
    const char* label = std::getenv("VAROMEL_REAL_VOLUME_LABEL");
    if (!label) GTEST_SKIP() << "no label given for this volume";
    const Path root = volume.parent_path().parent_path();
    const std::vector<std::string> driverLists = namesIn(root);
    EXPECT_NE(std::find(driverLists.begin(), driverLists.end(), label), driverLists.end());
    const std::vector<FileItem> items = DirectoryReader::read(root, true);
    EXPECT_EQ(items.size(), driverLists.size() - 1);
    for (const FileItem& item : items) EXPECT_NE(item.name, label);
}

TEST_F(RealVolume, CopyMoveAndRenameWorkThere) {
    local.write("src/a.txt", "alpha");
    local.write("src/d/b.txt", "beta");
    local.write("src/d/e/c.txt", "gamma");
    TransferEngine copy({.action = TransferAction::copy, .sources = {local / "src/a.txt", local / "src/d"}, .destination = volume});
    OperationReport report = copy.run();
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
    EXPECT_EQ(contents(volume / "a.txt"), "alpha");
    EXPECT_EQ(contents(volume / "d/e/c.txt"), "gamma");

    // A second copy of the same file meets the first: asked, never replaced unasked.
    TransferEngine again({.action = TransferAction::copy, .sources = {local / "src/a.txt"}, .destination = volume});
    report = again.run();
    EXPECT_EQ(report.skipped.size(), 1u) << messages(report);

    std::filesystem::create_directories(volume / "inside");
    // The FUSE driver of FAT loses what a folder holds when the folder is renamed (the system's
    // own mv loses it the same way): there a folder moves by being copied.
    TransferEngine moveWithin({.action = TransferAction::move, .sources = {volume / "d"}, .destination = volume / "inside"});
    report = moveWithin.run();
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
    EXPECT_EQ(contents(volume / "inside/d/b.txt"), "beta");
    EXPECT_FALSE(std::filesystem::exists(volume / "d"));

    TransferEngine moveOnto({.action = TransferAction::move, .sources = {local / "src/d/e"}, .destination = volume});
    report = moveOnto.run();
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
    EXPECT_FALSE(std::filesystem::exists(local / "src/d/e"));
    EXPECT_EQ(contents(volume / "e/c.txt"), "gamma");

    const OperationContext context;
    EXPECT_EQ(ItemActions::rename(volume / "a.txt", "renamed.txt", context), volume / "renamed.txt");
    // Where the driver would lose what the folder holds, it is renamed by copying.
    EXPECT_EQ(ItemActions::rename(volume / "inside", "Inside2", context), volume / "Inside2");
    EXPECT_EQ(contents(volume / "Inside2/d/b.txt"), "beta");
    EXPECT_FALSE(std::filesystem::exists(volume / "inside"));
    const UndoOutcome undone =
        FileUndo::revert({"Rename", {UndoChange::moved(volume / "inside", volume / "Inside2")}}, context);
    EXPECT_TRUE(undone.problems.empty()) << (undone.problems.empty() ? "" : undone.problems[0].message());
    EXPECT_EQ(contents(volume / "inside/d/b.txt"), "beta");
    EXPECT_FALSE(std::filesystem::exists(volume / "Inside2"));
    try {
        ItemActions::rename(volume / "renamed.txt", "e", context);
        ADD_FAILURE() << "a rename onto a taken name went through";
    } catch (const FileOperationError& e) {
        EXPECT_NE(e.as<FileOperationError::ItemExists>(), nullptr) << e.message();
    }
    EXPECT_EQ(contents(volume / "renamed.txt"), "alpha");

    using Entry = BatchRenameEntry;
    std::filesystem::rename(volume / "renamed.txt", volume / "1.txt");
    std::ofstream(volume / "2.txt") << "beta";
    report = BatchRename::apply({{volume / "1.txt", "2.txt", Entry::Ok{}}, {volume / "2.txt", "1.txt", Entry::Ok{}}}, context);
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
    EXPECT_EQ(contents(volume / "1.txt"), "beta");
    EXPECT_EQ(contents(volume / "2.txt"), "alpha");
}

TEST_F(RealVolume, NamesAndLinksItCannotHoldAreSaidPlainly) {
    local.write("src/fine.txt", "fine");
    local.write("src/a:b.txt", "colon");
    std::filesystem::create_symlink("fine.txt", local / "src/link");
    TransferEngine copy({.action = TransferAction::copy, .sources = {local / "src"}, .destination = volume});
    const OperationReport report = copy.run();
    EXPECT_EQ(contents(volume / "src/fine.txt"), "fine");
    const std::string said = messages(report);
    if (kindName == "NTFS") {
        // Linux drivers take any name and links on NTFS.
        EXPECT_TRUE(report.isCompleteSuccess()) << said;
        return;
    }
    // The FUSE driver of FAT takes names of ASCII characters only; its refusal says so.
    local.write("accents/café.txt", "café");
    TransferEngine accents({.action = TransferAction::copy, .sources = {local / "accents/café.txt"}, .destination = volume});
    const std::string accentsSaid = messages(accents.run());
    if (kindName == "FAT") {
        EXPECT_NE(accentsSaid.find("can’t hold names with characters outside ASCII"), std::string::npos) << accentsSaid;
    } else {
        EXPECT_EQ(contents(volume / "café.txt"), "café") << accentsSaid;
    }
    EXPECT_NE(said.find("“a:b.txt” can’t be put on this " + kindName + " volume: " + kindName +
                        " volumes can’t hold “:” in a name."),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("“link” is a symbolic link, which this " + kindName + " volume can’t hold"), std::string::npos)
        << said;
    EXPECT_EQ(namesIn(volume / "src"), std::vector<std::string>{"fine.txt"});
}

// A copy onto the stick made by mistake is undone, folders and all, and a folder goes to the
// Trash whole, whatever the driver does to a folder renamed.
TEST_F(RealVolume, AFolderCopiedThereIsUndoneAndAFolderTrashedWhole) {
    local.write("src/photos/one.jpg", "one");
    local.write("src/photos/2024/two.jpg", "two");
    TransferEngine copy({.action = TransferAction::copy, .sources = {local / "src/photos"}, .destination = volume});
    const OperationReport report = copy.run();
    ASSERT_TRUE(report.isCompleteSuccess()) << messages(report);
    const OperationContext context;
    const UndoOutcome undone = FileUndo::revert({"Copy", report.undoChanges}, context);
    EXPECT_TRUE(undone.problems.empty()) << (undone.problems.empty() ? "" : undone.problems[0].message());
    EXPECT_FALSE(std::filesystem::exists(volume / "photos"));
    EXPECT_EQ(contents(local / "src/photos/2024/two.jpg"), "two");

    std::filesystem::create_directories(volume / "old/inner");
    std::ofstream(volume / "old/inner/kept.txt") << "kept";
    const Path trashed = *moveToTrash(volume / "old");
    EXPECT_FALSE(std::filesystem::exists(volume / "old"));
    EXPECT_EQ(contents(trashed / "inner/kept.txt"), "kept");
    const UndoOutcome back = FileUndo::revert({"Trash", {UndoChange::trashed(volume / "old", trashed)}}, context);
    EXPECT_TRUE(back.problems.empty()) << (back.problems.empty() ? "" : back.problems[0].message());
    EXPECT_EQ(contents(volume / "old/inner/kept.txt"), "kept");
}

// A file with holes arrives whole, holes written as zeros where the driver makes none.
TEST_F(RealVolume, ASparseFileArrivesWhole) {
    ASSERT_TRUE(test::writeSparseFile(local / "disk.img", (2 << 20) + 3, 512 << 10));
    TransferEngine copy({.action = TransferAction::copy, .sources = {local / "disk.img"}, .destination = volume});
    const OperationReport report = copy.run();
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
    EXPECT_EQ(contents(volume / "disk.img"), contents(local / "disk.img"));
}

// A volume that fills up during a copy (each small file takes a whole cluster, more than the
// bytes the check before the copy counts) stops the copy with the sentence of a full volume,
// whatever number its driver answers with.
TEST_F(RealVolume, AVolumeFilledDuringACopyStopsItAsFull) {
    struct statvfs room;
    ASSERT_EQ(::statvfs(volume.c_str(), &room), 0);
    const std::int64_t left = 48 << 10;
    std::int64_t fill = static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize) - left;
    {
        std::ofstream filler(volume / "filler", std::ios::binary);
        const std::string block(1 << 20, 'f');
        for (; fill > 0 && filler; fill -= static_cast<std::int64_t>(block.size()))
            filler.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(fill, block.size())));
    }
    std::vector<Path> sources;
    for (int i = 0; i < 100; ++i) sources.push_back(local.write("many/" + std::to_string(i), "x"));
    TransferEngine copy({.action = TransferAction::copy, .sources = sources, .destination = volume});
    const OperationReport report = copy.run();
    std::filesystem::remove(volume / "filler");
    const std::string said = messages(report);
    // NTFS keeps files this small inside its table of files, which may still have room.
    if (!(kindName == "NTFS" && report.isCompleteSuccess())) {
        EXPECT_EQ(said.rfind("The destination volume is full", 0), 0u) << said;
    }
    EXPECT_LE(report.failures.size(), 1u) << said;
    for (const auto& failure : report.failures) EXPECT_FALSE(failure.isPermissionDenied()) << said;
}

// A FAT16 folder of 2 KiB clusters was spoiled once it held about 32 files made under long hidden
// names and renamed: files arrived holding directory bytes, entries were doubled. A folder of twice
// as many long-named files, and an archive of as many entries extracted there, arrive whole.
TEST_F(RealVolume, AFolderOfManyLongNamedFilesArrivesWhole) {
    std::mt19937 random(11);
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) {
        std::string name = "Quarterly report of the northern region, number " + std::to_string(1000 + i) + ".txt";
        std::string bytes(static_cast<std::size_t>(100 + random() % 5000), '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        local.write("tree/" + name, bytes);
        names.push_back(name);
    }
    TransferEngine copy({.action = TransferAction::copy, .sources = {local / "tree"}, .destination = volume});
    const OperationReport copied = copy.run();
    EXPECT_TRUE(copied.isCompleteSuccess()) << messages(copied);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(namesIn(volume / "tree"), names);
    for (const auto& name : names) ASSERT_EQ(contents(volume / "tree" / name), contents(local / "tree" / name)) << name;

    ASSERT_TRUE(ZipWriter::compress({local / "tree"}, local / "tree.zip", OperationContext{}).isCompleteSuccess());
    std::filesystem::create_directories(volume / "out");
    const OperationReport extracted = ZipReader::extract(local / "tree.zip", volume / "out", OperationContext{});
    EXPECT_TRUE(extracted.isCompleteSuccess()) << messages(extracted);
    EXPECT_EQ(namesIn(volume / "out/tree"), names);
    for (const auto& name : names) ASSERT_EQ(contents(volume / "out/tree" / name), contents(local / "tree" / name)) << name;
    // The FUSE driver of FAT spoils the folder as it deletes this many long names, and then spins
    // for ever on the next one (`rm -r` of a folder copied there by `cp -r` fails the same way):
    // the image is thrown away instead, after fsck has checked what the copy left.
    if (kindName == "FAT") volume.clear();
}

TEST_F(RealVolume, TrashExtractionAndSavingWorkThere) {
    const Path item = volume / "old.txt";
    std::ofstream(item) << "old";
    const Path trashed = Trash::trashItem(item);
    EXPECT_FALSE(std::filesystem::exists(item));
    EXPECT_EQ(contents(trashed), "old");
    Trash::putBack(trashed, item);
    EXPECT_EQ(contents(item), "old");

    local.write("pack/one.txt", "one");
    local.write("pack/sub/two.txt", "two");
    ASSERT_TRUE(ZipWriter::compress({local / "pack"}, local / "pack.zip", OperationContext{}).isCompleteSuccess());
    std::filesystem::create_directories(volume / "out");
    const OperationReport report = ZipReader::extract(local / "pack.zip", volume / "out", OperationContext{});
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
    EXPECT_EQ(contents(volume / "out/pack/sub/two.txt"), "two");
    EXPECT_EQ(namesIn(volume / "out"), std::vector<std::string>{"pack"});

    TextFile::save("new text\n", volume / "note.txt", TextEncodingKind::utf8, LineEnding::lf, std::nullopt);
    EXPECT_EQ(contents(volume / "note.txt"), "new text\n");
    const auto stamp = TextFile::stamp(volume / "note.txt");
    TextFile::save("changed\n", volume / "note.txt", TextEncodingKind::utf8, LineEnding::lf, stamp);
    EXPECT_EQ(contents(volume / "note.txt"), "changed\n");
    EXPECT_EQ(namesIn(volume), (std::vector<std::string>{"note.txt", "old.txt", "out"}));
}

// A name the volume cannot hold is refused before the volume is touched, by every operation that
// makes one: the FUSE driver of FAT loses a renamed file otherwise, and a refused copy leaves its
// data's clusters taken (real-volumes.sh checks each volume with fsck afterwards).
TEST_F(RealVolume, NamesItCannotHoldLeaveEverythingAsItWas) {
    if (kindName == "NTFS") GTEST_SKIP() << "Linux drivers take any name on NTFS";
    const OperationContext context;
    std::vector<std::string> refused{"nor:mal.txt", "a*b", "q?", "l<t", "g>t", "p|pe", "back\\slash", "quote\"d",
                                     "dot.", "space ", "tab\tx"};
    // The FUSE driver of FAT refuses DEL too, after taking the old entry away.
    if (kindName == "FAT") refused.push_back("del\x7Fx");
    std::ofstream(volume / "normal.txt") << "data";
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
        local.write("src/" + name, std::string(20000, 'x'));
        EXPECT_THROW(ItemActions::rename(volume / "normal.txt", name, context), FileOperationError);
        EXPECT_THROW(ItemActions::createDirectory(name, volume, context), FileOperationError);
        EXPECT_THROW(ItemActions::createEmptyFile(name, volume, context), FileOperationError);
        EXPECT_THROW(TextFile::save("text\n", volume / name, TextEncodingKind::utf8, LineEnding::lf, std::nullopt),
                     FileOperationError);
        const OperationReport batch =
            BatchRename::apply({{volume / "normal.txt", name, BatchRenameEntry::Ok{}}}, context);
        EXPECT_EQ(batch.failures.size(), 1u) << messages(batch);
        EXPECT_EQ(contents(volume / "normal.txt"), "data");
        EXPECT_EQ(namesIn(volume), std::vector<std::string>{"normal.txt"});
    }
    local.write("src/fine.txt", "fine");
    TransferEngine copy({.action = TransferAction::copy, .sources = {local / "src"}, .destination = volume});
    const OperationReport report = copy.run();
    EXPECT_EQ(report.failures.size(), refused.size()) << messages(report);
    EXPECT_EQ(namesIn(volume / "src"), std::vector<std::string>{"fine.txt"});

    ASSERT_TRUE(ZipWriter::compress({local / "src"}, local / "src.zip", OperationContext{}).isCompleteSuccess());
    std::filesystem::create_directories(volume / "out");
    const OperationReport extracted = ZipReader::extract(local / "src.zip", volume / "out", OperationContext{});
    EXPECT_EQ(extracted.failures.size(), refused.size()) << messages(extracted);
    EXPECT_EQ(namesIn(volume / "out/src"), std::vector<std::string>{"fine.txt"});
}

// A change of letter case only renames the item itself, though the FAT and exFAT drivers answer
// for each spelling with an inode of its own.
TEST_F(RealVolume, ACaseOnlyRenameRenamesTheItemItself) {
    const OperationContext context;
    std::ofstream(volume / "Readme.txt") << "read me";
    std::filesystem::create_directories(volume / "photos");
    std::ofstream(volume / "photos/one.jpg") << "one";
    EXPECT_EQ(ItemActions::rename(volume / "Readme.txt", "README.TXT", context), volume / "README.TXT");
    EXPECT_EQ(contents(volume / "README.TXT"), "read me");
    // The FAT driver loses what a folder holds when the folder is renamed: it is copied there.
    EXPECT_EQ(ItemActions::rename(volume / "photos", "PHOTOS", context), volume / "PHOTOS");
    EXPECT_EQ(namesIn(volume), (std::vector<std::string>{"PHOTOS", "README.TXT"}));
    EXPECT_EQ(contents(volume / "PHOTOS" / "one.jpg"), "one");

    // Undone, each takes its old spelling back: the item under the other spelling is itself.
    const UndoOutcome undone = FileUndo::revert(
        {"Rename", {UndoChange::moved(volume / "Readme.txt", volume / "README.TXT"),
                    UndoChange::moved(volume / "photos", volume / "PHOTOS")}},
        context);
    EXPECT_TRUE(undone.problems.empty()) << (undone.problems.empty() ? "" : undone.problems[0].message());
    EXPECT_EQ(namesIn(volume), (std::vector<std::string>{"Readme.txt", "photos"}));
    EXPECT_EQ(contents(volume / "Readme.txt"), "read me");
    EXPECT_EQ(contents(volume / "photos" / "one.jpg"), "one");

}

// Items of one copy or move whose names differ only in letter case (in a folder, and as sources of
// their own) all arrive: where the volume ignores case, the later under a free name, said at the
// end; a move takes its sources only then.
TEST_F(RealVolume, NamesThatDifferOnlyInCaseAllArrive) {
    const bool foldsCase = kindName != "NTFS";
    for (const TransferAction action : {TransferAction::copy, TransferAction::move}) {
        const bool moving = action == TransferAction::move;
        SCOPED_TRACE(moving ? "moved" : "copied");
        local.write("casepair/readme.txt", "lower");
        local.write("casepair/README.txt", "upper");
        local.write("casepair/Pics/a.jpg", "first");
        local.write("casepair/pics/a.jpg", "second");
        local.write("loose/notes.txt", "one");
        local.write("loose/NOTES.txt", "two");
        const Path into = volume / (moving ? "moved" : "copied");
        std::filesystem::create_directories(into);
        TransferEngine engine({.action = action, .sources = {local / "casepair", local / "loose/notes.txt", local / "loose/NOTES.txt"},
                               .destination = into});
        const OperationReport report = engine.run();
        EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
        std::multiset<std::string> held;
        for (const auto& name : namesIn(into / "casepair"))
            held.insert(std::filesystem::is_directory(into / "casepair" / name) ? contents(into / "casepair" / name / "a.jpg")
                                                                                 : contents(into / "casepair" / name));
        EXPECT_EQ(held, (std::multiset<std::string>{"lower", "upper", "first", "second"}));
        std::multiset<std::string> loose;
        for (const auto& name : namesIn(into))
            if (name != "casepair") loose.insert(contents(into / name));
        EXPECT_EQ(loose, (std::multiset<std::string>{"one", "two"}));
        EXPECT_EQ(report.notes.size(), foldsCase ? 3u : 0u) << messages(report);
        EXPECT_EQ(std::filesystem::exists(local / "casepair"), !moving);
        EXPECT_EQ(std::filesystem::exists(local / "loose/NOTES.txt"), !moving);
    }
}

// Copies keep their sources' modification times, to the two seconds FAT keeps, whenever the
// driver dates a file (FAT through FUSE dates it when it takes its name).
TEST_F(RealVolume, CopiesKeepTheirTimes) {
    const struct timespec old[2] = {{978307201, 500000000}, {978307201, 500000000}};  // 2001-01-01, odd second
    for (const char* name : {"src/a.jpg", "src/b.jpg"}) ASSERT_EQ(::utimensat(AT_FDCWD, local.write(name, name).c_str(), old, 0), 0);
    TransferEngine copy({.action = TransferAction::copy, .sources = {local / "src"}, .destination = volume});
    const OperationReport report = copy.run();
    EXPECT_TRUE(report.isCompleteSuccess()) << messages(report);
    EXPECT_TRUE(report.notes.empty()) << report.notes[0];
    for (const char* name : {"a.jpg", "b.jpg"}) {
        struct stat copied {};
        ASSERT_EQ(::stat((volume / "src" / name).c_str(), &copied), 0);
        EXPECT_LE(std::abs(copied.st_mtim.tv_sec - old[1].tv_sec), 2) << name << " is dated " << copied.st_mtim.tv_sec;
    }
}

// Extracted files and folders keep their entries' times, to the two seconds FAT keeps, whether the
// result is a lone file, a lone folder or a folder named after the archive that holds them: the
// FUSE drivers take a modification time set without an access time as no change, and FAT's dates
// a file as it is renamed into another folder.
TEST_F(RealVolume, ExtractedFilesKeepTheirTimes) {
    const std::map<std::string, time_t> times = {
        {"top.txt", 978307201}, {"photos/a.jpg", 1012648271}, {"photos/b.jpg", 1046693533}, {"photos", 1081088055}};
    for (const char* name : {"top.txt", "photos/a.jpg", "photos/b.jpg"}) local.write(std::string("pack/") + name, name);
    for (const auto& [name, when] : times) {
        const struct timespec old[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (local / "pack" / name).c_str(), old, 0), 0);
    }
    struct Case {
        std::string archive;
        std::vector<std::string> sources;
        std::string result;  // where the sources are found once extracted
    };
    const std::vector<Case> cases = {{"several.zip", {"top.txt", "photos"}, "several"},
                                     {"lone.zip", {"top.txt"}, ""},
                                     {"folder.zip", {"photos"}, ""}};
    for (const Case& c : cases) {
        std::vector<Path> sources;
        for (const auto& source : c.sources) sources.push_back(local / "pack" / source);
        ASSERT_TRUE(ZipWriter::compress(sources, local / c.archive, OperationContext{}).isCompleteSuccess());
        const Path into = volume / ("out-" + c.archive);
        std::filesystem::create_directories(into);
        const OperationReport report = ZipReader::extract(local / c.archive, into, OperationContext{});
        EXPECT_TRUE(report.isCompleteSuccess()) << c.archive << ": " << messages(report);
        for (const auto& [name, when] : times) {
            if (std::none_of(c.sources.begin(), c.sources.end(),
                             [&](const std::string& s) { return name == s || name.rfind(s + "/", 0) == 0; }))
                continue;
            struct stat extracted {};
            ASSERT_EQ(::stat((into / c.result / name).c_str(), &extracted), 0) << c.archive << ": " << name;
            EXPECT_LE(std::abs(extracted.st_mtim.tv_sec - when), 2)
                << c.archive << ": " << name << " is dated " << extracted.st_mtim.tv_sec << ", not " << when;
        }
    }
}

// An archive made on the volume holds what its sources hold: many small entries, so that the
// buffer of the archive fills right after a header more than once, and a large one.
TEST_F(RealVolume, AnArchiveMadeThereHoldsItsSources) {
    std::mt19937 random(7);
    const auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        return bytes;
    };
    for (int i = 0; i < 2500; ++i) local.write("tree/small/" + std::to_string(i) + ".bin", noise(900 + i % 300));
    local.write("tree/large.bin", noise(3 << 20));
    local.write("tree/z/last.txt", "last");
    const OperationReport made = ZipWriter::compress({local / "tree"}, volume / "tree.zip", OperationContext{});
    ASSERT_TRUE(made.isCompleteSuccess()) << messages(made);
    std::filesystem::create_directories(local / "out");
    const OperationReport extracted = ZipReader::extract(volume / "tree.zip", local / "out", OperationContext{});
    ASSERT_TRUE(extracted.isCompleteSuccess()) << messages(extracted);
    for (int i = 0; i < 2500; i += 7) {
        const std::string name = "small/" + std::to_string(i) + ".bin";
        ASSERT_EQ(contents(local / "out/tree" / name), contents(local / "tree" / name)) << name;
    }
    EXPECT_EQ(contents(local / "out/tree/large.bin"), contents(local / "tree/large.bin"));
    EXPECT_EQ(contents(local / "out/tree/z/last.txt"), "last");
}

// A volume mounted right after another is unmounted may get the same device number, and even the
// same mount number (FUSE hands out both again): it is told by its own kind, and a name its kind
// cannot hold is refused there with the item kept. real-volumes.sh unmounts this volume and mounts
// the next one while the test waits (VAROMEL_NEXT_VOLUME, VAROMEL_NEXT_VOLUME_KIND, and
// VAROMEL_VOLUME_SWAP, a folder for the two to tell each other).
TEST_F(RealVolume, AVolumeMountedAfterAnotherIsToldByItsOwnKind) {
    const char* next = std::getenv("VAROMEL_NEXT_VOLUME");
    const char* nextKind = std::getenv("VAROMEL_NEXT_VOLUME_KIND");
    const char* swap = std::getenv("VAROMEL_VOLUME_SWAP");
    if (!next || !nextKind || !swap) GTEST_SKIP() << "no second volume given (tests/core/real-volumes.sh gives one)";
    {
        UniqueFd fd(::open(volume.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        EXPECT_EQ(VolumeKind::of(fd.get()).name, kindName);
    }
    std::filesystem::remove_all(volume);
    volume.clear();
    std::ofstream(Path(swap) / "asked") << "swap\n";
    std::string answer;
    for (int wait = 0; wait < 600 && answer.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream(Path(swap) / "done") >> answer;
    }
    ASSERT_EQ(answer, "mounted") << "the next volume was not mounted";

    const Path there = Path(next) / "swapped";
    std::filesystem::create_directories(there);
    std::ofstream(there / "tim.txt") << "kept";
    {
        UniqueFd fd(::open(there.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        EXPECT_EQ(VolumeKind::of(fd.get()).name, nextKind);
    }
    try {
        ItemActions::rename(there / "tim.txt", "vic:tim.txt", OperationContext{});
        ADD_FAILURE() << "the rename went through";
    } catch (const FileOperationError& e) {
        EXPECT_NE(e.as<FileOperationError::VolumeCannotHold>(), nullptr) << e.message();
    }
    EXPECT_EQ(contents(there / "tim.txt"), "kept");
    // The FUSE driver of FAT now and then refuses to remove a folder just emptied; the volume is
    // unmounted and checked after the test whatever it holds.
    std::error_code ignored;
    std::filesystem::remove_all(there, ignored);
}

}  // namespace
}  // namespace varomel
