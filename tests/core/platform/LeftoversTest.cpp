#include "core/platform/Leftovers.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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

// What killed processes of ours leave is taken away by the next sweep of its folder: only our own
// forms, only when nobody holds them and they have settled, and a kept copy of a save only where
// the file shows it is of no more use.
TEST(Leftovers, TheSweepTakesOnlyOurOwnStaleItemsThatNobodyHolds) {
    TempDir dir;
    test::EnvironmentGuard dataHome("XDG_DATA_HOME", dir / "data");
    const fs::path folder = dir.mkdir("work");
    struct Case {
        std::string name;
        bool isFolder;
        bool stale;
        bool held;
        bool swept;
    };
    dir.write("work/whole.txt", "new text");
    dir.write("work/mixed.txt", "new textxt of old");
    dir.write("work/a.txt", "the new a");
    const std::vector<Case> cases = {
        {std::string(".vm-partial-") + kUuid + "1", false, true, false, true},
        {std::string(".vm-partial-") + kUuid + "2", false, false, false, false},  // just made, not yet held
        {std::string(".vm-partial-") + kUuid + "3", false, true, true, false},
        {".vm-partial-0badc0de", false, true, false, true},  // the editor's older form
        {".vm-partial-notes", false, true, false, false},     // not a name of ours
        {std::string(".vm-extract-") + kUuid + "4", true, true, false, true},
        {std::string(".vm-extract-") + kUuid + "5", true, true, true, false},
        {".vm-extract-mine", true, true, false, false},
        {".a.txt.vm-replacing-0123abcd", false, true, false, true},  // to the Trash, as a.txt
        {".a.txt.vm-replacing-4567cdef", false, false, false, false},
        {".a.txt.vm-replacing-XYZ", false, true, false, false},
        {keptCopyName(folder / "whole.txt", "new text"), false, true, false, true},      // the save finished
        {keptCopyName(folder / "mixed.txt", "new text"), false, true, false, false},     // the only old text
        {keptCopyName(folder / "whole.txt", "other text"), false, true, false, false},   // neither old nor new
    };
    std::vector<int> holders;
    for (const auto& c : cases) {
        const fs::path item = folder / c.name;
        if (c.isFolder) {
            dir.write("work/" + c.name + "/inner/deep.bin", "part of an entry");
            if (c.swept) ::chmod((item / "inner").c_str(), 0);  // as a hostile archive may leave it
        } else {
            dir.write("work/" + c.name, "text of old");
        }
        if (c.stale) test::setModified(item, 1'000'000'000, 0);
        if (c.held) {
            holders.push_back(::open(item.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(holders.back(), LOCK_EX | LOCK_NB), 0);
        }
    }

    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Leftovers::sweep(*FileSystem::system(), folderFd);
    ::close(folderFd);
    for (int fd : holders) ::close(fd);

    for (const auto& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !c.swept) << c.name;
    EXPECT_EQ(contents(dir / "data/Trash/files/a.txt"), "text of old");
    EXPECT_EQ(contents(folder / "a.txt"), "the new a");
    EXPECT_EQ(contents(folder / "mixed.txt"), "new textxt of old");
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
