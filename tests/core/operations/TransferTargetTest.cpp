/*
 * Checks how text typed as a destination becomes a folder, a new name or a mask, and how a mask
 * derives each item's new name. Tables of inputs and expected results drive most of the checks,
 * with the failing input attached to the report. Errors are compared as complete English messages,
 * so tests that read them declare an English object first. The resolver runs against real folders
 * in a temporary directory, because its answer depends on what exists there.
 */
#include "support/EngineSupport.h"
#include "support/TempDir.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/RenameMask.h"
#include "core/operations/TransferTargetResolver.h"

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;

namespace {

// Catches FileOperationError alone, so another exception type still fails the test. A call that
// returns normally yields "no error", which equals none of the expected messages, so a missing
// throw shows as a mismatch.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FileOperationError& e) {
        return e.message();
    }
    return "no error";
}

}  // namespace

TEST(RenameMask, AppliesToStemAndExtensionCharacterByCharacter) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"*.bak", "report.txt", "report.bak"},
        {"*.*", "README", "README"},
        {"*.*", ".profile", ".profile"},
        {"x*", "a.txt", "xa.txt"},
        {"?.*", "photo.jpg", "p.jpg"},
        {"????", "ab.c", "ab.c"},
        {"*_old.*", "a.tar.gz", "a.tar_old.gz"},
        {".*", "a.txt", ".txt"},
        {"abc.*", "README", "abc"},
        {"*?", "ab", "abb"},  // a "?" after a "*" takes the character at its own position
        {"??.*", "éa\xcc\x81z.txt", "éa\xcc\x81.txt"},  // a letter with a combining accent is one character
        {"?*", "\xff\xfe", "\xff\xff\xfe"},  // bytes that are not UTF-8 are kept
    };
    for (const auto& [mask, name, expected] : cases) EXPECT_EQ(RenameMask::apply(mask, name), expected) << mask << " " << name;
    EXPECT_TRUE(RenameMask::isMask("a?"));
    EXPECT_FALSE(RenameMask::isMask("plain.txt"));
}

TEST(RenameMask, AListFailsOnTheFirstInvalidOrRepeatedResult) {
    English english;
    EXPECT_EQ(RenameMask::apply("abc.*", std::vector<std::string>{"photo.jpg", "notes.txt", "README"}),
              (std::vector<std::string>{"abc.jpg", "abc.txt", "abc"}));
    // The results "a.txt" and "A.txt" differ only in case, yet count as a repeat; the message
    // names the later one.
    EXPECT_EQ(errorOf([] { RenameMask::apply("?.txt", std::vector<std::string>{"a.md", "A.doc"}); }),
              "“?.txt” can’t be used as a name: more than one item would be named “A.txt”.");
    // Names that are not UTF-8 are told apart by their bytes.
    EXPECT_EQ(RenameMask::apply("*.bak", std::vector<std::string>{"\xff.txt", "\xfe.txt"}),
              (std::vector<std::string>{"\xff.bak", "\xfe.bak"}));
    // "README" has no extension for "?" to draw on, so both parts end up empty and the dot goes
    // too.
    EXPECT_EQ(errorOf([] { RenameMask::apply(".?", std::vector<std::string>{"README"}); }),
              "“” can’t be used as a name: a name can’t be empty.");
    // The leading dot of ".profile" belongs to the stem, so "?" takes it and the result is a bare
    // ".".
    EXPECT_EQ(errorOf([] { RenameMask::apply("?.*", std::vector<std::string>{".profile"}); }),
              "“.” can’t be used as a name: “.” and “..” are reserved.");
}

TEST(TransferTargetResolver, ResolvesFoldersNewNamesAndMasks) {
    English english;
    TempDir dir;
    fs::path base = dir.mkdir("base");
    dir.mkdir("base/sub");
    // A real folder with "*" in its name shows that an existing folder wins over reading the text
    // as a mask.
    dir.mkdir("base/odd*name");
    dir.mkdir("home/docs");
    fs::create_symlink(dir / "base" / "sub", dir / "base" / "link");
    dir.write("base/file.txt", "f");
    const fs::path home = dir / "home";

    using T = TransferTarget;
    struct Case {
        std::string text;
        std::size_t count;
        std::variant<TransferTarget, std::string> expected;  // a target, or the error's message
    };
    auto notFolderMessage = [&](const fs::path& p) { return "The destination “" + p.native() + "” is not an existing folder."; };
    // An existing folder is taken for any count. Otherwise the parent must be an existing folder,
    // and the last part is a mask for any count or a new name for one item only: "new.txt"
    // resolves with 1 and fails with 2. A trailing slash demands a folder, even after a mask.
    // Outer spaces are ignored when resolving, but the error for blank text quotes them.
    const std::vector<Case> cases = {
        {"sub", 5, T::into(base / "sub")},
        {".", 2, T::into(base)},
        {"..", 2, T::into(dir.path())},
        {"~", 2, T::into(home)},
        {" ~/docs ", 2, T::into(home / "docs")},
        {"\"sub\"", 2, T::into(base / "sub")},
        {"link", 2, T::into(base / "link")},
        {"odd*name", 2, T::into(base / "odd*name")},
        {"new.txt", 1, T::renamed(base, "new.txt")},
        {"sub/new", 1, T::renamed(base / "sub", "new")},
        {"new.txt", 2, notFolderMessage(base / "new.txt")},
        {"new/", 1, notFolderMessage(base / "new")},
        {"missing/new.txt", 1, notFolderMessage(base / "missing")},
        {"file.txt/new", 1, notFolderMessage(base / "file.txt")},
        {"abc.*", 1, T::masked(base, "abc.*")},
        {"abc.*", 7, T::masked(base, "abc.*")},
        {"sub/????", 3, T::masked(base / "sub", "????")},
        {"abc.*/", 1, notFolderMessage(base / "abc.*")},
        {"missing/*.bak", 2, notFolderMessage(base / "missing")},
        {"", 1, std::string("“” can’t be used as a name: enter a destination.")},
        {"   ", 1, std::string("“   ” can’t be used as a name: enter a destination.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (auto* target = std::get_if<TransferTarget>(&c.expected)) {
            EXPECT_EQ(TransferTargetResolver::resolve(c.text, base, c.count, home), *target);
        } else {
            EXPECT_EQ(errorOf([&] { TransferTargetResolver::resolve(c.text, base, c.count, home); }), std::get<std::string>(c.expected));
        }
    }
}
