#include "app/platform/OpenWith.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace varomel;
using varomel::test::TempDir;

// A text file without an extension opens with the text editor, as the desktop opens it: where the
// name says nothing, the first bytes tell the type the desktop picks the application by.
TEST(OpenWith, FilesWithoutAnExtensionAreJudgedByTheirContent) {
    TempDir dir;
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"notes", "plain words\nand more\n", true},
        {"README", "Read me first.\n", true},
        {"notes.txt", "", true},
        {"blob", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0", 20), false},
    };
    for (const auto& [name, bytes, text] : cases) {
        SCOPED_TRACE(name);
        const std::string type = app::OpenWith::contentTypeOf(dir.write(name, bytes));
        EXPECT_EQ(type.rfind("text/", 0) == 0, text) << type;
    }
    // A pipe is never read: its name alone decides, and nothing waits.
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(app::OpenWith::contentTypeOf(pipe).empty());
}
