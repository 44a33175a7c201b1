// Volumes that people plug in or mount answer differently from ext4: FAT and exFAT sticks through
// FUSE know neither the exclusive rename flag nor hard links, refuse modes and links as "not
// implemented", and refuse names with error numbers that name nothing. Every operation must still
// work there, never replace an item, and say plainly what the volume cannot hold.
#include "core/model/FileOperationError.h"
#include "core/operations/FileUndo.h"
#include "core/operations/ItemActions.h"
#include "core/operations/TransferEngine.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/Trash.h"
#include "core/platform/UnseenFile.h"
#include "core/text/TextFile.h"
#include "core/tools/BatchRename.h"
#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include "support/ChildProcess.h"
#include "support/EngineSupport.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varomel {
namespace {

using test::FatDriverFileSystem;
using test::TempDir;
using test::VolumeBehaviour;
using test::VolumeLikeFileSystem;
using test::contents;
using test::namesIn;

const std::vector<VolumeBehaviour>& behaviours() {
    static const std::vector<VolumeBehaviour> all{VolumeBehaviour::fatThroughFuse(), VolumeBehaviour::exfatThroughFuse(),
                                                  VolumeBehaviour::noFlagNoLinks(),
                                                  VolumeBehaviour::metadataNotImplemented()};
    return all;
}

OperationContext contextOn(const VolumeBehaviour& behaviour) {
    OperationContext context;
    context.fileSystem = std::make_shared<VolumeLikeFileSystem>(behaviour);
    return context;
}

std::string messagesOf(const OperationReport& report) {
    std::string text = report.abortReason.value_or("");
    for (const auto& failure : report.failures) text += failure.message() + "\n";
    return text;
}

// A source tree of a file, a folder with a file, and nothing else.
void writeSource(const TempDir& dir) {
    dir.write("src/a.txt", "alpha");
    dir.write("src/d/b.txt", "beta");
}

TEST(VolumeBehaviour, CopyAndMoveWorkAndLeaveNothingHalfMade) {
    test::English english;
    for (const auto& behaviour : behaviours()) {
        SCOPED_TRACE(behaviour.label);
        for (const auto kind : {TransferAction::copy, TransferAction::move}) {
            TempDir dir;
            writeSource(dir);
            dir.mkdir("dst");
            const OperationContext context = contextOn(behaviour);
            TransferEngine engine({.action = kind, .sources = {dir / "src/a.txt", dir / "src/d"}, .destination = dir / "dst"},
                                  context);
            const OperationReport report = engine.run();
            EXPECT_TRUE(report.isCompleteSuccess()) << messagesOf(report);
            EXPECT_EQ(contents(dir / "dst/a.txt"), "alpha");
            EXPECT_EQ(contents(dir / "dst/d/b.txt"), "beta");
            EXPECT_EQ(namesIn(dir / "dst"), (std::vector<std::string>{"a.txt", "d"}));
            EXPECT_EQ(std::filesystem::exists(dir / "src/a.txt"), kind == TransferAction::copy);
        }
    }
}

TEST(VolumeBehaviour, RenameAndBatchRenameWorkAndNeverReplace) {
    test::English english;
    for (const auto& behaviour : behaviours()) {
        SCOPED_TRACE(behaviour.label);
        TempDir dir;
        const auto one = dir.write("1.txt", "first"), two = dir.write("2.txt", "second");
        dir.write("folder/inside.txt", "inside");
        const OperationContext context = contextOn(behaviour);

        EXPECT_EQ(ItemActions::rename(dir / "folder", "renamed", context), dir / "renamed");
        EXPECT_EQ(contents(dir / "renamed/inside.txt"), "inside");
        try {
            ItemActions::rename(one, "2.txt", context);
            ADD_FAILURE() << "a rename onto a taken name went through";
        } catch (const FileOperationError& e) {
            EXPECT_NE(e.as<FileOperationError::ItemExists>(), nullptr) << e.message();
        }
        EXPECT_EQ(contents(one), "first");
        EXPECT_EQ(contents(two), "second");

        // A swap goes through a temporary name: each step must take a free name only.
        using Entry = BatchRenameEntry;
        const std::vector<Entry> swap{{one, "2.txt", Entry::Ok{}}, {two, "1.txt", Entry::Ok{}}};
        const OperationReport report = BatchRename::apply(swap, context);
        EXPECT_TRUE(report.isCompleteSuccess()) << messagesOf(report);
        EXPECT_EQ(contents(one), "second");
        EXPECT_EQ(contents(two), "first");
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"1.txt", "2.txt", "renamed"}));
    }
}

TEST(VolumeBehaviour, TrashAndExtractionWork) {
    test::English english;
    for (const auto& behaviour : behaviours()) {
        SCOPED_TRACE(behaviour.label);
        TempDir dir;
        test::EnvironmentGuard data("XDG_DATA_HOME", dir / "data");
        writeSource(dir);
        const OperationContext context = contextOn(behaviour);

        const Path trashed = Trash::trashItem(dir / "src/a.txt", *context.fileSystem);
        EXPECT_EQ(contents(trashed), "alpha");
        EXPECT_FALSE(std::filesystem::exists(dir / "src/a.txt"));
        EXPECT_TRUE(std::filesystem::exists(trashed.parent_path().parent_path() / "info" / "a.txt.trashinfo"));

        ASSERT_TRUE(ZipWriter::compress({dir / "src/d"}, dir / "d.zip", OperationContext{}).isCompleteSuccess());
        dir.mkdir("out");
        const OperationReport report = ZipReader::extract(dir / "d.zip", dir / "out", context);
        EXPECT_TRUE(report.isCompleteSuccess()) << messagesOf(report);
        EXPECT_EQ(contents(dir / "out/d/b.txt"), "beta");
        EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"d"});
    }
}

// Where a folder renamed loses what it holds (FAT through FUSE), renaming it, trashing it and
// undoing its copy or its rename go by copying it and removing the original, as a move does.
TEST(VolumeBehaviour, FoldersRenamedTrashedAndUndoneKeepWhatTheyHold) {
    test::English english;
    enum class Step { rename, undoRename, trash, undoCopy };
    for (const auto& behaviour : behaviours()) {
        for (const Step step : {Step::rename, Step::undoRename, Step::trash, Step::undoCopy}) {
            SCOPED_TRACE(behaviour.label + " " + std::to_string(static_cast<int>(step)));
            TempDir dir;
            test::EnvironmentGuard data("XDG_DATA_HOME", dir / "data");
            dir.write("vol/folder/inside.txt", "inside");
            dir.write("vol/folder/sub/deep.txt", "deep");
            OperationContext context = contextOn(behaviour);
            context.trash = trashingThrough(context.fileSystem);
            const Path folder = dir / "vol/folder";
            Path expected;  // where the folder's contents must be now
            std::string problems;
            switch (step) {
            case Step::rename:
                EXPECT_EQ(ItemActions::rename(folder, "renamed", context), dir / "vol/renamed");
                expected = dir / "vol/renamed";
                break;
            case Step::undoRename: {
                const Path renamed = ItemActions::rename(folder, "renamed", context);
                const UndoOutcome undone = FileUndo::revert({"Rename", {UndoChange::moved(folder, renamed)}}, context);
                for (const auto& p : undone.problems) problems += p.message() + "\n";
                expected = folder;
                break;
            }
            case Step::trash:
                expected = Path(context.trash(folder).value_or(Path()));
                break;
            case Step::undoCopy: {
                TransferEngine copy({.sources = {folder}, .destination = dir / "vol/copies"}, context);
                dir.mkdir("vol/copies");
                const OperationReport report = copy.run();
                ASSERT_TRUE(report.isCompleteSuccess()) << messagesOf(report);
                const UndoOutcome undone = FileUndo::revert({"Copy", report.undoChanges}, context);
                for (const auto& p : undone.problems) problems += p.message() + "\n";
                ASSERT_EQ(undone.inverse.changes.size(), 1u) << problems;
                const auto* trashed = std::get_if<UndoChange::Trashed>(&undone.inverse.changes[0].value);
                ASSERT_NE(trashed, nullptr);
                EXPECT_FALSE(std::filesystem::exists(dir / "vol/copies/folder"));
                expected = trashed->inTrash;
                break;
            }
            }
            EXPECT_EQ(problems, "");
            EXPECT_EQ(contents(expected / "inside.txt"), "inside");
            EXPECT_EQ(contents(expected / "sub/deep.txt"), "deep");
            if (step == Step::rename || step == Step::trash) {
                EXPECT_FALSE(std::filesystem::exists(folder));
            }
            if (step == Step::undoCopy) {
                EXPECT_EQ(contents(folder / "sub/deep.txt"), "deep");
            }
        }
    }
}

TEST(VolumeBehaviour, ExclusiveRenameWithoutFlagOrLinksRefusesATakenName) {
    TempDir dir;
    dir.write("from", "new");
    dir.write("to", "old");
    dir.mkdir("folder");
    VolumeLikeFileSystem fs(VolumeBehaviour::noFlagNoLinks());
    const std::string from = (dir / "from").native(), to = (dir / "to").native();
    EXPECT_EQ(renameExclusiveAt(fs, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), EEXIST);
    EXPECT_EQ(contents(dir / "to"), "old");
    const std::string folder = (dir / "folder").native();
    EXPECT_EQ(renameExclusiveAt(fs, AT_FDCWD, folder.c_str(), AT_FDCWD, to.c_str()), EEXIST);
    const std::string free = (dir / "free").native();
    EXPECT_EQ(renameExclusiveAt(fs, AT_FDCWD, folder.c_str(), AT_FDCWD, free.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "free"));
}

// A volume whose names are shorter than Linux allows (an encrypted home keeps 143 bytes).
VolumeBehaviour encryptedHome() {
    VolumeKind kind = VolumeKind::fromMount(0xf15f, "ecryptfs", "rw", "");
    kind.longestName = 143;
    return {"ecryptfs", kind, false, false, false, false, 0, ENAMETOOLONG};
}

// What the user reads when the volume refuses a name: the reason, not "Operation not permitted"
// or "No such file or directory".
TEST(VolumeBehaviour, RefusedNamesSayWhatTheVolumeCannotHold) {
    test::English english;
    struct Case {
        VolumeBehaviour behaviour;
        std::string name;
        std::string says;
    };
    const std::vector<Case> cases{
        {VolumeBehaviour::fatThroughFuse(), "what?.txt", "FAT volumes can’t hold “?” in a name."},
        {VolumeBehaviour::exfatThroughFuse(), "a:b.txt", "exFAT volumes can’t hold “:” in a name."},
        {VolumeBehaviour::exfatThroughFuse(), "tab\tname", "exFAT volumes can’t hold “U+0009” in a name."},
        {VolumeBehaviour::fatThroughFuse(), "ends in a dot.", "can’t hold a name that ends in a dot or a space."},
        {VolumeBehaviour::fatThroughFuse(), "a\xff.txt", "its name is not valid UTF-8 text"},
        {VolumeBehaviour::fatThroughFuse(), "café.txt", "the driver it is mounted with can’t hold names with characters outside ASCII"},
        {VolumeBehaviour::exfatThroughFuse(), "a:café.txt", "exFAT volumes can’t hold “:” in a name."},
        {encryptedHome(), std::string(150, 'x'), "this ecryptfs volume: the name is longer than the 143 bytes it can hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("src/" + c.name, "data");
        dir.write("src/fine.txt", "fine");
        dir.mkdir("dst");
        TransferEngine engine({.sources = {dir / "src" / c.name, dir / "src/fine.txt"}, .destination = dir / "dst"},
                              contextOn(c.behaviour));
        const OperationReport report = engine.run();
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_NE(report.failures[0].message().find(c.says), std::string::npos) << report.failures[0].message();
        EXPECT_EQ(namesIn(dir / "dst"), std::vector<std::string>{"fine.txt"});
        EXPECT_EQ(contents(dir / "src" / c.name), "data");

        // A rename to the same name says the same.
        try {
            ItemActions::rename(dir / "dst/fine.txt", c.name, contextOn(c.behaviour));
            ADD_FAILURE() << "the volume took the name";
        } catch (const FileOperationError& e) {
            EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
        }
        EXPECT_EQ(contents(dir / "dst/fine.txt"), "fine");
    }
}

// The FUSE driver of FAT takes a renamed item's old entry away before it refuses the new name,
// so a name FAT cannot hold must be refused before any call that changes the volume: by every
// operation that makes a name there, the item stays and nothing is written.
TEST(VolumeBehaviour, ANameFatCannotHoldIsRefusedBeforeTheVolumeIsTouched) {
    test::English english;
    struct Operation {
        const char* what;
        // Runs on the volume folder "vol", which holds "normal.txt"; returns what the user is told.
        std::function<std::string(const OperationContext&, const TempDir&, const std::string&)> run;
        std::vector<std::string> left;  // what "vol" holds afterwards
        bool writesNothing = true;
    };
    auto said = [](const OperationReport& report) { return messagesOf(report); };
    auto thrown = [](const std::function<void()>& act) -> std::string {
        try {
            act();
        } catch (const FileOperationError& e) {
            return e.message();
        }
        return "no refusal";
    };
    const std::vector<Operation> operations{
        {"rename", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             return thrown([&] { ItemActions::rename(d / "vol/normal.txt", name, c); });
         }, {"normal.txt"}},
        {"batch rename", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             return said(BatchRename::apply({{d / "vol/normal.txt", name, BatchRenameEntry::Ok{}}}, c));
         }, {"normal.txt"}},
        {"F6 with a new name", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             TransferEngine engine({.action = TransferAction::rename, .sources = {d / "vol/normal.txt"},
                                    .destination = d / "vol", .names = {{d / "vol/normal.txt", name}}}, c);
             return said(engine.run());
         }, {"normal.txt"}},
        {"copy", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             TransferEngine engine({.sources = {d / "src" / name}, .destination = d / "vol"}, c);
             return said(engine.run());
         }, {"normal.txt"}},
        {"copy of a folder", [&](const OperationContext& c, const TempDir& d, const std::string&) {
             TransferEngine engine({.sources = {d / "src/tree"}, .destination = d / "vol"}, c);
             const std::string text = said(engine.run());
             EXPECT_EQ(namesIn(d / "vol/tree"), std::vector<std::string>{"fine.txt"});
             return text;
         }, {"normal.txt", "tree"}, false},
        {"extraction", [&](const OperationContext& c, const TempDir& d, const std::string&) {
             return said(ZipReader::extract(d / "one.zip", d / "vol", c));
         }, {"normal.txt"}},
        {"compress", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             return said(ZipWriter::compress({d / "src/tree"}, d / "vol" / name, c));
         }, {"normal.txt"}},
        {"new folder", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             return thrown([&] { ItemActions::createDirectory(name, d / "vol", c); });
         }, {"normal.txt"}},
        {"new file", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             return thrown([&] { ItemActions::createEmptyFile(name, d / "vol", c); });
         }, {"normal.txt"}},
        {"save as", [&](const OperationContext& c, const TempDir& d, const std::string& name) {
             return thrown([&] {
                 TextFile::save("text\n", d / "vol" / name, TextEncodingKind::utf8, LineEnding::lf, std::nullopt, false,
                                *c.fileSystem);
             });
         }, {"normal.txt"}},
    };
    struct Name {
        std::string name;
        std::string says;
    };
    std::vector<Name> names;
    for (const char c : std::string("\"*:<>?\\|"))
        names.push_back({"nor" + std::string(1, c) + "mal.txt", "FAT volumes can’t hold “" + std::string(1, c) + "” in a name."});
    names.push_back({"tab\tname", "FAT volumes can’t hold “U+0009” in a name."});
    names.push_back({"del\x7Fname", "FAT volumes can’t hold “U+007F” in a name."});
    names.push_back({"ends in a dot.", "can’t hold a name that ends in a dot or a space."});
    names.push_back({"ends in a space ", "can’t hold a name that ends in a dot or a space."});
    names.push_back({"a\xff.txt", "its name is not valid UTF-8 text"});

    for (const auto& [name, says] : names) {
        TempDir zipped;
        zipped.write(name, "data");
        ASSERT_TRUE(ZipWriter::compress({zipped / name}, zipped / "one.zip", OperationContext{}).isCompleteSuccess());
        for (const auto& operation : operations) {
            SCOPED_TRACE(std::string(operation.what) + ": " + name);
            TempDir dir;
            dir.write("vol/normal.txt", "data");
            dir.write("src/" + name, "data");
            dir.write("src/tree/" + name, "data");
            dir.write("src/tree/fine.txt", "fine");
            std::filesystem::copy_file(zipped / "one.zip", dir / "one.zip");
            auto driver = std::make_shared<FatDriverFileSystem>();
            OperationContext context;
            context.fileSystem = driver;
            const std::string told = operation.run(context, dir, name);
            EXPECT_NE(told.find(says), std::string::npos) << told;
            EXPECT_EQ(contents(dir / "vol/normal.txt"), "data");
            EXPECT_EQ(namesIn(dir / "vol"), operation.left);
            if (operation.writesNothing) {
                EXPECT_EQ(driver->writes(), 0);
            }
        }
    }

    // The longest names FAT holds go through: 255 characters. Its FUSE driver holds no name outside
    // ASCII, however short: such a name is refused as the others are, the file kept.
    const std::string longest(255, 'x');
    std::string outsideAscii;
    for (int k = 0; k < 85; ++k) outsideAscii += "\xE6\x97\xA5";  // 日, 255 bytes
    TempDir dir;
    dir.write("vol/normal.txt", "data");
    OperationContext context;
    context.fileSystem = std::make_shared<FatDriverFileSystem>();
    EXPECT_NE(thrown([&] { ItemActions::rename(dir / "vol/normal.txt", outsideAscii, context); }).find("outside ASCII"),
              std::string::npos);
    EXPECT_EQ(namesIn(dir / "vol"), std::vector<std::string>{"normal.txt"});
    EXPECT_EQ(ItemActions::rename(dir / "vol/normal.txt", longest, context), dir / "vol" / longest);
    EXPECT_EQ(contents(dir / "vol" / longest), "data");
}

// A rename the FAT driver refuses for a reason the volume's kind does not tell: the user learns
// where the item is (at its old name, or gone with the driver's refusal), never that the
// permissions of the account are the cause, and never of a hidden name the item is not at.
TEST(VolumeBehaviour, ARenameTheDriverRefusesSaysWhereTheItemIs) {
    test::English english;
    class Driver : public VolumeLikeFileSystem {
    public:
        Driver() : VolumeLikeFileSystem(VolumeBehaviour::fatThroughFuse()) {}

    protected:
        int refuseRenaming(int fromFolderFd, const char* from, int toFolderFd, const char* to) override {
            const std::string_view target(to);
            if (target.ends_with("kept.txt")) return EPERM;
            if (!target.ends_with("gone.txt")) return VolumeLikeFileSystem::refuseRenaming(fromFolderFd, from, toFolderFd, to);
            ::unlinkat(fromFolderFd, from, 0);
            return EPERM;
        }
    };
    struct Case {
        std::string name;
        std::string says;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases{
        {"kept.txt", "Couldn’t rename “normal.txt”: the volume’s driver refused it.", {"normal.txt"}},
        {"gone.txt",
         "“normal.txt” was not renamed to “gone.txt”, and it is gone: the volume’s driver took its old name away when it "
         "refused the new one.",
         {}},
    };
    for (const auto& c : cases) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(c.name + (batch ? " in a batch" : ""));
            TempDir dir;
            dir.write("vol/normal.txt", "data");
            OperationContext context;
            context.fileSystem = std::make_shared<Driver>();
            std::string said;
            bool permission = false;
            if (batch) {
                const OperationReport report =
                    BatchRename::apply({{dir / "vol/normal.txt", c.name, BatchRenameEntry::Ok{}}}, context);
                said = messagesOf(report);
                for (const auto& failure : report.failures) permission = permission || failure.isPermissionDenied();
            } else {
                try {
                    ItemActions::rename(dir / "vol/normal.txt", c.name, context);
                } catch (const FileOperationError& e) {
                    said = e.message();
                    permission = e.isPermissionDenied();
                }
            }
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_FALSE(permission);
            EXPECT_EQ(namesIn(dir / "vol"), c.left);
        }
    }
}

// Items of one copy whose names differ only in letter case meet at one name on a volume that
// ignores case: in a copied folder, among the sources, and among the items of a folder merged into
// one already there. None is asked about or takes the other's place: the later arrives under a
// free name, and the end says so. A move takes every source, all having arrived. A folder that was
// there before is still asked about.
TEST(VolumeBehaviour, NamesThatDifferOnlyInCaseAllArriveUnderFreeNames) {
    test::English english;
    struct Case {
        std::string what;
        std::vector<std::string> sources;  // below src/
        std::string arrivesIn;             // below dst/
        bool merge = false;                // into a folder of the name already there
    };
    const std::vector<Case> cases{
        {"in a copied folder", {"casepair"}, "casepair"},
        {"among the sources", {"casepair/readme.txt", "casepair/README.txt", "casepair/Pics", "casepair/pics"}, ""},
        {"in a merged folder", {"casepair"}, "casepair", true},
    };
    for (const auto& c : cases) {
        for (const TransferAction action : {TransferAction::copy, TransferAction::move}) {
            SCOPED_TRACE(c.what + (action == TransferAction::move ? ", moved" : ", copied"));
            TempDir dir;
            dir.write("src/casepair/readme.txt", "lower");
            dir.write("src/casepair/README.txt", "upper");
            dir.write("src/casepair/Pics/a.jpg", "first");
            dir.write("src/casepair/pics/a.jpg", "second");
            dir.mkdir("dst");
            if (c.merge) dir.write("dst/casepair/before.txt", "before");
            auto faulty = test::FaultyFileSystem::make();
            faulty->presentCaseInsensitive();
            // A move onto another volume: copied, then its sources removed.
            if (action == TransferAction::move) faulty->refuseRenamingBetweenFolders();
            OperationContext context;
            context.fileSystem = faulty;
            int asked = 0;
            context.askConflict = [&](const NameConflict&) {
                ++asked;
                return ConflictDecision(ConflictChoice::merge);
            };
            std::vector<Path> sources;
            for (const auto& source : c.sources) sources.push_back(dir / "src" / source);
            TransferEngine engine({.action = action, .sources = sources, .destination = dir / "dst"}, context);
            const OperationReport report = engine.run();
            EXPECT_TRUE(report.isCompleteSuccess()) << messagesOf(report);
            EXPECT_EQ(asked, c.merge ? 1 : 0);
            // Every item is there, each under a name of its own, whatever came first.
            const Path in = dir / "dst" / c.arrivesIn;
            std::multiset<std::string> held;
            for (const auto& name : namesIn(in))
                held.insert(std::filesystem::is_directory(in / name) ? contents(in / name / "a.jpg") : contents(in / name));
            std::multiset<std::string> expected{"lower", "upper", "first", "second"};
            if (c.merge) expected.insert("before");
            EXPECT_EQ(held, expected);
            const std::vector<std::string> names = namesIn(in);
            EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find(" 2") != n.npos; }), 2);
            ASSERT_EQ(report.notes.size(), 2u) << messagesOf(report);
            for (const auto& note : report.notes)
                EXPECT_NE(note.find(" 2"), std::string::npos) << note;
            EXPECT_NE(report.notes[0].find("this volume doesn’t tell its name from that of"), std::string::npos)
                << report.notes[0];
            EXPECT_EQ(std::filesystem::exists(dir / "src/casepair/readme.txt"), action == TransferAction::copy);
            EXPECT_EQ(std::filesystem::exists(dir / "src/casepair/pics/a.jpg"), action == TransferAction::copy);
        }
    }

}

// A driver that dates a file when it takes its name by a rename from the hidden name it was written
// under: the copy's times are set again once it has its name. A volume where they still do not
// stick is said to have given the copies the time of the copy.
TEST(VolumeBehaviour, CopiesKeepTheirTimesWhereTheDriverDatesARenamedFile) {
    test::English english;
    class DatingDriver : public VolumeLikeFileSystem {
    public:
        explicit DatingDriver(bool keepsNoTimes) : VolumeLikeFileSystem(VolumeBehaviour::fatThroughKernel()), keepsNoTimes_(keepsNoTimes) {}

    protected:
        int refuseRenaming(int fromFolderFd, const char* from, int toFolderFd, const char* to) override {
            ::utimensat(fromFolderFd, from, nullptr, AT_SYMLINK_NOFOLLOW);
            return VolumeLikeFileSystem::refuseRenaming(fromFolderFd, from, toFolderFd, to);
        }
        int faultOn(Call kind, int fd, const char* name) override {
            if (kind == Call::setTimes && name && keepsNoTimes_) return ENOSYS;
            return VolumeLikeFileSystem::faultOn(kind, fd, name);
        }

    private:
        bool keepsNoTimes_;
    };
    const struct timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    for (const bool keepsNoTimes : {false, true}) {
        SCOPED_TRACE(keepsNoTimes ? "keeps no times" : "dates at renaming");
        TempDir dir;
        for (const char* name : {"src/a.jpg", "src/b.jpg"}) ASSERT_EQ(::utimensat(AT_FDCWD, dir.write(name, name).c_str(), old, 0), 0);
        dir.mkdir("dst");
        OperationContext context;
        context.fileSystem = std::make_shared<DatingDriver>(keepsNoTimes);
        TransferEngine engine({.sources = {dir / "src"}, .destination = dir / "dst"}, context);
        const OperationReport report = engine.run();
        EXPECT_TRUE(report.isCompleteSuccess()) << messagesOf(report);
        for (const char* name : {"a.jpg", "b.jpg"}) {
            struct stat copied {};
            ASSERT_EQ(::stat((dir / "dst/src" / name).c_str(), &copied), 0);
            EXPECT_EQ(copied.st_mtim.tv_sec == old[1].tv_sec, !keepsNoTimes) << name;
            EXPECT_EQ(contents(dir / "dst/src" / name), std::string("src/") + name);
        }
        if (keepsNoTimes) {
            ASSERT_EQ(report.notes.size(), 1u);
            EXPECT_NE(report.notes[0].find("The modification dates of 2 files copied to this volume were not kept"),
                      std::string::npos)
                << report.notes[0];
        } else {
            EXPECT_TRUE(report.notes.empty()) << report.notes[0];
        }
    }
}

// A driver that spoils a file it wrote, whole and flushed, as more files go into its folder (FAT
// through FUSE does on a small-cluster FAT16 stick: a folder entry lands in a photo's first bytes).
// A move there takes its sources only once the last item went into the folder and the copies read
// back as their sources do: the spoiled photo's source stays, said, and the rest are moved. Loose
// photos, a folder of them, and a folder merged into one there.
TEST(VolumeBehaviour, AMoveKeepsTheSourceOfACopyTheDriverSpoiledAfterwards) {
    test::English english;
    class SpoilingDriver : public VolumeLikeFileSystem {
    public:
        // The first file made in `folder` is spoiled as the `later`th file after it is made.
        SpoilingDriver(Path folder, int later)
            : VolumeLikeFileSystem(VolumeBehaviour::fatThroughFuse()), folder_(std::move(folder)), later_(later) {}
        const std::string& spoiled() const { return victim_; }

    protected:
        int refuseMaking(Making what, const char* name, unsigned flags) override {
            if (what == Making::file && victim_.empty()) victim_ = name;
            else if (what == Making::file && ++made_ == later_) {
                const int fd = ::open((folder_ / victim_).c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) {
                    EXPECT_EQ(::pwrite(fd, "IMG_0~12JPG \x20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32, 0), 32);
                    ::close(fd);
                }
            }
            return VolumeLikeFileSystem::refuseMaking(what, name, flags);
        }

    private:
        Path folder_;
        int later_;
        std::string victim_;
        int made_ = 0;  // files made since the victim
    };
    const std::vector<std::string> photos{"IMG_01.jpg", "IMG_02.jpg", "IMG_03.jpg", "IMG_04.jpg", "IMG_05.jpg"};
    enum class Shape { loose, folder, merged };
    for (const Shape shape : {Shape::loose, Shape::folder, Shape::merged}) {
        SCOPED_TRACE(shape == Shape::loose ? "loose" : shape == Shape::folder ? "folder" : "merged");
        TempDir dir;
        for (const auto& photo : photos) dir.write("camera/" + photo, std::string(5000, photo[5]));
        dir.mkdir("stick");
        if (shape == Shape::merged) dir.mkdir("stick/camera");
        const Path into = shape == Shape::loose ? dir / "stick" : dir / "stick/camera";
        auto driver = std::make_shared<SpoilingDriver>(into, 3);
        driver->refuseRenamingBetweenFolders();  // a move onto a stick copies
        OperationContext context;
        context.fileSystem = driver;
        TransferOrder order{.action = TransferAction::move, .destination = dir / "stick", .mergeFolders = true};
        if (shape == Shape::loose)
            for (const auto& photo : photos) order.sources.push_back(dir / "camera" / photo);
        else
            order.sources.push_back(dir / "camera");
        TransferEngine engine(order, context);
        const OperationReport report = engine.run();

        const std::string spoiled = driver->spoiled();
        EXPECT_EQ(namesIn(into), photos);
        EXPECT_TRUE(contents(into / spoiled) != std::string(5000, spoiled[5])) << spoiled;
        ASSERT_EQ(report.failures.size(), 1u) << messagesOf(report);
        EXPECT_EQ(report.failures[0].url, dir / "camera" / spoiled);
        EXPECT_EQ(report.failures[0].message(),
                  "“" + spoiled + "” was copied, but the original was kept because the copy reads back otherwise than "
                  "the original: the destination volume damaged it.");
        EXPECT_EQ(namesIn(dir / "camera"), std::vector<std::string>{spoiled});
        EXPECT_TRUE(contents(dir / "camera" / spoiled) == std::string(5000, spoiled[5]));
        for (const auto& photo : photos) {
            if (photo != spoiled) {
                EXPECT_TRUE(contents(into / photo) == std::string(5000, photo[5])) << photo;
            }
        }
        ASSERT_TRUE(report.tally);
        EXPECT_EQ(report.tally->done, 4);
        EXPECT_EQ(report.tally->total, 5);
    }
}

TEST(VolumeBehaviour, ALinkTheVolumeCannotHoldIsNamedAndTheRestGoesOn) {
    test::English english;
    TempDir dir;
    dir.write("src/file.txt", "data");
    std::filesystem::create_symlink("file.txt", dir / "src/link");
    dir.mkdir("dst");
    TransferEngine engine({.sources = {dir / "src"}, .destination = dir / "dst"}, contextOn(VolumeBehaviour::fatThroughFuse()));
    const OperationReport report = engine.run();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].message(), "“link” is a symbolic link, which this FAT volume can’t hold, so it was left out.");
    EXPECT_EQ(contents(dir / "dst/src/file.txt"), "data");
}

TEST(VolumeBehaviour, AFileTooLargeForFatIsRefusedBeforeAnythingIsWritten) {
    test::English english;
    struct Case {
        VolumeBehaviour behaviour;
        std::int64_t limit;  // the first size refused
        std::string says;
    };
    // The files taken keep their holes here, so that no gigabytes of zeros are written.
    VolumeBehaviour fuseFat = VolumeBehaviour::fatThroughFuse();
    fuseFat.refusesLengthening = false;
    VolumeBehaviour kernelFat = fuseFat;
    kernelFat.label = "FAT through the kernel";
    kernelFat.kind = VolumeKind::fromMount(0x4d44, "vfat", "rw", "");
    const std::vector<Case> cases{
        {kernelFat, std::int64_t{1} << 32,
         "“too large” can’t be put on this FAT volume: it is 4.29 GB, and a file on a FAT volume must be smaller than 4 GiB."},
        // Its FUSE driver stops every file at 2 GiB.
        {fuseFat, (std::int64_t{1} << 31) + 1,
         "“too large” can’t be put on this FAT volume: it is 2.15 GB, and the driver this volume is mounted with can’t "
         "hold a file larger than 2 GiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour.label);
        TempDir dir;
        dir.write("src/small", "small");
        if (!test::writeSparseFile(dir / "src/largest", c.limit - 1, std::int64_t{1} << 30) ||
            !test::writeSparseFile(dir / "src/too large", c.limit, std::int64_t{1} << 30))
            GTEST_SKIP() << "no sparse files here";
        dir.mkdir("dst");
        TransferEngine refused({.sources = {dir / "src/small", dir / "src/too large"}, .destination = dir / "dst"},
                               contextOn(c.behaviour));
        const OperationReport report = refused.run();
        ASSERT_TRUE(report.abortReason);
        EXPECT_EQ(*report.abortReason, c.says);
        EXPECT_TRUE(namesIn(dir / "dst").empty());

        TransferEngine taken({.sources = {dir / "src/largest"}, .destination = dir / "dst"}, contextOn(c.behaviour));
        const OperationReport took = taken.run();
        EXPECT_TRUE(took.isCompleteSuccess()) << messagesOf(took);
        EXPECT_EQ(std::filesystem::file_size(dir / "dst/largest"), static_cast<std::uintmax_t>(c.limit - 1));
    }
}

// A file with holes goes onto a volume whose driver will not lengthen a file over a hole (FAT
// through FUSE) with the holes' zeros written.
TEST(VolumeBehaviour, SparseFilesArriveWholeWhereHolesCannotBeMade) {
    test::English english;
    for (const auto& behaviour : behaviours()) {
        SCOPED_TRACE(behaviour.label);
        TempDir dir;
        // Data every 256 KiB, and a hole at the end.
        dir.mkdir("src");
        if (!test::writeSparseFile(dir / "src/disk.img", (3 << 20) + 5, 256 << 10)) GTEST_SKIP() << "no sparse files here";
        dir.mkdir("dst");
        TransferEngine engine({.sources = {dir / "src/disk.img"}, .destination = dir / "dst"}, contextOn(behaviour));
        const OperationReport report = engine.run();
        EXPECT_TRUE(report.isCompleteSuccess()) << messagesOf(report);
        EXPECT_EQ(contents(dir / "dst/disk.img"), contents(dir / "src/disk.img"));
    }
}

// The FUSE driver of FAT answers EPERM when the volume is full: the copy stops there with the
// sentence of a full volume, not one failure a file, each read as a matter of permissions. Where
// the volume still has room, EPERM is what it says.
TEST(VolumeBehaviour, AFullFatVolumeStopsTheCopyAsFull) {
    test::English english;
    struct Case {
        const char* label;
        std::int64_t room;
        bool full;
    };
    for (const Case& c : {Case{"full", 0, true}, Case{"room left", std::int64_t{1} << 30, false}}) {
        for (const bool folders : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (folders ? ", folders" : ", files"));
            TempDir dir;
            for (const char* name : {"a", "b", "c"}) dir.write(std::string("src/") + name + (folders ? "/f.txt" : ""), "data");
            dir.mkdir("dst");
            auto fs = std::make_shared<VolumeLikeFileSystem>(VolumeBehaviour::fatThroughFuse());
            fs->presentCapacity(c.room);
            fs->failCall(folders ? FileSystem::Call::makeFolder : FileSystem::Call::write, 1, EPERM, 0);
            OperationContext context;
            context.fileSystem = fs;
            TransferEngine engine({.sources = {dir / "src/a", dir / "src/b", dir / "src/c"}, .destination = dir / "dst"},
                                  context);
            const OperationReport report = engine.run();
            if (c.full) {
                ASSERT_TRUE(report.abortReason);
                EXPECT_EQ(*report.abortReason,
                          "The destination volume is full (No space left on device). Remaining items were not processed.");
                ASSERT_EQ(report.failures.size(), 1u);
            } else {
                EXPECT_FALSE(report.abortReason);
                ASSERT_EQ(report.failures.size(), 3u);
            }
            EXPECT_EQ(report.failures[0].isPermissionDenied(), !c.full) << report.failures[0].message();
            EXPECT_TRUE(namesIn(dir / "dst").empty());
        }
    }
}

// A volume as another kind answers, in a process that dies by SIGKILL right before its Nth write.
class KilledOnVolume : public VolumeLikeFileSystem {
public:
    KilledOnVolume(VolumeBehaviour behaviour, int killAtWrite)
        : VolumeLikeFileSystem(std::move(behaviour)), killAt_(killAtWrite) {}

protected:
    int fault(Call kind) override {
        if (kind == Call::clone) return EOPNOTSUPP;
        if (kind == Call::write && ++writes_ == killAt_) ::raise(SIGKILL);
        return VolumeLikeFileSystem::fault(kind);
    }

private:
    int killAt_;
    int writes_ = 0;
};

// A copy killed on a volume without unnamed files leaves a hidden partial file, under a short
// name on FAT; the next file written into that folder by any process of ours takes it away, but
// never one still written nor one of the user's that only has such a name.
TEST(VolumeBehaviour, StalePartialFilesOfOursGoWithTheNextWriteIntoTheirFolder) {
    for (const auto& behaviour : {VolumeBehaviour::fatThroughKernel(), VolumeBehaviour::exfatThroughFuse()}) {
        SCOPED_TRACE(behaviour.label);
        TempDir dir;
        test::EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
        dir.write("src/big.bin", std::string(8 << 20, 'b'));
        dir.write("src/new.txt", "new");
        const std::string prefix(UnseenFile::temporaryPrefix);
        const auto notOurs = dir.write("dst/" + prefix + "00000000-0000-4000-8000-000000000001", "the user's");
        const auto live = dir.write("dst/.vmp0123abcd", "still written");
        test::setModified(notOurs, 1'000'000'000, 0);
        const int dstFd = ::open((dir / "dst").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const Leftovers::Record writer = Leftovers::record(dstFd, ".vmp0123abcd", Leftovers::Role::partial);
        ::close(dstFd);

        auto status = test::inChild(dir.path(), {}, [&] {
            OperationContext context;
            context.fileSystem = std::make_shared<KilledOnVolume>(behaviour, 1);
            TransferEngine({.sources = {dir / "src/big.bin"}, .destination = dir / "dst"}, context).run();
            return 0;
        });
        ASSERT_TRUE(status);
        ASSERT_EQ(*status, 128 + SIGKILL);
        std::vector<std::string> stale;
        for (const auto& name : namesIn(dir / "dst"))
            if (Leftovers::isOurs(name) && dir / "dst" / name != notOurs && dir / "dst" / name != live) stale.push_back(name);
        ASSERT_EQ(stale.size(), 1u);
        const bool fat = behaviour.kind.family == VolumeKind::Family::fat;
        EXPECT_EQ(stale[0].size(), fat ? 12u : prefix.size() + 36) << stale[0];

        TransferEngine engine({.sources = {dir / "src/new.txt"}, .destination = dir / "dst"}, contextOn(behaviour));
        EXPECT_TRUE(engine.run().isCompleteSuccess());
        EXPECT_FALSE(std::filesystem::exists(dir / "dst" / stale[0]));
        EXPECT_EQ(contents(live), "still written");
        EXPECT_EQ(contents(notOurs), "the user's");
        EXPECT_EQ(contents(dir / "dst/new.txt"), "new");
    }
}

}  // namespace
}  // namespace varomel
