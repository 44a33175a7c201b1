#include "core/platform/Leftovers.h"

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::contents;
using varomel::test::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUuid = "0A1B2C3D-0000-4000-8000-00000000000";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The name of the copy that a save of `file` writing `newText` keeps of its old text.
std::string keptCopyName(const fs::path& file, const std::string& newText) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return Leftovers::savingName(file.filename().native(), {.name = {},
                                                            .inode = static_cast<std::uint64_t>(st.st_ino),
                                                            .size = newText.size(),
                                                            .digest = Leftovers::digest(bytes(newText))});
}

// The record files under the record folder, each as its part's name and its own.
std::vector<fs::path> recordFiles() {
    std::vector<fs::path> files;
    if (!fs::exists(Leftovers::recordFolder())) return files;
    for (const auto& entry : fs::recursive_directory_iterator(Leftovers::recordFolder()))
        if (!entry.is_directory()) files.push_back(entry.path());
    return files;
}

// The files below `root`, as paths relative to it, sorted.
std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(root).native());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// What killed processes of ours leave is taken away by the next sweep of its folder: only items
// their maker recorded, only once nobody holds the record or the item, and a kept copy of a save
// only where the file shows it is of no more use. The same names without a record (from an
// archive, a copied folder) are the user's and stay.
TEST(Leftovers, TheSweepTakesOnlyRecordedItemsThatNobodyHolds) {
    TempDir dir;
    test::EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
    const fs::path folder = dir.mkdir("work");
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    enum Holder { nobody, recordHeld, itemHeld };
    struct Case {
        std::string name;
        bool isFolder;
        std::optional<Leftovers::Role> recorded;
        Holder held;
        bool swept;
    };
    dir.write("work/whole.txt", "new text");
    dir.write("work/mixed.txt", "new textxt of old");
    dir.write("work/a.txt", "the new a");
    using R = Leftovers::Role;
    const std::vector<Case> cases = {
        {std::string(".vm-partial-") + kUuid + "1", false, R::partial, nobody, true},
        {std::string(".vm-partial-") + kUuid + "2", false, R::partial, recordHeld, false},  // its maker at work
        {std::string(".vm-partial-") + kUuid + "3", false, R::partial, itemHeld, false},
        {std::string(".vm-partial-") + kUuid + "4", false, std::nullopt, nobody, false},  // the user's
        {".vmp0123abcd", false, R::partial, nobody, true},
        {".vmp4567cdef", false, std::nullopt, nobody, false},
        {std::string(".vm-extract-") + kUuid + "5", true, R::staging, nobody, true},
        {std::string(".vm-extract-") + kUuid + "6", true, R::staging, itemHeld, false},
        {std::string(".vm-extract-") + kUuid + "7", true, std::nullopt, nobody, false},
        {".vmx0123abcd", true, R::staging, nobody, true},
        {".a.txt.vm-replacing-0123abcd", false, R::replacing, nobody, true},  // to the Trash, as a.txt
        {".a.txt.vm-replacing-4567cdef", false, R::replacing, recordHeld, false},
        {".a.txt.vm-replacing-89abcdef", false, std::nullopt, nobody, false},
        {keptCopyName(folder / "whole.txt", "new text"), false, R::saving, nobody, true},   // the save finished
        {keptCopyName(folder / "mixed.txt", "new text"), false, R::saving, nobody, false},  // the only old text
        {keptCopyName(folder / "whole.txt", "other text"), false, R::saving, nobody, false},  // neither
        {keptCopyName(folder / "mixed.txt", "new textxt of old"), false, std::nullopt, nobody, false},
    };
    std::vector<int> holders;
    std::vector<Leftovers::Record> records;
    for (const auto& c : cases) {
        const fs::path item = folder / c.name;
        Leftovers::Record record;
        if (c.recorded && c.recorded != R::replacing) {
            record = Leftovers::record(folderFd, c.name, *c.recorded);
            ASSERT_TRUE(record) << c.name;
        }
        if (c.isFolder) {
            dir.write("work/" + c.name + "/inner/deep.bin", "part of an entry");
            if (c.swept) ::chmod((item / "inner").c_str(), 0);  // as a hostile archive may leave it
        } else {
            dir.write("work/" + c.name, "text of old");
        }
        if (c.recorded == R::replacing) {
            // The old item, once the two exchanged names: the record knows it by its identity.
            Leftovers::Replacing replacing{"a.txt", Leftovers::identityOf(folderFd, c.name.c_str()), {}, {}, {}, {}};
            record = Leftovers::record(folderFd, c.name, R::replacing, &replacing);
            ASSERT_TRUE(record) << c.name;
        }
        if (c.held == recordHeld) records.push_back(std::move(record));
        if (c.held == itemHeld) {
            holders.push_back(::open(item.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(holders.back(), LOCK_EX | LOCK_NB), 0);
        }
    }

    Leftovers::sweep(*FileSystem::system(), folderFd);
    ::close(folderFd);
    for (int fd : holders) ::close(fd);

    for (const auto& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !c.swept) << c.name;
    EXPECT_EQ(test::namesIn(dir / "data/Trash/files"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(contents(dir / "data/Trash/files/a.txt"), "text of old");
    EXPECT_EQ(contents(folder / "a.txt"), "the new a");
    EXPECT_EQ(contents(folder / "mixed.txt"), "new textxt of old");
    // The records of what went are gone with it; those of what stays for the editor are kept.
    std::size_t left = 0;
    for (const auto& c : cases) left += c.recorded && !c.swept;
    EXPECT_EQ(recordFiles().size(), left);
}

// Only this program's own hidden items have the reserved forms; lookalikes are ordinary names.
TEST(Leftovers, TheReservedFormsAreOnlyOurOwn) {
    for (bool shortForm : {false, true}) {
        for (auto role : {Leftovers::Role::partial, Leftovers::Role::staging, Leftovers::Role::replacing}) {
            const std::string name = Leftovers::hiddenName(role, shortForm, "report.txt");
            EXPECT_TRUE(Leftovers::isOurs(name)) << name;
            EXPECT_TRUE(!shortForm || name.size() == 12u) << name;  // one directory slot on FAT
        }
    }
    for (const char* other : {".vmp0123abc", ".vmp0123ABCD", ".vmq0123abcd", "vmp0123abcd", ".vm-partial-notes",
                              ".vm-extract-mine", ".a.txt.vm-replacing-XYZ", ".vm-renaming-0123abcd", "report.txt"})
        EXPECT_FALSE(Leftovers::isOurs(other)) << other;
}

TEST(Leftovers, AKeptCopyNamesItsFileAndWhatTheSaveWrote) {
    const Leftovers::SavingRecord record{.name = {}, .inode = 0x1f2e, .size = 12, .digest = 0xfedcba9876543210};
    const std::string name = Leftovers::savingName("notes.txt", record);
    EXPECT_EQ(name, ".notes.txt.vm-saving-1f2e-c-fedcba9876543210");
    const auto read = Leftovers::savingRecordOf(name);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "notes.txt");
    EXPECT_EQ(std::tie(read->inode, read->size, read->digest), std::tie(record.inode, record.size, record.digest));
    EXPECT_LE(Leftovers::savingName(std::string(255, 'n'), record).size(), 255u);
    for (const char* other : {".notes.txt.vm-saving-1f2e-c", ".vm-saving-0badc0de", "notes.txt.vm-saving-1-2-3", ".n.vm-saving-1-2-Z"})
        EXPECT_FALSE(Leftovers::savingRecordOf(other)) << other;
}

namespace {

// A volume whose driver loses what a renamed folder holds, as the FUSE driver of FAT does.
class LosesRenamedFolders : public FileSystem {
public:
    VolumeKind volumeKind(int folderFd) override {
        VolumeKind kind = FileSystem::volumeKind(folderFd);
        kind.renamingFoldersLosesContents = true;
        return kind;
    }
};

}  // namespace

// A rename in two steps killed between them (a batch rename between its two passes, a change of
// letter case) leaves items under hidden names whose record holds both of their names: the next
// sweep gives each its new name, else its old one, else a free name beside the new one. Killed
// before the second step began, each goes back to its old name first: a batch rotating names
// (A→B, B→C, C→A) stopped with A and B hidden is left as it was. A folder
// on a volume that loses what a renamed folder holds was moving by copying: what is still hidden
// joins what reached one of its names.
TEST(Leftovers, AnItemBetweenTwoNamesGetsOneOfThemBack) {
    TempDir dir;
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
    const fs::path folder = dir.mkdir("work");
    struct Case {
        std::string hidden, from, to;
        bool recorded;
        std::string endsAs;
    };
    const std::vector<Case> cases = {
        {".vm-renaming-0000000a", "IMG_1137.jpg", "holiday 1.jpg", true, "holiday 1.jpg"},
        {".vm-renaming-0000000b", "IMG_1138.jpg", "IMG_1139.jpg", true, "IMG_1138.jpg"},  // its new name not yet free
        {".vm-renaming-0000000c", "IMG_1139.jpg", "IMG_1140.jpg", true, "IMG_1140 2.jpg"},  // neither is
        {".vmn0000000d", "notes.txt", "Notes.txt", true, "Notes.txt"},
        {".vm-renaming-0000000e", "x.txt", "y.txt", false, ".vm-renaming-0000000e"},  // the user's own
    };
    // Killed in the first pass of a batch rotating three names, two of them hidden.
    const std::vector<Case> firstPass = {
        {".vm-renaming-00000010", "A.txt", "B.txt", true, "A.txt"},
        {".vm-renaming-00000011", "B.txt", "C.txt", true, "B.txt"},
    };
    dir.write("work/C.txt", "C.txt");
    dir.write("work/IMG_1139.jpg", "still waiting for the first pass");
    dir.write("work/IMG_1140.jpg", "someone else's");
    {
        UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Leftovers::Record record = Leftovers::recordFor(folderFd.get());
        ASSERT_TRUE(record);
        for (const auto& c : cases) {
            dir.write("work/" + c.hidden, c.from);
            const Leftovers::Renaming renaming{c.from, c.to, Leftovers::identityOf(folderFd.get(), c.hidden.c_str())};
            if (c.recorded) {
                ASSERT_TRUE(record.add(c.hidden, Leftovers::Role::renaming, nullptr, &renaming));
            }
        }
        record.naming();
        Leftovers::Record stopped = Leftovers::recordFor(folderFd.get());
        for (const auto& c : firstPass) {
            dir.write("work/" + c.hidden, c.from);
            const Leftovers::Renaming renaming{c.from, c.to, Leftovers::identityOf(folderFd.get(), c.hidden.c_str())};
            ASSERT_TRUE(stopped.add(c.hidden, Leftovers::Role::renaming, nullptr, &renaming));
        }
        // Let go with their items, as a killed process lets them go.
    }
    UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    Leftovers::sweep(*FileSystem::system(), folderFd.get());
    for (const auto& c : cases) EXPECT_EQ(contents(folder / c.endsAs), c.from) << c.hidden;
    for (const auto& c : firstPass) EXPECT_EQ(contents(folder / c.endsAs), c.from) << c.hidden;
    EXPECT_EQ(contents(folder / "C.txt"), "C.txt");
    EXPECT_EQ(test::namesIn(folder).size(), cases.size() + 2 + firstPass.size() + 1);
    EXPECT_EQ(recordFiles(), std::vector<fs::path>{});

    // Photos → PHOTOS through a hidden folder, killed after two of four photos reached PHOTOS, one
    // of them not yet removed from the hidden folder.
    const fs::path photos = dir.mkdir("photos");
    dir.write("photos/PHOTOS/p1.jpg", "p1");
    dir.write("photos/PHOTOS/p2.jpg", "p2");
    for (const char* name : {"p2.jpg", "p3.jpg", "sub/p4.jpg"}) dir.write(std::string("photos/.vmn0000001f/") + name, fs::path(name).stem().native());
    // The copy into PHOTOS was killed while writing p5.jpg of sub: its unfinished file is not one
    // of the user's photos and must not be put among them.
    dir.write("photos/.vmn0000001f/sub/.vmp00000020", "half of p5");
    {
        UniqueFd photosFd(::open(photos.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Leftovers::Renaming renaming{"Photos", "PHOTOS", {}};
        Leftovers::Record record = Leftovers::recordFor(photosFd.get());
        ASSERT_TRUE(record.add(".vmn0000001f", Leftovers::Role::renaming, nullptr, &renaming));
        record.naming();
        UniqueFd subFd(::open((photos / ".vmn0000001f/sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(Leftovers::recordFor(subFd.get()).add(".vmp00000020", Leftovers::Role::partial));
    }
    UniqueFd photosFd(::open(photos.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    LosesRenamedFolders fat;
    Leftovers::sweep(fat, photosFd.get());
    EXPECT_EQ(test::namesIn(photos), std::vector<std::string>{"PHOTOS"});
    EXPECT_EQ(filesBelow(photos / "PHOTOS"), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg", "sub/p4.jpg"}));
    EXPECT_EQ(contents(photos / "PHOTOS/sub/p4.jpg"), "p4");
}

// A record is read as a stranger's: a name that leads out of its folder, or that is not one of
// the hidden forms, is never acted on, and among the records a pipe, a link or a folder is passed
// over without waiting on it. A true record beside them is still taken up.
TEST(Leftovers, AHostileRecordIsNeverActedOnNorWaitedOn) {
    TempDir dir;
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
    const fs::path folder = dir.mkdir("work");
    dir.write("victim/keep.txt", "the user's");
    dir.write("work/Documents/keep.txt", "the user's");
    dir.write("work/.vmx00000001/keep.txt", "the user's");
    const std::string partial = std::string(".vm-partial-") + kUuid + "1";
    dir.write("work/" + partial, "part of a copy");
    UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    using R = Leftovers::Role;
    for (const auto& [name, role] : std::vector<std::pair<std::string, R>>{{"../victim", R::staging},
                                                                            {(dir / "victim").native(), R::staging},
                                                                            {"Documents", R::staging},
                                                                            {".vmx00000001/..", R::staging},
                                                                            {".vmx00000001", R::partial}}) {
        Leftovers::Record hostile = Leftovers::recordFor(folderFd.get());
        ASSERT_TRUE(hostile.add(name, role)) << name;
    }
    Leftovers::recordFor(folderFd.get()).add(partial, R::partial);
    const auto files = recordFiles();
    ASSERT_FALSE(files.empty());
    const fs::path part = files.front().parent_path();
    ASSERT_EQ(::mkfifo((part / "pipe").c_str(), 0600), 0);
    fs::create_directory(part / "folder");
    dir.write("elsewhere", "E 20:name 4:keep\nrole 7:staging\n\n");
    fs::create_symlink(dir / "elsewhere", part / "link");

    Leftovers::sweep(*FileSystem::system(), folderFd.get());
    EXPECT_EQ(contents(dir / "victim/keep.txt"), "the user's");
    EXPECT_EQ(contents(folder / "Documents/keep.txt"), "the user's");
    EXPECT_EQ(contents(folder / ".vmx00000001/keep.txt"), "the user's");
    EXPECT_FALSE(fs::exists(folder / partial));
}

// Records nobody has touched for months go once their folder is no longer where it was: their
// items can no longer be taken up. One whose folder is still there stays for its next sweep.
TEST(Leftovers, RecordsThatCanNoLongerBeTakenUpAgeOut) {
    TempDir dir;
    test::EnvironmentGuard stateHome("XDG_STATE_HOME", dir / "state");
    for (const char* folder : {"gone", "kept"}) {
        dir.mkdir(folder);
        UniqueFd folderFd(::open((dir / folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(Leftovers::recordFor(folderFd.get()).add(std::string(".vm-partial-") + kUuid + "1", Leftovers::Role::partial));
    }
    fs::remove(dir / "gone");
    const auto files = recordFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files)
        for (const fs::path& item : {file, file.parent_path()}) test::setModified(item, 1'500'000'000, 0);

    // Looked at once in a process, when it first writes a record.
    const auto status = test::inChild(dir.path(), {}, [&] {
        UniqueFd elsewhere(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return Leftovers::recordFor(elsewhere.get()) ? 0 : 1;
    });
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    const auto left = recordFiles();
    ASSERT_EQ(left.size(), 1u);
    UniqueFd kept(::open((dir / "kept").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(Leftovers::isRecorded(kept.get(), std::string(".vm-partial-") + kUuid + "1", Leftovers::Role::partial));
}
