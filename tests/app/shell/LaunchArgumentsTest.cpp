/*
 * Checks how the command line is read: LaunchArguments::paths picks out the folders to open, and
 * CommandLineText::refusal gives the message for a line that can't be accepted. Both take the
 * whole argument list with the program's name first. Tables of cases pair each input with its
 * result, where nullopt means no folder in the first test and no objection in the second.
 */
#include "app/shell/CommandLineText.h"
#include "app/shell/LaunchArguments.h"
#include "support/Files.h"

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

// Percent escapes are decoded to single bytes without any check of the encoding, so "%E9" becomes
// the byte E9 though that is not valid UTF-8. A broken or cut escape drops the whole argument, and
// so does "%00", since a path can't hold a zero byte.
TEST(LaunchArguments, PathsAndFileUrisBecomeFoldersWithTheirBytes) {
    struct Case {
        const char* argument;
        std::optional<std::string> path;
    };
    for (const auto& c : {
             Case{"/home/dana/Music", "/home/dana/Music"},
             Case{"relative/folder", "relative/folder"},
             Case{"notes:draft", "notes:draft"},  // a colon in a name makes no URI
             Case{"file:///tmp/a%20b", "/tmp/a b"},
             Case{"file:///tmp/caf%E9", "/tmp/caf\xE9"},  // Latin-1 bytes stay bytes
             Case{"file:///tmp/%D7%A9", "/tmp/\xD7\xA9"},
             Case{"FILE://localhost/srv/x", "/srv/x"},
             Case{"file:/tmp/short", "/tmp/short"},
             Case{"file:///tmp/x?query#part", "/tmp/x"},
             Case{"file://otherhost/srv/x", std::nullopt},  // another machine's file
             Case{"file:///tmp/bad%G1", std::nullopt},
             Case{"file:///tmp/cut%4", std::nullopt},
             Case{"file:///tmp/nul%00", std::nullopt},
             Case{"https://example.org/", std::nullopt},
             Case{"--layout-direction=rtl", std::nullopt},
             Case{"-reverse", std::nullopt},
         }) {
        // The first entry is the program's name and never counts as a folder.
        auto got = LaunchArguments::paths({"varomel", c.argument});
        if (c.path) {
            ASSERT_EQ(got.size(), 1u) << c.argument;
            EXPECT_EQ(got[0].native(), *c.path) << c.argument;
        } else {
            EXPECT_TRUE(got.empty()) << c.argument;
        }
    }
    // The value of an option is no folder; order is kept.
    auto got = LaunchArguments::paths({"varomel", "--layout-direction", "rtl", "/a", "file:///b"});
    EXPECT_EQ(got, (std::vector<Path>{"/a", "/b"}));
    // A test mode's report folder is not opened; an option after it is no report folder.
    got = LaunchArguments::paths({"varomel", "--self-test", "/out", "/a", "--showcase", "--with-video", "/b"});
    EXPECT_EQ(got, (std::vector<Path>{"/a", "/b"}));
    // After "--" every argument is a folder, a second "--" too.
    got = LaunchArguments::paths({"varomel", "-reverse", "--", "-x", "--"});
    EXPECT_EQ(got, (std::vector<Path>{"-x", "--"}));
}

// The complete message is compared, including the argument it quotes. For "/a -- -x -y" the
// folders are "/a", "-x" and "-y", so the last is the third; after "--self-test" the "/out" is a
// value, and "/a" and "/b" are only two.
TEST(LaunchArguments, OnlyArgumentsThatCanBeUnderstoodStartAWindow) {
    test::English english;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> refusal;
    };
    for (const auto& c : {
             Case{{"/a", "file:///b"}, std::nullopt},
             Case{{"--layout-direction=rtl", "--layout-direction", "ltr"}, std::nullopt},
             Case{{"--self-test", "/out", "--showcase", "--with-sidebar", "--with-video"}, std::nullopt},
             // Qt's own options, with one dash or two, and their values
             Case{{"-platform", "offscreen", "--style=Fusion", "-reverse", "-qwindowgeometry", "800x600"}, std::nullopt},
             Case{{"--bogus"}, "Unknown option “--bogus”."},
             Case{{"/a", "-x"}, "Unknown option “-x”."},
             Case{{"-"}, "Unknown option “-”."},
             Case{{"--layout-direction=up"}, "--layout-direction takes ltr or rtl, not “up”."},
             Case{{"--layout-direction", "up"}, "--layout-direction takes ltr or rtl, not “up”."},
             Case{{"--layout-direction"}, "--layout-direction needs a value."},
             Case{{"-style"}, "-style needs a value."},
             Case{{"--", "-x", "--help"}, std::nullopt},
             Case{{"-h", "--version", "--print-shortcuts"}, std::nullopt},
             Case{{"/a", "/b", "/c"}, "Only two folders can be opened, one in each pane; “/c” is a third."},
             Case{{"/a", "--", "-x", "-y"}, "Only two folders can be opened, one in each pane; “-y” is a third."},
             Case{{"--self-test", "/out", "/a", "/b"}, std::nullopt},
         }) {
        // The cases leave out the program's name, so it is put in front here.
        std::vector<std::string> arguments{"varomel"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(CommandLineText::refusal(arguments), c.refusal) << c.arguments.front();
    }
}
