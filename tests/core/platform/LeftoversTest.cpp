#include "core/platform/Leftovers.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
        if (c.recorded) {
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
            Leftovers::Replacing replacing{"a.txt", Leftovers::identityOf(folderFd, c.name.c_str()), {}, {}, {}};
            record = Leftovers::Record();
            record = Leftovers::record(folderFd, c.name, R::replacing, &replacing);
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
    EXPECT_EQ(test::namesIn(Leftovers::recordFolder()).size(), left);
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
