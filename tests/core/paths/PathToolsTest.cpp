/*
 * Checks the path helpers against real folders, files and links in a temporary tree, since the
 * answers for links and missing items come from the file system and not from the text alone.
 * Tables of cases cover containment, typed paths and odd HOME values; the other tests ask one
 * question at a time. The HOME test changes the environment through guards, and what it expects of
 * "~" and the Trash is built from the same home value, so the three cannot drift apart.
 */
#include "core/paths/PathTools.h"
#include "core/platform/Trash.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace varomel;
using varomel::test::TempDir;
namespace fs = std::filesystem;

// A question either follows a link or looks at the link itself. The dangling link tells them
// apart: it exists as an item and has a link identity, but has no resolved identity and is no
// directory.
TEST(PathTools, LinksExistenceAndIdentities) {
    TempDir tmp;
    Path folder = tmp.mkdir("folder");
    Path file = tmp.write("file", "x");
    fs::create_symlink(tmp / "missing", tmp / "dangling");
    fs::create_symlink(folder, tmp / "toFolder");

    Path dangling = tmp / "dangling";
    EXPECT_TRUE(PathTools::itemExists(dangling));
    EXPECT_FALSE(PathTools::isDirectory(dangling));
    EXPECT_FALSE(PathTools::isRealDirectory(dangling));
    EXPECT_FALSE(PathTools::resolvedIdentity(dangling));
    EXPECT_TRUE(PathTools::linkIdentity(dangling));
    EXPECT_FALSE(PathTools::itemExists(tmp / "missing"));

    Path link = tmp / "toFolder";
    EXPECT_TRUE(PathTools::isDirectory(link));
    EXPECT_FALSE(PathTools::isRealDirectory(link));
    EXPECT_TRUE(PathTools::isRealDirectory(folder));
    // Following the link ends at the folder's own identity, while the link looked at by itself has
    // another one.
    EXPECT_EQ(PathTools::resolvedIdentity(link), PathTools::linkIdentity(folder));
    EXPECT_NE(PathTools::linkIdentity(link), PathTools::linkIdentity(folder));
    EXPECT_FALSE(PathTools::isDirectory(file));

    // The two spellings differ as text, so they match only by what is found on disk.
    EXPECT_TRUE(PathTools::isSameItem(file, tmp.path() / "folder" / ".." / "file"));
    EXPECT_FALSE(PathTools::isSameItem(link, folder));  // the link itself is its own item
    // With no item there is no identity to compare, so equal text is not enough for a yes.
    EXPECT_FALSE(PathTools::isSameItem(tmp / "missing", tmp / "missing"));

    // One folder however it is spelt, the link to it followed; a folder that cannot be read is
    // not even the same as itself.
    tmp.mkdir("folder/child");
    for (const Path& spelt : {folder, link, Path(folder.native() + "/"), folder / "child" / "..", tmp / "." / "folder"})
        EXPECT_TRUE(PathTools::isSameFolder(spelt, folder)) << spelt;
    EXPECT_FALSE(PathTools::isSameFolder(folder / "child", folder));
    EXPECT_FALSE(PathTools::isSameFolder(tmp / "missing", tmp / "missing"));
    EXPECT_FALSE(PathTools::isSameFolder(dangling, dangling));

    // The device keeps its full width.
    struct stat st;
    // Asserted first, because the next line dereferences the optional identity, which is filled
    // only for a file that can be reached.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(PathTools::resolvedIdentity(file)->device, static_cast<std::uint64_t>(st.st_dev));
}

// Containment follows the links on the way and does not compare prefixes. "a/b/out/x" begins with
// the folder's text, but "out" points to "sibling", so the item really lies at "sibling/x" and the
// answer is no. Going in through "linkToA" gives yes for the opposite reason.
TEST(PathTools, IsSameOrDescendant) {
    TempDir tmp;
    Path folder = tmp.mkdir("a");
    tmp.write("a/b/c.txt", "x");
    tmp.mkdir("sibling");
    fs::create_symlink(folder, tmp / "linkToA");
    fs::create_symlink(tmp / "sibling", tmp / "a/b/out");

    // Items need not exist, as the "new/deeper/file" case shows; a folder that does not exist
    // contains nothing.
    struct Case {
        Path item, folder;
        bool expected;
    } cases[] = {
        {folder, folder, true},
        {folder / "b/c.txt", folder, true},
        {tmp / "sibling", folder, false},
        {folder / "new/deeper/file", folder, true},           // not created yet
        {tmp / "linkToA/b/c.txt", folder, true},              // through a link to the folder
        {folder / "b/c.txt", tmp / "linkToA", true},          // the folder named through a link
        {folder / "b/out/x", folder, false},                  // a link that leads out
        {folder / "b/../../sibling", folder, false},          // dot-dot leaves the folder
        {folder / "b", tmp / "missing", false},
        {"a/b", tmp / "missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathTools::isSameOrDescendant(c.item, c.folder), c.expected) << c.item << " in " << c.folder;
}

// The cases fix the order of the steps: blanks are trimmed, then one matching pair of quotes is
// taken off, then "~" is expanded, and what is still relative is joined to the base. So "'~/q'"
// becomes "/Users/me/q", and a pair of quotes around nothing gives no path, just as blank text
// does.
TEST(PathTools, ExpandUserPath) {
    // A home passed in keeps these expectations independent of who runs the test; "~root" is still
    // looked up by user name.
    std::optional<Path> home = Path("/Users/me");
    struct Case {
        std::string text;
        Path base;
        std::optional<Path> expected;
    } cases[] = {
        {"  ~/Documents \t\n", "/tmp", Path("/Users/me/Documents")},
        {"~", "/tmp", Path("/Users/me")},
        {"\"/tmp/with space/x\"", "/", Path("/tmp/with space/x")},
        {"'~/q'", "/", Path("/Users/me/q")},
        {"\"", "/tmp", Path("/tmp/\"")},                    // one quote stays as typed
        {"\"/a'", "/", Path("/\"/a'")},                     // unmatched quotes stay
        {"sub/dir", "/tmp", Path("/tmp/sub/dir")},
        {"../x", "/tmp/a", Path("/tmp/x")},
        {"/a/./b/../c/", "/", Path("/a/c")},
        {"\u00A0/nbsp\u3000", "/", Path("/nbsp")},           // Unicode blanks trimmed too
        {"", "/tmp", std::nullopt},
        {" \t\n ", "/tmp", std::nullopt},
        {"\"\"", "/tmp", std::nullopt},
        {"~nosuchuser-xyz/d", "/tmp", Path("/tmp/~nosuchuser-xyz/d")},
        {"~root/x", "/tmp", Path("/root/x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathTools::expandUserPath(c.text, c.base, home), c.expected) << c.text;

    // Without a given home, "~" is the current user's home.
    ASSERT_NE(getenv("HOME"), nullptr);
    EXPECT_EQ(PathTools::expandUserPath("~/x", "/tmp"), Path(getenv("HOME")).lexically_normal() / "x");
}

// Every part that needs the home folder (a new pane, "~", the Trash, the sandbox's own folder)
// asks homeFolder, so one unusual HOME gives one answer everywhere.
TEST(PathTools, HomeFolderForUnusualHomeValues) {
    TempDir tmp;
    const Path home = tmp.mkdir("home");
    // The answer expected when HOME is of no use: the home found for an empty user name if it is
    // absolute, else the root folder.
    const auto entry = PathTools::homeOfUser("");
    const Path fromDatabase = entry && entry->front() == '/' ? PathTools::lexicallyStandardized(*entry) : Path("/");
    struct Case {
        const char* label;
        std::optional<std::string> value;
        Path expected;
    };
    // What decides is whether HOME is absolute, not whether it exists: "gone" is never created and
    // is still accepted, while "home" and "~" are passed over.
    const std::vector<Case> cases = {
        {"plain", home.native(), home},
        {"trailing slashes", home.native() + "//", home},
        {"dot segments", (tmp / "home/../home/.").native(), home},
        {"not existing", (tmp / "gone").native(), tmp / "gone"},
        {"root", "/", Path("/")},
        {"unset", std::nullopt, fromDatabase},
        {"empty", "", fromDatabase},
        {"relative", "home", fromDatabase},
        {"tilde", "~", fromDatabase},
    };
    // A data folder set in the caller's environment would take the place of ".local/share" under
    // the home and break the Trash check below.
    test::EnvironmentGuard data("XDG_DATA_HOME", std::nullopt);
    for (const auto& c : cases) {
        // Held in an optional because an unset HOME and a set one are made in different branches,
        // yet either must last until the checks of this pass are done.
        std::optional<test::EnvironmentGuard> guard;
        if (c.value) guard.emplace("HOME", *c.value);
        else guard.emplace("HOME", std::nullopt);
        EXPECT_EQ(PathTools::homeFolder(), c.expected) << c.label;
        // The base must not show up in the result: "~/x" hangs on the home folder even where HOME
        // itself was refused.
        EXPECT_EQ(PathTools::expandUserPath("~/x", "/elsewhere"), PathTools::lexicallyStandardized(c.expected / "x"))
            << c.label;
        EXPECT_EQ(Trash::homeTrash(), c.expected / ".local/share/Trash") << c.label;
    }
}

TEST(PathTools, CanonicalAndNearestExistingPaths) {
    TempDir tmp;
    // The temporary folder may itself be reached through a link, so the expected path starts from
    // its resolved form.
    Path real = fs::canonical(tmp.path());
    tmp.write("a/file", "x");
    fs::create_symlink(real / "a", tmp / "link");

    EXPECT_EQ(PathTools::canonicalPath(tmp / "link/file"), real / "a/file");
    // The end of this path does not exist, and there is still an answer: "a/.." cancels out and
    // the dot goes, leaving "nothing/here".
    EXPECT_EQ(PathTools::canonicalPath(tmp.path() / "a/../nothing/./here"), tmp.path() / "nothing/here");

    // The search climbs from the end: "a/b/c" and "a/b" are missing, so "a" is the first folder
    // met.
    EXPECT_EQ(PathTools::nearestExistingDirectory(tmp / "a/b/c"), tmp / "a");
    EXPECT_EQ(PathTools::nearestExistingDirectory(tmp / "a/file/x"), tmp / "a");  // a file is no folder
    // A link to a folder counts as a folder and comes back under the link's name, not its
    // target's.
    EXPECT_EQ(PathTools::nearestExistingDirectory(tmp / "link"), tmp / "link");
    EXPECT_EQ(PathTools::nearestExistingDirectory("/no-such-root-entry/b/c"), Path("/"));
}

TEST(PathTools, VolumeQuestions) {
    TempDir tmp;
    auto available = PathTools::availableCapacity(tmp.path());
    auto total = PathTools::totalCapacity(tmp.path());
    // Both must hold a value before the comparisons below read them.
    ASSERT_TRUE(available && total);
    EXPECT_GE(*available, 0);
    EXPECT_GT(*total, 0);
    EXPECT_LE(*available, *total);
    // Neither the item nor its parent exists. The capacities stay empty then; they are not taken
    // from a folder higher up.
    EXPECT_FALSE(PathTools::availableCapacity(tmp / "missing/deeper"));
    EXPECT_FALSE(PathTools::totalCapacity(tmp / "missing/deeper"));

    // Temporary folders live on case-sensitive file systems here; a file is answered for its folder.
    EXPECT_TRUE(PathTools::isCaseSensitiveVolume(tmp.path()));
    EXPECT_TRUE(PathTools::isCaseSensitiveVolume(tmp.write("f")));
    // False is also the answer when there is nothing to ask, so it does not by itself prove that a
    // volume ignores case.
    EXPECT_FALSE(PathTools::isCaseSensitiveVolume(tmp / "missing/deeper"));
}
