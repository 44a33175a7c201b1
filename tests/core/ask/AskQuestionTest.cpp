/*
 * Builds a small two-pane folder tree on disk and checks what an AskQuestion makes of it, first as
 * gathered entries and then as exact lines of answer text. Each question is a kind plus parts, a
 * part being one side's folder, its root items, name patterns and a scope. The fixture assembles
 * these from plain names, and file systems that count or fail calls are passed into the answer to
 * test errors and cancelling. Expected texts depend on the order in which roots are given and on
 * the sizes and dates set by the fixture, so changing its files changes many expectations.
 */
#include "core/ask/AskQuestion.h"

#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>

using namespace varomel;
using namespace varomel::test;
using Kind = AskQuestion::Kind;
using Scope = AskIntent::Scope;
using Lines = std::vector<std::string>;

namespace {

// Counts how gathering examines items, and cancels a token at a chosen count.
class CountingFileSystem : public FileSystem {
public:
    // The token is held by reference and must outlive this object, so tests declare it first. The
    // count starts at 1, so a cancelAt of -1 never matches and the object only counts.
    CountingFileSystem(CancellationToken& token, int cancelAt) : token_(token), cancelAt_(cancelAt) {}
    int examined = 0;

protected:
    int fault(Call kind) override {
        // The kind is tested first, so calls other than status neither raise the count nor cancel.
        // Cancelling happens inside the call that reaches cancelAt, so that call is itself
        // included in examined.
        if (kind == Call::status && ++examined == cancelAt_) token_.cancel();
        return 0;
    }

private:
    CancellationToken& token_;
    int cancelAt_;
};

struct QuestionFixture {
    // Must stay the first member: L and R are initialized from it, in order of declaration.
    TempDir dir;
    Path L = dir.mkdir("L");
    Path R = dir.mkdir("R");

    QuestionFixture() {
        dir.write("L/Docs/a/b.txt", std::string(300, 'b'));
        dir.write("L/Docs/.hidden", "h");
        dir.write("L/report.pdf", std::string(1500, 'r'));
        // Differs from report.pdf only in case, so the tree needs a case-sensitive file system;
        // elsewhere the two names would be one file.
        dir.write("L/REPORT.PDF", std::string(1500, 'R'));
        dir.write("L/notes.txt", "12345");
        dir.write("L/.profile", "p");
        // The target is relative to the link's own folder, so to-docs leads to L/Docs. Results
        // treat the link as a file, not a folder.
        std::filesystem::create_directory_symlink("Docs", L / "to-docs");
        // Whole seconds, one hour apart for the two PDFs, so date order is certain. The clock
        // times expected in the ranked lists are these instants in UTC.
        setModified(L / "report.pdf", 1700000000, 0);
        setModified(L / "REPORT.PDF", 1700003600, 0);
        setModified(L / "notes.txt", 1600000000, 0);
        setModified(L / "Docs/a/b.txt", 1500000000, 0);
    }

    // Names are joined to the side's folder without checking that they exist, which lets a test
    // pass a root that has vanished. Their order is kept and shows in the results.
    AskQuestion::Part part(std::vector<std::string> roots, std::vector<std::string> patterns = {},
                           Scope scope = Scope::all, AskContext::Side side = AskContext::Side::left) const {
        const Path& folder = side == AskContext::Side::left ? L : R;
        AskQuestion::Part p{side, folder, {}, std::move(patterns), scope};
        for (const auto& r : roots) p.roots.push_back(folder / r);
        return p;
    }
    AskQuestion question(Kind kind, std::vector<AskQuestion::Part> parts, bool subfolders = false) const {
        AskQuestion q;
        q.kind = kind;
        q.parts = std::move(parts);
        q.includeSubfolders = subfolders;
        // Makes the temporary folder the home, which is why answers show its panes as ~/L and ~/R
        // whatever its real path.
        q.home = dir.path();
        return q;
    }
    Lines answer(const AskQuestion& q, std::int64_t allowance = AskQuestion::maxEntries) const {
        CancellationToken token;
        return q.answer(token, allowance);
    }
};

std::vector<std::string> relatives(const std::vector<AskQuestion::Entry>& entries) {
    std::vector<std::string> out;
    // The trailing slash makes the expected lists show type as well as name: Docs/ is a folder,
    // while to-docs without one was not followed.
    for (const auto& e : entries) out.push_back(e.relative + (e.isFolder ? "/" : ""));
    return out;
}

}  // namespace

TEST(AskQuestion, GatheringWalksRootsInPaneOrder) {
    QuestionFixture fx;
    CancellationToken token;
    auto q = fx.question(Kind::count, {});
    std::int64_t budget = 100, cloud = 0;
    auto part = fx.part({"Docs", "vanished", "report.pdf", "to-docs", ".profile"});
    // The walk goes into Docs because of the argument true, although the question itself was made
    // without subfolders.
    EXPECT_EQ(relatives(q.entries(part, true, budget, true, cloud, token)),
              (Lines{"Docs/", "Docs/a/", "Docs/a/b.txt", "report.pdf", "to-docs", ".profile"}))
        << "roots are never hidden; below them dot-names are skipped, links not entered";
    // The six listed entries cost one each. The skipped Docs/.hidden is not charged either, or the
    // budget would be below 94.
    EXPECT_EQ(budget, 100 - 6) << "a vanished root costs nothing";
    EXPECT_EQ(cloud, 0);

    // Gathering lowers the budget in place, so it is refilled before each independent check.
    budget = 100;
    EXPECT_EQ(relatives(q.entries(part, false, budget, false, cloud, token)),
              (Lines{"Docs/", "report.pdf", "to-docs", ".profile"}));

    q.hiddenShown = true;
    budget = 100;
    auto all = relatives(q.entries(fx.part({"Docs"}), true, budget, false, cloud, token));
    EXPECT_NE(std::find(all.begin(), all.end(), "Docs/.hidden"), all.end());

    q.hiddenShown = false;
    budget = 100;
    auto pdf = fx.part({"Docs", "report.pdf", "REPORT.PDF", "notes.txt"}, {"*.pdf"}, Scope::matching);
    // The pattern applies to files and ignores case, while folders are listed whatever their name.
    // Docs/a/b.txt and notes.txt are met and charged but left out: four entries listed, six paid
    // for.
    EXPECT_EQ(relatives(q.entries(pdf, true, budget, false, cloud, token)),
              (Lines{"Docs/", "Docs/a/", "report.pdf", "REPORT.PDF"}));
    EXPECT_EQ(budget, 100 - 6) << "names that fail the test still cost";

    // One allowance for both parts: once the first has used it up, the second meets nothing.
    budget = 3;
    EXPECT_EQ(relatives(q.entries(fx.part({"Docs", "notes.txt"}), true, budget, false, cloud, token)),
              (Lines{"Docs/", "Docs/a/", "Docs/a/b.txt"}));
    EXPECT_TRUE(q.entries(fx.part({"notes.txt"}), true, budget, false, cloud, token).empty());

    // The assignment yields budget itself, so this refills the variable and passes it on in one
    // step.
    auto entries = q.entries(fx.part({"notes.txt"}), false, budget = 10, false, cloud, token);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 5);
    EXPECT_EQ(entries[0].url, fx.L / "notes.txt");
    EXPECT_EQ(entries[0].date, std::chrono::system_clock::from_time_t(1600000000));
}

TEST(AskQuestion, CountAndTotalSize) {
    English english;
    QuestionFixture fx;
    auto everything = fx.part({"Docs", "report.pdf", "REPORT.PDF", "notes.txt", "to-docs"});
    // The link to-docs is the fourth file, and Docs is the one folder.
    EXPECT_EQ(fx.answer(fx.question(Kind::count, {everything})),
              (Lines{"Only the items directly in the folder, not in its subfolders.",
                     "Left pane (~/L): 4 files and 1 folder"}));
    auto pdfs = fx.part({"Docs", "report.pdf", "REPORT.PDF", "notes.txt"}, {"*.pdf"}, Scope::matching);
    auto right = fx.part({}, {}, Scope::all, AskContext::Side::right);
    // With a pattern the line gives files alone, without a folder count. A side with no roots
    // still gets its line, with zeros.
    EXPECT_EQ(fx.answer(fx.question(Kind::count, {pdfs, right}, true)),
              (Lines{"Including everything in the subfolders.", "*.pdf in the left pane (~/L): 2 files",
                     "Right pane (~/R): 0 files and 0 folders"}));
    auto selected = fx.part({"Docs"}, {}, Scope::selection);
    // A total goes into selected folders even though the question does not ask for subfolders. The
    // 300 bytes are Docs/a/b.txt; the hidden file beside folder a is left out.
    EXPECT_EQ(fx.answer(fx.question(Kind::totalSize, {selected})),
              (Lines{"Folders are counted with everything in them.", "Selected in the left pane (~/L): 300 bytes in 1 file"}));
    auto files = fx.part({"report.pdf", "notes.txt", "to-docs"}, {}, Scope::selection);
    // With no real folder among the roots the first line changes, and the link does not count as
    // one. The sizes 1500 and 5 come out rounded as 2 KB.
    EXPECT_EQ(fx.answer(fx.question(Kind::totalSize, {files})),
              (Lines{"Only the items directly in the folder.", "Selected in the left pane (~/L): 2 KB in 3 files"}));
    // An allowance of 3 is spent on Docs, report.pdf and REPORT.PDF, giving 2 files and 1 folder;
    // notes.txt and to-docs are never counted.
    EXPECT_EQ(fx.answer(fx.question(Kind::count, {everything}), 3),
              (Lines{"Only the items directly in the folder, not in its subfolders.",
                     "Left pane (~/L): 2 files and 1 folder", "Stopped after 3 items; the answer covers only those."}))
        << "the allowance used up by the last item still says so";
}

TEST(AskQuestion, UnreadableFoldersAndItemsLeaveOnlyThemselvesOut) {
    English english;
    QuestionFixture fx;
    CancellationToken token;
    auto q = fx.question(Kind::smallest, {fx.part({"Docs", "report.pdf", "notes.txt"})}, true);
    auto refusing = FaultyFileSystem::make();
    refusing->refuseOpening("a");
    // Docs/a/b.txt, at 300 bytes, would rank second between 5 and 1500 if folder a could be
    // opened.
    EXPECT_EQ(q.answer(token, AskQuestion::maxEntries, refusing),
              (Lines{"Including everything in the subfolders.", "Left pane (~/L):", "  1. notes.txt — 5 bytes",
                     "  2. report.pdf — 2 KB"}))
        << "a folder that cannot be read keeps only what is inside it out";
    auto failing = FaultyFileSystem::make();
    failing->failCall(FileSystem::Call::status, 1, EIO);  // the first root
    q.kind = Kind::count;
    // When the status of Docs fails, the folder is neither counted nor entered, so b.txt is
    // missing too and only the two root files remain.
    EXPECT_EQ(q.answer(token, AskQuestion::maxEntries, failing),
              (Lines{"Including everything in the subfolders.", "Left pane (~/L): 2 files and 0 folders"}));
}

TEST(AskQuestion, RankedLists) {
    English english;
    QuestionFixture fx;
    fx.dir.write("L/same-a", std::string(1500, 'x'));
    fx.dir.write("L/same-b", std::string(1500, 'y'));
    // Three files have 1500 bytes, and their order here is deliberately not alphabetical, so a
    // list sorted by name among equals would fail the test.
    auto part = fx.part({"Docs", "same-a", "report.pdf", "same-b", "notes.txt"});
    auto largest = fx.question(Kind::largest, {part});
    largest.limit = 3;
    EXPECT_EQ(fx.answer(largest), (Lines{"Only the items directly in the folder, not in its subfolders.",
                                         "Left pane (~/L):", "  1. same-a — 2 KB", "  2. report.pdf — 2 KB",
                                         "  3. same-b — 2 KB"}))
        << "equal sizes keep the order met";
    auto smallest = fx.question(Kind::smallest, {part}, true);
    // Folders are walked but not ranked, so Docs and Docs/a do not appear among the five.
    EXPECT_EQ(fx.answer(smallest), (Lines{"Including everything in the subfolders.", "Left pane (~/L):",
                                          "  1. notes.txt — 5 bytes", "  2. Docs/a/b.txt — 300 bytes",
                                          "  3. same-a — 2 KB", "  4. report.pdf — 2 KB", "  5. same-b — 2 KB"}));
    auto newest = fx.question(Kind::newest, {fx.part({"report.pdf", "notes.txt", "REPORT.PDF"})});
    EXPECT_EQ(fx.answer(newest), (Lines{"Only the items directly in the folder, not in its subfolders.",
                                        "Left pane (~/L):", "  1. REPORT.PDF — Nov 14, 2023, 11:13\u202FPM",
                                        "  2. report.pdf — Nov 14, 2023, 10:13\u202FPM",
                                        "  3. notes.txt — Sep 13, 2020, 12:26\u202FPM"}));
    auto oldest = fx.question(Kind::oldest, {fx.part({"Docs"}, {}, Scope::selection)});
    // Docs is the only item met and folders are not ranked, which leaves the list empty; the
    // answer then says so instead of ending at the heading.
    EXPECT_EQ(fx.answer(oldest), (Lines{"Only the items directly in the folder, not in its subfolders.",
                                        "Selected in the left pane (~/L):", "  No files"}));
    fx.dir.write("L/odd\x1B[31m\xFF", "x");
    auto odd = fx.question(Kind::largest, {fx.part({"odd\x1B[31m\xFF"})});
    // A control character is shown as its code point and a byte that is not valid UTF-8 as its hex
    // value, so neither reaches the answer raw. Index 2 is the first ranked line, after the scope
    // and pane lines.
    EXPECT_EQ(fx.answer(odd)[2], "  1. odd‹U+001B›[31m‹\\xFF› — 1 byte");
}

TEST(AskQuestion, CompareListsWhatDiffers) {
    English english;
    QuestionFixture fx;
    std::vector<std::string> leftRoots, rightRoots;
    // Adding 10 gives every name two digits, only-10 to only-21, so name order and number order
    // agree. Twelve names exceed the ten listed per group, which brings out the "and 2 more" line.
    for (int i = 0; i < 12; ++i) leftRoots.push_back(fx.dir.write("L/only-" + std::to_string(i + 10)).filename());
    fx.dir.write("R/only-right");
    for (auto side : {"L", "R"}) {
        fx.dir.write(std::string(side) + "/kind", "");
        fx.dir.write(std::string(side) + "/two", "same");
        fx.dir.write(std::string(side) + "/twoandahalf", "same");
        fx.dir.write(std::string(side) + "/size", side);
    }
    // The file must go before a folder can take its name. The name kind is then a file on the left
    // and a folder on the right, which counts as a difference.
    std::filesystem::remove(fx.R / "kind");
    fx.dir.mkdir("R/kind");
    fx.dir.write("R/size", "longer");
    // Both pairs have equal sizes, so the dates decide. A gap of 2 seconds still counts as the
    // same, while 2.5 seconds counts as different.
    setModified(fx.L / "two", 1000, 0);
    setModified(fx.R / "two", 1002, 0);
    setModified(fx.L / "twoandahalf", 1000, 0);
    setModified(fx.R / "twoandahalf", 1002, 500000000);
    // Here size comes last, but the answer lists it between kind and twoandahalf, so differing
    // names are sorted rather than kept in root order.
    for (auto name : {"kind", "two", "twoandahalf", "size"}) {
        leftRoots.push_back(name);
        rightRoots.push_back(name);
    }
    rightRoots.push_back("only-right");
    auto q = fx.question(Kind::compare,
                         {fx.part(leftRoots), fx.part(rightRoots, {}, Scope::all, AskContext::Side::right)});
    EXPECT_EQ(fx.answer(q), (Lines{"Only the items directly in the folder, not in its subfolders.",
                                   "Only in the left pane: 12 items", "  • only-10", "  • only-11", "  • only-12",
                                   "  • only-13", "  • only-14", "  • only-15", "  • only-16", "  • only-17",
                                   "  • only-18", "  • only-19", "  and 2 more", "Only in the right pane: 1 item",
                                   "  • only-right", "In both, but different: 3 items", "  • kind", "  • size",
                                   "  • twoandahalf", "The same in both: 1 item"}));
    // With one side left there is nothing to compare, and only the scope line remains.
    q.parts.pop_back();
    EXPECT_EQ(fx.answer(q), Lines{"Only the items directly in the folder, not in its subfolders."});
}

TEST(AskQuestion, CancelledAnswersSayNothingAndStopExamining) {
    QuestionFixture fx;
    auto q = fx.question(Kind::largest, {fx.part({"Docs", "report.pdf", "notes.txt"}), fx.part({"Docs"})}, true);
    {
        CancellationToken token;
        token.cancel();
        auto counting = std::make_shared<CountingFileSystem>(token, -1);
        EXPECT_TRUE(q.answer(token, AskQuestion::maxEntries, counting).empty());
        EXPECT_EQ(counting->examined, 0);
    }
    {
        CancellationToken token;
        auto counting = std::make_shared<CountingFileSystem>(token, 2);  // the root, then its first child
        // Docs has already been met by then, yet the answer is empty: a partial result is dropped,
        // not shown.
        EXPECT_TRUE(q.answer(token, AskQuestion::maxEntries, counting).empty());
        EXPECT_EQ(counting->examined, 2) << "no later item or root is examined";
    }
}

TEST(AskQuestion, SizesAddUpWithoutWrapping) {
    English english;
    // A sparse file's claim needs a file system that takes it.
    Path folder = "/dev/shm";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no /dev/shm";
    // The process id keeps test runs going on at the same time out of each other's folder.
    Path dir = folder / ("varomel-ask-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Cleanup {
        Path p;
        // Skips and failed assertions leave the test by returning, so removal in a destructor
        // covers those exits as well as the normal end.
        ~Cleanup() { std::filesystem::remove_all(p); }
    } cleanup{dir};
    for (auto name : {"huge-1", "huge-2"}) {
        int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, so the file stays sparse. The result is kept so
        // that the descriptor is closed before a possible skip. Two such files add up to 2^63 + 2
        // bytes, just past the largest signed 64-bit value, 2^63 - 1.
        int r = ::ftruncate(fd, (1LL << 62) + 1);
        ::close(fd);
        if (r != 0) GTEST_SKIP() << "the file system refuses a file of 2^62 bytes";
    }
    AskQuestion q;
    q.kind = Kind::totalSize;
    q.parts = {{AskContext::Side::left, dir, {dir / "huge-1", dir / "huge-2"}, {}, Scope::selection}};
    CancellationToken token;
    auto lines = q.answer(token);
    ASSERT_EQ(lines.size(), 2u);
    // A wrapped sum would be negative; the expected figure is about 2^63 bytes in decimal
    // petabytes. Only this fragment is matched, because the folder's name changes with the process
    // id.
    EXPECT_NE(lines[1].find("9,223.37 PB in 2 files"), std::string::npos) << lines[1];
}
