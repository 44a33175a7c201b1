/*
 * Runs name, contents and tag searches over small temporary trees and checks which paths come
 * back. The first two tests call ContentTerms directly, on names and on byte strings held in
 * memory. The other two go through FileSearch::run, with the mode set on the options after
 * construction, and gather the delivered batches into a set of paths relative to the search root.
 * Neither the order of the results nor a path delivered twice shows in such a set.
 */
#include "core/tools/ContentTerms.h"
#include "core/tools/FileSearch.h"
#include "core/tools/FileTags.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <set>

using namespace varomel;
using varomel::test::TempDir;

namespace {

std::set<std::string> found(const Path& root, const FileSearchOptions& options) {
    std::set<std::string> names;
    FileSearch::run(root, options, OperationContext{}, [&](std::vector<FileItem> batch) {
        for (const auto& item : batch) names.insert(item.url().path().lexically_relative(root).native());
    });
    return names;
}

FileSearchOptions containing(std::string pattern) {
    FileSearchOptions options(std::move(pattern), false, false, 20000);
    options.mode = FileSearchMode::contents;
    return options;
}

bool contentMatch(const ContentTerms& terms, const std::string& bytes, bool isPrefix = false) {
    return terms.matchesContent(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), isPrefix);
}

}  // namespace

TEST(ContentTerms, TermsAreTrimmedAndWildcardTermsMatchNamesOnly) {
    // Splitting at ";" and trimming leaves two terms, "Café" and "*.MD". The empty pieces must not
    // become terms, since an empty text would be found in everything.
    const ContentTerms terms(" Café ;;*.MD; \t");
    EXPECT_TRUE(terms.matchesName("readme.md"));
    EXPECT_TRUE(terms.matchesName("le CAFE.txt"));
    EXPECT_FALSE(terms.matchesName("caf.txt"));
    EXPECT_FALSE(contentMatch(terms, "see readme.md"));
    EXPECT_TRUE(ContentTerms(";; ;").isEmpty());
    EXPECT_FALSE(ContentTerms("*.txt").hasTextTerms());
}

TEST(ContentTerms, TextIsMatchedIgnoringCaseAndAccentsAndBinaryNever) {
    const ContentTerms cafe("cafe");
    const ContentTerms accented("ÉTÉ");
    struct Case {
        const ContentTerms& terms;
        std::string bytes;
        bool matches;
    };
    // FF FE is the little-endian UTF-16 byte order mark; with two bytes each for C, A, F and É
    // that makes 10. The length is passed because the text holds NULs, and the literal is split
    // because the C after \xFE would be read as another hex digit.
    const std::string utf16("\xFF\xFE" "C\0A\0F\0\xC9\0", 10);
    for (const Case& c : std::vector<Case>{
             {cafe, "menu\nthe CAFE is open\n", true},
             {cafe, "menu\nle café\n", true},
             {cafe, "ca\nfe", false},
             {cafe, utf16, true},
             {cafe, std::string("cafe\0\0\0\0", 8), false},
             {accented, "un été chaud", true},
             {accented, "un ete chaud", true},
             {accented, "un et chaud", false},
         }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(contentMatch(c.terms, c.bytes), c.matches);
    }
    // A prefix cut inside a character is still text.
    EXPECT_TRUE(contentMatch(cafe, "cafe \xC3", true));
}

TEST(FileSearch, ContentsModeReadsRegularTextFilesOnly) {
    TempDir dir;
    dir.write("tree/notes.txt", "Meeting at the Café on Monday\n");
    dir.write("tree/deep/er/report.md", "nothing here\nexcept CAFE\n");
    dir.write("tree/blob.bin", std::string("cafe\0\0\x01\x02", 8));
    // Its bytes do not hold the word, so it is found by name alone: a matching name counts in
    // contents mode too.
    dir.write("tree/cafe-menu.pdf", std::string("%PDF\0", 5));
    dir.write("tree/other.txt", "tea only");
    dir.write("tree/.hidden.txt", "cafe");
    // The word starts after 64 bytes, out of reach of the limit of 32 set below. In notes.txt it
    // ends at byte 20 and in report.md at byte 24, so those two stay found.
    dir.write("tree/late.txt", std::string(64, ' ') + "cafe");
    std::filesystem::create_symlink(dir / "tree/notes.txt", dir / "tree/link.txt");
    ASSERT_EQ(::mkfifo((dir / "tree/pipe").c_str(), 0600), 0);  // opening it would block the walk

    auto options = containing("cafe");
    EXPECT_EQ(found(dir / "tree", options),
              (std::set<std::string>{"notes.txt", "deep/er/report.md", "cafe-menu.pdf", "late.txt"}));
    options.contentLimit = 32;
    EXPECT_EQ(found(dir / "tree", options), (std::set<std::string>{"notes.txt", "deep/er/report.md", "cafe-menu.pdf"}));
    EXPECT_EQ(found(dir / "tree", containing("*.md; tea")), (std::set<std::string>{"deep/er/report.md", "other.txt"}));
}

TEST(FileSearch, TagModeFindsItemsByTheirTagsIgnoringCase) {
    TempDir dir;
    const Path tagged = dir.write("home/Documents/plan.txt", "x");
    const Path folder = dir.mkdir("home/Projects");
    const Path other = dir.write("home/other.txt", "x");
    const std::string value = " Important ,red";
    if (::setxattr(tagged.c_str(), FileTags::attributeName, value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "this file system refuses user attributes";
    ASSERT_EQ(::setxattr(folder.c_str(), FileTags::attributeName, "Rot", 3, 0), 0);
    // Starts with "red" but must not be found by the tag "Red": tags are compared whole.
    ASSERT_EQ(::setxattr(other.c_str(), FileTags::attributeName, "reddish", 7, 0), 0);

    EXPECT_EQ(FileTags::parse(value), (std::vector<std::string>{"Important", "red"}));
    FileSearchOptions options("", false, false, 20000);
    options.mode = FileSearchMode::tag;
    // One shared tag is enough: plan.txt has "red" but not "Rot", the folder "Rot" but not "red".
    options.tags = {"Red", "Rot"};
    EXPECT_EQ(found(dir / "home", options), (std::set<std::string>{"Documents/plan.txt", "Projects"}));
    options.tags = {"IMPORTANT"};
    EXPECT_EQ(found(dir / "home", options), (std::set<std::string>{"Documents/plan.txt"}));
}
