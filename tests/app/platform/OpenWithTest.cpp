#include "app/platform/OpenWith.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace varomel;
using varomel::test::TempDir;

namespace {

bool offers(const std::vector<app::OpenWith::Application>& apps, const std::string& name) {
    for (const auto& app : apps)
        if (app.name == name) return true;
    return false;
}

}  // namespace

// A text file without an extension opens with the text editor, as the desktop opens it: where the
// name says nothing, the first bytes tell the type.
TEST(OpenWith, FilesWithoutAnExtensionAreJudgedByTheirContent) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data || data[0] != '/') GTEST_SKIP() << "needs the test run's own XDG_DATA_HOME";
    const std::filesystem::path entry = std::filesystem::path(data) / "applications" / "varomel-test-notepad.desktop";
    std::filesystem::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Test Notepad\nExec=true %F\nMimeType=text/plain;\n";

    TempDir dir;
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"notes", "plain words\nand more\n", true},
        {"README", "Read me first.\n", true},
        {"notes.txt", "", true},
        {"blob", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0", 20), false},
    };
    for (const auto& [name, bytes, text] : cases) {
        SCOPED_TRACE(name);
        const auto file = dir.write(name, bytes);
        EXPECT_EQ(offers(app::OpenWith::applicationsFor(file, 20), "Test Notepad"), text)
            << app::OpenWith::contentTypeOf(file);
    }
    // A pipe is never read: its name alone decides, and nothing waits.
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(app::OpenWith::contentTypeOf(pipe).empty());
    std::filesystem::remove(entry);
}
