/*
 * Covers the two things a showcase prepares on disk: the output folder and the demo tree. Reading
 * the folder from the arguments is tested apart from creating it. The demo tree is built once with
 * a fixed time, walked from disk and compared with the table of demoEntries, then makeDemo is run
 * against paths that are already occupied. Refusals arrive as exceptions, and the tests check that
 * what was there is unchanged.
 */
#include "app/selftest/Showcase.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using namespace varomel::app;
namespace fs = std::filesystem;

TEST(ShowcaseOutputFolder, OnlyAFolderNamedRightAfterTheFirstShowcaseSwitchIsTaken) {
    // Only joined to relative names; the folder need not exist, since the expected answers are
    // plain paths.
    const Path current = "/home/someone/work";
    // Only the argument directly after the first --showcase can be the folder, and one that is
    // itself a switch is not taken. In the fifth case "shots" is therefore ignored, because
    // --layout-direction=rtl stands between. An absolute path replaces the current folder.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Path> folder;
    } cases[] = {
        {{"varomel", "--showcase"}, std::nullopt},
        {{"varomel", "--showcase", "shots"}, current / "shots"},
        {{"varomel", "--showcase", "/tmp/shots", "--with-video"}, Path("/tmp/shots")},
        {{"varomel", "--showcase", "--with-video"}, std::nullopt},
        {{"varomel", "--showcase", "--layout-direction=rtl", "shots"}, std::nullopt},
        {{"varomel", "--with-sidebar", "--showcase", "a", "--showcase", "b"}, current / "a"},
        {{"varomel", "shots"}, std::nullopt},
        {{"--showcase", "shots"}, std::nullopt},  // the program's own name is no switch
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) line += a + " ";
        EXPECT_EQ(Showcase::requestedOutputFolder(c.arguments, current), c.folder) << line;
    }
}

TEST(ShowcaseOutputFolder, IsMadeWhenMissingAndRefusedWhenNotAWritableFolder) {
    test::TempDir temp;
    Showcase::prepareOutputFolder(temp / "new/deeper");
    EXPECT_TRUE(fs::is_directory(temp / "new/deeper"));

    const Path file = temp.write("a file", "kept");
    // The message is checked as well as the type, hence the catch block; FAIL ends the test if
    // nothing is thrown.
    try {
        Showcase::prepareOutputFolder(file);
        FAIL() << "a file was taken as the output folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("is not a folder"), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::contents(file), "kept");

    if (::geteuid() != 0) {  // the superuser writes anywhere
        // Mode 0500 lets the owner list and enter the folder but not add to it. Both the folder
        // itself and a new one inside it must therefore be refused.
        const Path locked = temp.mkdir("locked");
        ::chmod(locked.c_str(), 0500);
        EXPECT_THROW(Showcase::prepareOutputFolder(locked), std::runtime_error);
        EXPECT_THROW(Showcase::prepareOutputFolder(locked / "inside"), std::runtime_error);
        ::chmod(locked.c_str(), 0700);
    }
}

TEST(ShowcaseDemo, BuildsTheTreeWithItsNamesSizesAndAges) {
    test::TempDir temp;
    const Path demo = temp / "Varomel Demo";
    // The same instant goes to makeDemo and into the ages computed below, so the time spent
    // building does not count.
    const auto now = std::chrono::system_clock::now();
    Showcase::makeDemo(demo, now);

    std::map<std::string, struct stat> files, folders;
    for (auto it = fs::recursive_directory_iterator(demo); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        // lstat describes a link itself instead of its target, so a link in the tree would fail
        // the check for folders and regular files.
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
        const std::string relative = fs::relative(it->path(), demo).native();
        EXPECT_NE(it->path().filename().native().front(), '.') << relative;
        (S_ISDIR(st.st_mode) ? folders : files)[relative] = st;
        EXPECT_TRUE(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) << relative;
    }
    EXPECT_EQ(files.size(), 26u);
    EXPECT_EQ(folders.size(), 10u);  // two made for their own sake, eight on the way

    // The names as bytes: a space, an en dash and a space; the Hebrew in logical order.
    for (const char* name : {"Projects/Client Proposals/\xd7\x94\xd7\xa6\xd7\xa2\xd7\xaa \xd7\x9e\xd7\x97\xd7\x99\xd7\xa8 "
                             "\xe2\x80\x93 \xd7\xa1\xd7\x98\xd7\x95\xd7\x93\xd7\x99\xd7\x95.pdf",
                             "Projects/\xd7\xa1\xd7\x99\xd7\x9b\xd7\x95\xd7\x9d \xd7\xa4\xd7\x92\xd7\x99\xd7\xa9\xd7\x94.docx",
                             "Projects/Client Proposals/Proposal \xe2\x80\x93 Harbor Cafe.pdf"})
        EXPECT_EQ(files.count(name), 1u) << name;

    std::int64_t total = 0, allocated = 0;
    const auto seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    for (const auto& entry : Showcase::demoEntries()) {
        std::string relative = entry.path;
        // In demoEntries a trailing slash marks a folder. It is taken off because the paths
        // collected from disk have none.
        const bool isFolder = relative.back() == '/';
        if (isFolder) relative.pop_back();
        const auto& table = isFolder ? folders : files;
        ASSERT_EQ(table.count(relative), 1u) << relative;
        const struct stat& st = table.at(relative);
        const double age = (seconds - (static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9)) / 86400.0;
        // Ages are in days, so the tolerance of 1 / 86400 is one second.
        EXPECT_NEAR(age, entry.ageDays, 1.0 / 86400) << relative;
        if (isFolder) continue;
        // The text is looked up by file name alone, so the two Meeting Notes.md in different
        // folders share one text. A file without a text is checked by the size in its entry.
        const auto text = Showcase::demoText(Path(relative).filename().native());
        EXPECT_EQ(st.st_size, text ? static_cast<std::int64_t>(text->size()) : entry.size) << relative;
        if (text) {
            EXPECT_EQ(test::contents(demo / relative), *text);
        }
        total += st.st_size;
        // st_blocks counts units of 512 bytes really occupied on disk, while st_size is the length
        // a reader sees.
        allocated += static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    EXPECT_EQ(total, 95'201'987);
    EXPECT_EQ(test::contents(demo / "Projects/Release Notes.txt").size(), 281u);
    EXPECT_EQ(test::contents(demo / "Backup/Meeting Notes.md"), test::contents(demo / "Projects/Meeting Notes.md"));
    // The files are 95,201,987 bytes long together but must occupy less than 4,194,304.
    EXPECT_LT(allocated, 4 * 1024 * 1024) << "the zeros were written out instead of left sparse";
    EXPECT_TRUE(fs::is_empty(demo / "Backup/Contracts"));
    EXPECT_TRUE(fs::is_empty(demo / "Backup/Projects 2025"));
}

TEST(ShowcaseDemo, AnythingInTheWayIsRefusedAndLeftAlone) {
    test::TempDir temp;
    const auto now = std::chrono::system_clock::now();

    const Path demo = temp / "Varomel Demo";
    const Path kept = temp.write("Varomel Demo/Projects/Roadmap.pdf", "mine");
    try {
        Showcase::makeDemo(demo, now);
        FAIL() << "an existing demo folder was written into";
    } catch (const Showcase::DemoExists& error) {
        EXPECT_EQ(std::string(error.what()), "Showcase: " + demo.native() + " already exists; remove it first.");
    }
    EXPECT_EQ(test::contents(kept), "mine");
    // Only the folder that was there before is found, so the refusal came before anything was
    // created.
    EXPECT_EQ(test::namesIn(demo), std::vector<std::string>{"Projects"});

    // A link in its place, even one to nowhere, is not followed.
    const Path linked = temp / "linked";
    // The target does not exist. A check that follows links would take the place for free and
    // build the tree at the target, so the link itself has to count as being in the way.
    fs::create_symlink(temp / "elsewhere", linked);
    EXPECT_THROW(Showcase::makeDemo(linked, now), Showcase::DemoExists);
    // Nothing was created through the link.
    EXPECT_FALSE(fs::exists(temp / "elsewhere"));
    const Path file = temp.write("a file", "x");
    EXPECT_THROW(Showcase::makeDemo(file, now), Showcase::DemoExists);
    EXPECT_EQ(test::contents(file), "x");
}
