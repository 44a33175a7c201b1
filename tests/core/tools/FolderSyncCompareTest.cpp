#include "SyncFixture.h"
#include "core/tools/FolderSyncItems.h"
#include "support/FaultyFileSystem.h"
#include "support/ScratchMount.h"

#include <climits>
#include <functional>
#include <map>
#include <set>

using namespace varomel;
using namespace varomel::FolderSync;
using varomel::test::baseTime;
using varomel::test::describe;
using varomel::test::SyncTrees;
using Lines = std::vector<std::string>;

namespace {

Options with(Direction d, Comparison c = Comparison::sizeAndDate, std::int64_t offset = 0) {
    Options o;
    o.direction = d;
    o.comparison = c;
    o.timeOffsetHours = offset;
    return o;
}

const std::string kFolderFile = "conflict: A folder on one side, a file on the other.";
const std::string kSameDate = "conflict: Same date, different size.";

}  // namespace

// The decision for one path present on both sides, for each direction.
TEST(Compare, DecisionForItemsOnBothSides) {
    struct Case {
        const char* what;
        std::function<void(const SyncTrees&)> setup;
        Comparison comparison;
        std::int64_t offset;
        std::string leftToRight, rightToLeft, bothWays;  // the one entry's line, or "" for none
    };
    const long half = 500'000'000;
    const Case cases[] = {
        {"same size, 1.5 s apart",
         [&](const SyncTrees& t) { t.file("L/f", "ab", baseTime, 0); t.file("R/f", "ab", baseTime + 1, half); },
         Comparison::sizeAndDate, 0, "", "", ""},
        {"same size, exactly 2.0 s apart",
         [&](const SyncTrees& t) { t.file("L/f", "ab", baseTime + 2); t.file("R/f", "ab", baseTime); },
         Comparison::date, 0, "", "", ""},
        {"same size, 3 s apart, left newer",
         [&](const SyncTrees& t) { t.file("L/f", "ab", baseTime + 3); t.file("R/f", "ab", baseTime); },
         Comparison::sizeAndDate, 0, "f update>right LR", "f update>left LR", "f update>right LR"},
        {"same size, 2.0 s and a nanosecond apart, right newer",
         [&](const SyncTrees& t) { t.file("L/f", "ab", baseTime); t.file("R/f", "ab", baseTime + 2, 1); },
         Comparison::date, 0, "f update>right LR", "f update>left LR", "f update>left LR"},
        {"sizes differ, times within 2 s",
         [&](const SyncTrees& t) { t.file("L/f", "abc", baseTime); t.file("R/f", "ab", baseTime + 1); },
         Comparison::size, 0, "f update>right LR", "f update>left LR", "f " + kSameDate + " LR"},
        {"sizes differ, right newer by an hour",
         [&](const SyncTrees& t) { t.file("L/f", "abc", baseTime); t.file("R/f", "ab", baseTime + 3600); },
         Comparison::size, 0, "f update>right LR", "f update>left LR", "f update>left LR"},
        {"sizes differ, right newer by an hour, offset -1",
         [&](const SyncTrees& t) { t.file("L/f", "abc", baseTime); t.file("R/f", "ab", baseTime + 3600); },
         Comparison::size, -1, "f update>right LR", "f update>left LR", "f " + kSameDate + " LR"},
        {"same size, right an hour behind, offset 1",
         [&](const SyncTrees& t) { t.file("L/f", "ab", baseTime + 3600); t.file("R/f", "ab", baseTime); },
         Comparison::sizeAndDate, 1, "", "", ""},
        {"sizes differ, comparison date",
         [&](const SyncTrees& t) { t.file("L/f", "abc", baseTime); t.file("R/f", "ab", baseTime); },
         Comparison::date, 0, "", "", ""},
        {"folder against file, contents not visited",
         [&](const SyncTrees& t) { t.file("L/f/inner"); t.file("R/f"); },
         Comparison::sizeAndDate, 0, "f " + kFolderFile + " LR", "f " + kFolderFile + " LR", "f " + kFolderFile + " LR"},
        {"link against file",
         [&](const SyncTrees& t) { std::filesystem::create_symlink("x", t.left() / "f"); t.file("R/f", "x"); },
         Comparison::size, 0, "f " + kFolderFile + " LR", "f " + kFolderFile + " LR", "f " + kFolderFile + " LR"},
        {"two links with different targets",
         [&](const SyncTrees& t) {
             std::filesystem::create_symlink("abc", t.left() / "f");
             std::filesystem::create_symlink("ab", t.right() / "f");
         },
         Comparison::size, 0, "f update>right LR", "f update>left LR", "f " + kSameDate + " LR"},
        {"identical folder pairs give nothing, not even the folders",
         [&](const SyncTrees& t) { t.file("L/d/e/f", "ab"); t.file("R/d/e/f", "ab"); },
         Comparison::sizeAndDate, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SyncTrees t;
        c.setup(t);
        const std::pair<Direction, std::string> expected[] = {
            {Direction::leftToRight, c.leftToRight}, {Direction::rightToLeft, c.rightToLeft}, {Direction::bothWays, c.bothWays}};
        for (const auto& [direction, line] : expected) {
            auto r = t.compare(with(direction, c.comparison, c.offset));
            EXPECT_EQ(describe(r), line.empty() ? Lines{} : Lines{line}) << c.what << " / " << toRaw(direction);
            EXPECT_TRUE(r.unreadable.empty() && !r.cancelled && !r.refusal);
        }
    }
}

TEST(Compare, OneSidedFoldersPlanFolderBeforeContentsToAddAndAfterToTrash) {
    SyncTrees t;
    t.file("L/F/b.txt");
    t.file("L/F/G/x");
    t.file("R/A/b.txt");
    t.file("R/A/C/d.txt");
    t.file("L/same", "1");
    t.file("R/same", "1");

    Options o = with(Direction::leftToRight);
    EXPECT_EQ(describe(t.compare(o)), (Lines{"F add>right L-", "F/b.txt add>right L-", "F/G add>right L-", "F/G/x add>right L-"}));

    o.trashOrphans = true;
    EXPECT_EQ(describe(t.compare(o)), (Lines{"A/b.txt trash@right -R", "A/C/d.txt trash@right -R", "A/C trash@right -R",
                                             "A trash@right -R", "F add>right L-", "F/b.txt add>right L-",
                                             "F/G add>right L-", "F/G/x add>right L-"}));

    // Both ways nothing is an orphan, whatever trashOrphans says.
    o.direction = Direction::bothWays;
    EXPECT_EQ(describe(t.compare(o)), (Lines{"A add>left -R", "A/b.txt add>left -R", "A/C add>left -R", "A/C/d.txt add>left -R",
                                             "F add>right L-", "F/b.txt add>right L-", "F/G add>right L-",
                                             "F/G/x add>right L-"}));

    o.direction = Direction::rightToLeft;
    EXPECT_EQ(describe(t.compare(o)), (Lines{"A add>left -R", "A/b.txt add>left -R", "A/C add>left -R", "A/C/d.txt add>left -R",
                                             "F/b.txt trash@left L-", "F/G/x trash@left L-", "F/G trash@left L-",
                                             "F trash@left L-"}));
}

TEST(Compare, EmptyFoldersSubfoldersAndLinksOnOneSide) {
    SyncTrees t;
    t.folder("L/empty");
    t.folder("L/nested/inner");
    t.file("L/dotonly/.hidden");
    t.file("L/excludedonly/a.tmp");
    t.folder("R/orphan");
    t.file("L/pkgless/file");
    std::filesystem::create_directory_symlink("nested", t.left() / "link");

    Options o = with(Direction::leftToRight);
    o.exclude = "*.tmp";
    o.trashOrphans = true;
    EXPECT_EQ(describe(t.compare(o)), (Lines{"link add>right L-", "orphan trash@right -R", "pkgless add>right L-",
                                             "pkgless/file add>right L-"}));

    o.skipEmptyFolders = false;
    EXPECT_EQ(describe(t.compare(o)),
              (Lines{"dotonly add>right L-", "empty add>right L-", "excludedonly add>right L-", "link add>right L-",
                     "nested add>right L-", "nested/inner add>right L-", "orphan trash@right -R",
                     "pkgless add>right L-", "pkgless/file add>right L-"}));

    // Without subfolders a one-sided folder is left out altogether; files beside it still count.
    t.file("L/top.txt");
    t.file("L/both/new.txt");
    t.folder("R/both");
    o.includeSubfolders = false;
    EXPECT_EQ(describe(t.compare(o)), (Lines{"link add>right L-", "top.txt add>right L-"}));
}

TEST(Compare, HiddenNamesExclusionsAndOrder) {
    SyncTrees t;
    for (auto n : {"file10", "file9", "File1", ".dot", "a.TMP", "keep.txt"}) t.file(std::string("L/") + n);
    t.file("L/deep/Build/x");
    t.file("L/deep/b.tmp");
    t.file("L/deep/y");
    t.file("L/.git/config");

    Options o = with(Direction::leftToRight);
    o.exclude = " *.tmp ;build";
    EXPECT_EQ(describe(t.compare(o)), (Lines{"deep add>right L-", "deep/y add>right L-", "File1 add>right L-",
                                             "file9 add>right L-", "file10 add>right L-", "keep.txt add>right L-"}));

    o.includeHidden = true;
    o.exclude.clear();
    auto r = describe(t.compare(o));
    EXPECT_EQ(r.front(), ".dot add>right L-");
    EXPECT_EQ(r.size(), 13u);
}

// Hidden items of the forms this program gives what it is making (or what a killed run of it left
// for the next writer to take up, or the user's own under such a name) are neither copied nor
// trashed, and each is said. Names that only look like them are the user's.
TEST(Compare, ItemsUnderOurHiddenFormsAreLeftAloneAndSaid) {
    SyncTrees t;
    t.file("R/a.txt", "old");
    t.file("L/a.txt", "new", baseTime + 10);
    t.file("R/.a.txt.vm-replacing-0123abcd", "old");
    t.file("R/.vm-partial-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    t.folder("L/.vm-extract-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    t.file("L/.vmp0123abcd");
    t.file("R/.a.txt.vm-replacing-xyz");
    t.file("L/notes.vm-partial-1");

    Options o = with(Direction::leftToRight);
    o.includeHidden = true;
    o.trashOrphans = true;
    const std::string ours = "conflict: Its name is of a form kept for the hidden items this program makes while it works, so it is not synced.";
    EXPECT_EQ(describe(t.compare(o)), (Lines{".a.txt.vm-replacing-0123abcd " + ours + " -R", ".a.txt.vm-replacing-xyz trash@right -R",
                                             ".vm-extract-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 " + ours + " L-",
                                             ".vm-partial-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 " + ours + " -R",
                                             ".vmp0123abcd " + ours + " L-", "a.txt update>right LR",
                                             "notes.vm-partial-1 add>right L-"}));
    // Hidden items left out by the user's choice are left out without a word.
    o.includeHidden = false;
    EXPECT_EQ(describe(t.compare(o)), (Lines{"a.txt update>right LR", "notes.vm-partial-1 add>right L-"}));
}

// Names compare by bytes: the composed and decomposed spellings of one text are two files.
TEST(Compare, ComposedAndDecomposedNamesAreTwoItems) {
    SyncTrees t;
    const std::string composed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
    t.file("L/" + composed);
    t.file("R/" + decomposed);
    Options o = with(Direction::leftToRight);
    o.trashOrphans = true;
    auto r = t.compare(o);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.addCount(), 1u);
    EXPECT_EQ(r.trashCount(), 1u);
}

TEST(Compare, RootsThatAreNotFoldersAreRefused) {
    SyncTrees t;
    t.file("R/precious");
    t.file("file");
    std::filesystem::create_symlink("nowhere", t.dir / "dangling");
    for (auto bad : {t.dir / "missing", t.dir / "file", t.dir / "dangling"}) {
        Options o = with(Direction::leftToRight);
        o.trashOrphans = true;
        auto r = compare(bad, t.right(), o, OperationContext{});
        ASSERT_TRUE(r.refusal) << bad;
        EXPECT_NE(r.refusal->find(bad.filename().native()), std::string::npos) << *r.refusal;
        EXPECT_TRUE(r.entries.empty() && r.unreadable.empty() && !r.cancelled);
        r = compare(t.left(), bad, with(Direction::rightToLeft), OperationContext{});
        EXPECT_TRUE(r.refusal && r.entries.empty());
    }
}

// A root inside the other would be copied into itself (one level deeper at every run), or put in
// the Trash as an orphan of the other side: refused in either order, links followed, and nothing
// planned. Folders side by side, or sharing only a prefix of their names, are compared.
TEST(Compare, RootsThatHoldEachOtherAreRefused) {
    SyncTrees t;
    t.file("L/sub/inner.txt");
    t.file("L/subway/x");
    std::filesystem::create_directory_symlink(t.left() / "sub", t.dir / "to-sub");
    const auto sub = t.left() / "sub";
    const std::string inside = "“" + sub.native() + "” is inside “" + t.left().native() + "”.";
    const std::string same = "Both sides are the same folder";
    struct Case {
        Path left, right;
        std::string refusal;  // its beginning; "" for none
    } cases[] = {
        {t.left(), sub, inside},
        {sub, t.left(), inside},
        {t.dir / "to-sub", t.left(), "“" + (t.dir / "to-sub").native() + "” is inside"},
        {t.left(), t.left(), same},
        {sub, t.left() / "subway", ""},
        {t.left(), t.right(), ""},
    };
    for (const auto& c : cases) {
        for (Direction d : {Direction::leftToRight, Direction::rightToLeft}) {
            Options o = with(d);
            o.trashOrphans = true;
            auto r = compare(c.left, c.right, o, OperationContext{});
            if (c.refusal.empty()) {
                EXPECT_FALSE(r.refusal) << c.left << " " << c.right << ": " << *r.refusal;
                continue;
            }
            ASSERT_TRUE(r.refusal) << c.left << " " << c.right;
            EXPECT_EQ(r.refusal->substr(0, c.refusal.size()), c.refusal) << *r.refusal;
            EXPECT_TRUE(r.entries.empty());
        }
    }
}

TEST(Compare, RootGivenAsLinkIsFollowed) {
    SyncTrees t;
    t.file("L/new.txt");
    std::filesystem::create_directory_symlink(t.left(), t.dir / "link");
    auto r = compare(t.dir / "link", t.right(), Options{}, OperationContext{});
    EXPECT_FALSE(r.refusal);
    EXPECT_EQ(describe(r), Lines{"new.txt add>right L-"});
}

// On a case-insensitive target (a FAT stick), names that differ only in letter case are one item:
// "Readme" there is the counterpart of "README", compared with it and never planned for the Trash.
// Where the spellings do not pair one to one, nothing there with a counterpart is an orphan.
TEST(Compare, CaseInsensitiveTargetPairsNamesThatDifferOnlyInCase) {
    struct Case {
        const char* what;
        std::function<void(SyncTrees&)> make;
        Lines caseInsensitive, caseSensitive;
    };
    const Case cases[] = {
        {"the same file",
         [](SyncTrees& t) {
             t.file("L/README", "same");
             t.file("R/Readme", "same");
         },
         {}, {"README add>right L-", "Readme trash@right -R"}},
        {"a newer file on the left",
         [](SyncTrees& t) {
             t.file("L/README", "new text", baseTime + 100);
             t.file("R/Readme", "old");
         },
         {"README update>right LR"}, {"README add>right L-", "Readme trash@right -R"}},
        {"folders, and an orphan inside",
         [](SyncTrees& t) {
             t.file("L/Docs/a.txt", "a");
             t.file("R/docs/a.txt", "a");
             t.file("R/docs/b.txt", "b");
         },
         {"Docs/b.txt trash@right -R"},
         {"Docs add>right L-", "Docs/a.txt add>right L-", "docs/a.txt trash@right -R", "docs/b.txt trash@right -R",
          "docs trash@right -R"}},
        {"two spellings on the left, one on the right",
         [](SyncTrees& t) {
             t.file("L/README", "1");
             t.file("L/Readme", "2");
             t.file("R/readme", "3");
         },
         {"README add>right L-", "Readme add>right L-"},
         {"README add>right L-", "Readme add>right L-", "readme trash@right -R"}},
    };
    for (const auto& c : cases) {
        for (bool insensitive : {true, false}) {
            SyncTrees t;
            c.make(t);
            Options o = with(Direction::leftToRight);
            o.trashOrphans = true;
            auto faulty = test::FaultyFileSystem::make();
            faulty->presentCaseInsensitive(insensitive);
            OperationContext context;
            context.fileSystem = faulty;
            auto r = compare(t.left(), t.right(), o, context);
            EXPECT_EQ(describe(r), insensitive ? c.caseInsensitive : c.caseSensitive)
                << c.what << (insensitive ? " (case-insensitive)" : " (case-sensitive)");
        }
    }
}

namespace {

// The real file system, where opening chosen folders for reading is refused (the superuser that
// runs the tests reads every folder whatever its permissions), and where a hook runs when a
// chosen folder is opened, to change things in the middle of a comparison. Folders are named as
// they are opened: a root by its path, any other folder by its name.
class ReadSeam : public FileSystem {
public:
    // The next `times` opens of `name` fail with EACCES; the walk then reaches the folder only to
    // look up names in it, as it does for a folder it may search but not read.
    void refuse(const std::string& name, int times = 1) { refused_[name] += times; }
    // Runs `hook` once, before the first call of the kind that names `name`.
    void before(Call kind, const std::string& name, std::function<void()> hook) {
        hooks_[{kind, name}] = std::move(hook);
    }

protected:
    int faultAt(Call kind, const char* name) override {
        if (name == nullptr) return 0;
        if (auto hook = hooks_.find({kind, name}); hook != hooks_.end()) {
            auto run = std::move(hook->second);
            hooks_.erase(hook);
            run();
        }
        if (auto it = refused_.find(name); kind == Call::open && it != refused_.end() && it->second > 0) {
            --it->second;
            return EACCES;
        }
        return 0;
    }

private:
    std::map<std::string, int> refused_;
    std::map<std::pair<Call, std::string>, std::function<void()>> hooks_;
};

OperationContext through(std::shared_ptr<ReadSeam> seam) {
    OperationContext c;
    c.fileSystem = std::move(seam);
    return c;
}

CompareResult compareThrough(std::shared_ptr<ReadSeam> seam, const SyncTrees& t, const Options& options) {
    return compare(t.left(), t.right(), options, through(std::move(seam)));
}

}  // namespace

TEST(Compare, UnreadableFoldersAreRecordedAndTheirItemsStillFoundByName) {
    SyncTrees t;
    t.file("L/sub/shared", "1");
    t.file("R/sub/shared", "1");
    t.file("R/sub/only-right", "1");
    t.file("L/onlyleft/a");
    t.file("R/x");
    auto seam = std::make_shared<ReadSeam>();
    seam->refuse("sub");  // the left one is opened first
    seam->refuse("onlyleft");
    seam->refuse(t.right().native());

    Options o = with(Direction::leftToRight);
    o.trashOrphans = true;
    o.skipEmptyFolders = false;
    auto r = compareThrough(seam, t, o);
    EXPECT_EQ(r.unreadable, (Lines{t.right().native(), "onlyleft", "sub"}));
    // "shared" is still looked up by name on the left, so it is not taken for an orphan.
    EXPECT_EQ(describe(r), (Lines{"onlyleft add>right L-", "sub/only-right trash@right -R"}));
}

// A folder that holds itself through a mount, on either side, is said and nothing is planned in
// it or for it: its contents are not added into the other side's folder above, nor trashed.
TEST(Compare, FoldersThatHoldThemselvesThroughAMountAreSaidAndLeftOut) {
    SyncTrees t;
    t.file("L/a.txt");
    t.folder("L/added");
    t.file("L/both/loop/f.txt");
    t.folder("R/both/loop");
    t.file("R/orphan.txt");
    const test::BindMount added(t.left(), t.left() / "added");
    const test::BindMount right(t.right(), t.right() / "both/loop");
    if (!added.bound || !right.bound) GTEST_SKIP() << "this process may not bind-mount";
    Options o = with(Direction::leftToRight);
    o.trashOrphans = true;
    o.skipEmptyFolders = false;
    const auto r = t.compare(o);
    EXPECT_EQ(r.loops, (Lines{"added", "both/loop"}));
    EXPECT_TRUE(r.unreadable.empty());
    EXPECT_EQ(describe(r), (Lines{"a.txt add>right L-", "orphan.txt trash@right -R"}));
}

// Folders whose contents cannot matter are never read: excluded or hidden ones, and one found
// only on the side being synced to while its orphans stay where they are.
TEST(Compare, FoldersWhoseContentsCannotMatterAreNotRead) {
    struct Case {
        Direction direction;
        bool trashOrphans;
        std::set<std::string> read;
    };
    const Case cases[] = {
        {Direction::leftToRight, false, {}},
        {Direction::leftToRight, true, {"extra"}},
        {Direction::rightToLeft, false, {"extra"}},
        {Direction::bothWays, false, {"extra"}},
    };
    for (const auto& c : cases) {
        SyncTrees t;
        t.file("L/.hidden/a");
        t.file("L/build/a");
        t.file("L/shared/a");
        t.file("R/shared/a");
        t.file("R/extra/a");
        auto seam = std::make_shared<ReadSeam>();
        std::set<std::string> read;
        for (std::string name : {".hidden", "build", "extra"})
            seam->before(FileSystem::Call::open, name, [&read, name] { read.insert(name); });
        Options o = with(c.direction);
        o.trashOrphans = c.trashOrphans;
        o.exclude = "build";
        compareThrough(seam, t, o);
        EXPECT_EQ(read, c.read) << toRaw(c.direction) << (c.trashOrphans ? ", orphans to the Trash" : "");
    }
}

TEST(Compare, CancellationReturnsNoEntries) {
    SyncTrees t;
    t.file("L/a/1");
    t.file("L/b/2");
    t.file("L/c/3");
    {
        OperationContext context;
        context.cancellation->cancel();
        auto r = compare(t.left(), t.right(), Options{}, context);
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(r.entries.empty());
    }
    auto seam = std::make_shared<ReadSeam>();
    OperationContext context = through(seam);
    seam->before(FileSystem::Call::open, "b", [&] { context.cancellation->cancel(); });
    auto r = compare(t.left(), t.right(), Options{}, context);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.entries.empty());
}

namespace {

// The folder at `relative` below `root` (O_PATH), reached one component at a time, since the
// paths below are longer than the system accepts; missing folders are made on the way.
int openDeep(const std::filesystem::path& root, const std::string& relative) {
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY);
    std::size_t from = 0;
    while (fd >= 0 && from < relative.size()) {
        std::size_t slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        const std::string part = relative.substr(from, slash - from);
        ::mkdirat(fd, part.c_str(), 0755);
        int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
        from = slash + 1;
    }
    return fd;
}

// A one-byte file at `relative` below `root`, dated baseTime.
void writeDeep(const std::filesystem::path& root, const std::string& relative) {
    const auto slash = relative.rfind('/');
    int folder = openDeep(root, relative.substr(0, slash));
    ASSERT_GE(folder, 0) << relative;
    const std::string name = relative.substr(slash + 1);
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "1", 1), 1);
    const struct timespec times[2] = {{baseTime, 0}, {baseTime, 0}};
    ::futimens(fd, times);
    ::close(fd);
    ::close(folder);
}

}  // namespace

// A folder the walk left for a subtree below it is found again afterwards, one folder at a time
// however deep it lies, even when the way back through ".." was moved away. When it cannot be
// found, whatever its level holds beyond what was read is unknown on that side, and nothing there
// is planned for the Trash. "sub" lies deeper than a path can name; the chain below "a" is deeper
// than the folders a walk keeps open, so "sub" is reached again, not kept.
TEST(Compare, FoldersMovedDuringTheWalk) {
    std::string prefix;
    for (int level = 0; level < 17; ++level) prefix += std::string(240, 'p') + std::to_string(10 + level) + "/";
    prefix += "sub";
    std::string chain = prefix + "/a";
    for (int level = 0; level < 70; ++level) chain += "/d";
    ASSERT_GT(prefix.size(), std::size_t(PATH_MAX));
    struct Case {
        const char* what;
        bool replaceSub;
        Lines entries, unreadable;
    };
    const Case cases[] = {
        {"a moved out of sub", false, {prefix + "/c.txt trash@right -R"}, {}},
        {"a moved out and sub replaced", true, {}, {prefix}},
    };
    for (const auto& c : cases) {
        SyncTrees t;
        for (const auto& side : {t.left(), t.right()}) {
            writeDeep(side, chain + "/x");
            writeDeep(side, prefix + "/b.txt");
        }
        writeDeep(t.right(), prefix + "/c.txt");
        // While the walk is at the bottom of "a" (looking at "x" there).
        auto seam = std::make_shared<ReadSeam>();
        seam->before(FileSystem::Call::status, "x", [&] {
            const auto slash = prefix.rfind('/');
            int above = openDeep(t.left(), prefix.substr(0, slash));
            int sub = ::openat(above, "sub", O_PATH | O_DIRECTORY);
            int root = ::open(t.left().c_str(), O_PATH | O_DIRECTORY);
            EXPECT_EQ(::renameat(sub, "a", root, "moved-a"), 0);
            if (c.replaceSub) {
                EXPECT_EQ(::renameat(above, "sub", root, "moved-sub"), 0);
                EXPECT_EQ(::mkdirat(above, "sub", 0755), 0);
            }
            for (int fd : {above, sub, root}) ::close(fd);
        });
        Options o = with(Direction::leftToRight);
        o.trashOrphans = true;
        auto r = compareThrough(seam, t, o);
        EXPECT_EQ(describe(r), c.entries) << c.what;
        EXPECT_EQ(r.unreadable, c.unreadable) << c.what;
    }
}

namespace {

// A chain of `depth` folders named "d" below `root`, built and removed through descriptors:
// its paths are far longer than the system accepts.
int descend(int dir, bool create) {
    if (create) ::mkdirat(dir, "d", 0755);
    int fd = ::openat(dir, "d", O_PATH | O_DIRECTORY);
    ::close(dir);
    return fd;
}

int makeChain(const std::filesystem::path& root, int depth) {
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) fd = descend(fd, true);
    return fd;  // the deepest folder
}

void removeChain(const std::filesystem::path& root, int depth) {
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) fd = descend(fd, false);
    for (int i = 0; i < depth; ++i) {
        int up = ::openat(fd, "..", O_PATH | O_DIRECTORY);
        ::close(fd);
        ::unlinkat(up, "d", AT_REMOVEDIR);
        fd = up;
    }
    ::close(fd);
}

}  // namespace

TEST(Compare, FiveThousandLevelsDeep) {
    constexpr int depth = 5000;
    SyncTrees t;
    int bottom = makeChain(t.left(), depth);
    int file = ::openat(bottom, "x", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::close(file);
    ::close(makeChain(t.right(), depth));
    t.folder("L/e");  // a one-sided chain beside it
    ::close(makeChain(t.left() / "e", depth));

    Options o = with(Direction::leftToRight);
    o.skipEmptyFolders = false;
    auto r = t.compare(o);
    ASSERT_EQ(r.entries.size(), std::size_t(depth + 2));
    std::string deepFile;
    for (int i = 0; i < depth; ++i) deepFile += "d/";
    EXPECT_EQ(describe(r.entries[0]), deepFile + "x add>right L-");
    EXPECT_EQ(r.entries[1].path, "e");
    EXPECT_EQ(r.entries.back().path, "e/" + deepFile.substr(0, deepFile.size() - 1));
    EXPECT_TRUE(r.unreadable.empty());

    ::unlinkat(bottom, "x", 0);
    ::close(bottom);
    removeChain(t.left(), depth);
    removeChain(t.right(), depth);
    removeChain(t.left() / "e", depth);
}
