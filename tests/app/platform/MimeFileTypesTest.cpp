/*
 * Installs the desktop's type database as the provider behind FileTypes and asks it about sample
 * files written to a temporary folder. The provider is shared by the whole process, so the test
 * takes it out again at the end.
 */
#include "app/platform/MimeFileTypes.h"

#include "core/platform/FileTypes.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace varomel;
using varomel::test::TempDir;

// The desktop's own type database decides; only what it knows as a document opens at once.
TEST(MimeFileTypes, OnlyDocumentsByNameAndContentOpenAtOnce) {
    app::installMimeFileTypes();
    TempDir dir;
    std::string elf = test::contents("/bin/true").substr(0, 4096);
    ASSERT_EQ(elf.rfind("\x7F" "ELF", 0), 0u);
    // The name report.pdf comes twice, with opposite answers for PDF and program content. Samples
    // with zero bytes give their length, or they would end early.
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"report.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", true},
        {"picture.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), true},
        {"notes.md", "# Title\n\nSome words.\n", true},
        {"notes", "plain words\n", true},
        {"elf/report.pdf", elf, false},
        {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", false},
        {"run", "#!/bin/sh\necho hello\n", false},
        {"tool.py", "print('hello')\n", false},
        {"blob.qqq", std::string("\x01\x02\x03\x00\xFE", 5), false},
    };
    for (const auto& [name, bytes, document] : cases) {
        auto path = dir.write(name, bytes);
        ::chmod(path.c_str(), 0644);
        // With mode 0644 no file is executable, so a refusal cannot come from its permissions.
        EXPECT_EQ(FileTypes::opensAsDocument(path), document) << name;
    }
    FileTypes::setProvider(nullptr);
}
