/*
 * Checks AskPlan from several sides: which files may open as documents, which plans run at once,
 * how a fingerprint notices changed targets, and the wording of steps, scopes, paths and problems.
 * Plans are filled in by hand where one method is under test, and made through AskPlan::make where
 * reading the items matters. The tests work on real temporary files, since type, mode, size, time
 * and inode all come from the disk. File types come from a small table installed for the length of
 * a test, and the tests that check wording create an English object first.
 */
#include "core/ask/AskPlan.h"
#include "core/localization/DisplayText.h"
#include "core/platform/FileTypes.h"

#include "AskFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>

using namespace varomel;
using namespace varomel::test;

namespace {

// A small type database: types by extension and by the first bytes, each with its ancestors, the
// way the application's provider reports them (a content type that a name type already is or
// inherits from is left out).
struct TableTypes {
    // The provider is global to the process, so this object has to live as long as the test needs
    // types; its destructor takes the provider away again.
    TableTypes() {
        FileTypes::setProvider([](const Path& item) {
            static const std::map<std::string, FileTypes::FoundType> byName{
                {"pdf", {"application/pdf", {}}},
                {"png", {"image/png", {}}},
                {"desktop", {"application/x-desktop", {"text/plain"}}},
                {"sh", {"application/x-shellscript", {"application/x-executable", "text/plain"}}},
            };
            std::vector<FileTypes::FoundType> types;
            // Only the part after the last dot counts, and its case matters. A name without a dot
            // gets no type by name, so its content alone decides.
            auto dot = item.filename().native().rfind('.');
            if (dot != std::string::npos) {
                auto found = byName.find(item.filename().native().substr(dot + 1));
                if (found != byName.end()) types.push_back(found->second);
            }
            // Eight bytes are enough for the signatures tested below, and a shorter file just
            // gives a shorter head.
            std::string head = contents(item).substr(0, 8);
            std::optional<FileTypes::FoundType> content;
            // The signatures are tried before the plain text rule, because a script's first bytes
            // hold no zero byte either and would otherwise pass as text. A head that is empty, or
            // that holds a zero byte and no known signature, gets no content type.
            if (head.rfind("%PDF", 0) == 0) content = {"application/pdf", {}};
            else if (head.rfind("\x7F" "ELF", 0) == 0) content = {"application/x-executable", {}};
            else if (head.rfind("\x89PNG", 0) == 0) content = {"image/png", {}};
            else if (head.rfind("#!", 0) == 0)
                content = {"application/x-shellscript", {"application/x-executable", "text/plain"}};
            else if (!head.empty() && head.find('\0') == std::string::npos)
                content = {"text/plain", {}};
            // True when a type by name already is the content type or inherits from it. A .desktop
            // file with text in it therefore reports one type, while a .pdf that starts with "#!"
            // reports both application/pdf and the shell script type.
            bool known = std::any_of(types.begin(), types.end(), [&](const FileTypes::FoundType& t) {
                return content && (t.name == content->name ||
                                   std::find(t.ancestors.begin(), t.ancestors.end(), content->name) !=
                                       t.ancestors.end());
            });
            if (content && !known) types.push_back(*content);
            return types;
        });
    }
    // Without this, a later test would still find types from the table.
    ~TableTypes() { FileTypes::setProvider(nullptr); }
};

// Sets the mode with chmod after writing, because a mode given at creation would be narrowed by
// the process's umask and the execute bits under test have to be exact.
Path writeMode(const TempDir& dir, const std::string& name, const std::string& bytes, mode_t mode) {
    Path p = dir.write(name, bytes);
    ::chmod(p.c_str(), mode);
    return p;
}

}  // namespace

TEST(AskPlan, OpensAsDocumentOnlyKnownDocumentsWithoutExecuteBits) {
    TableTypes types;
    TempDir dir;
    // The modes are octal permission bits. This file is acceptable in itself, which lets the link
    // to it show that a link is refused even when its target would pass.
    Path pdf = writeMode(dir, "report.pdf", "%PDF-1.7 body", 0644);
    std::filesystem::create_symlink(pdf, dir / "link.pdf");
    ::mkfifo((dir / "pipe.pdf").c_str(), 0644);
    // A file passes when its types are known documents and no execute bit is set: 0640 passes,
    // while 0641 fails on the bit for others alone. The script named run.pdf fails because its
    // content adds a second type that the name does not cover. Strings holding a zero byte are
    // given an explicit length, since a plain literal would end there. The pipe must be refused
    // before its content is wanted, because opening a pipe to read waits for a writer.
    const std::vector<std::pair<Path, bool>> cases{
        {pdf, true},
        {writeMode(dir, "notes.qqq", "plain words", 0644), true},
        {writeMode(dir, "launcher.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", 0644), false},
        {writeMode(dir, "run", "#!/bin/sh\necho hi\n", 0644), false},
        {writeMode(dir, "run.pdf", "#!/bin/sh\necho hi\n", 0644), false},
        {writeMode(dir, "elf/report.pdf", std::string("\x7F" "ELF\x02\x01\x01\0", 8), 0644), false},
        {writeMode(dir, "picture.png", "\x89PNG\r\n\x1A\n", 0755), false},
        {writeMode(dir, "picture2.png", "\x89PNG\r\n\x1A\n", 0640), true},
        {writeMode(dir, "other.png", "\x89PNG\r\n\x1A\n", 0641), false},
        {writeMode(dir, "blob.qqq", std::string("\0\1\2", 3), 0644), false},
        {dir.mkdir("folder.pdf"), false},
        {dir / "link.pdf", false},
        {dir / "pipe.pdf", false},
        {dir / "missing.pdf", false},
    };
    for (const auto& [item, document] : cases)
        EXPECT_EQ(AskPlan::opensAsDocument(item), document) << item.filename();
    // The same file that passed above must now fail, which ties the answer to the type database
    // and not to the name.
    FileTypes::setProvider(nullptr);
    EXPECT_FALSE(AskPlan::opensAsDocument(pdf)) << "with no type database nothing is known";
}

TEST(AskPlan, ReadOnlyAndRunAtOnce) {
    // Needed for the OpenFiles rows: whether such a plan runs at once depends on the item being a
    // known document.
    TableTypes types;
    AskFixture fx;
    Path pdf = fx.dir.write("L/doc.pdf", "%PDF-1.4");
    Path script = fx.dir.write("L/tool.sh", "#!/bin/sh\n");
    using P = AskPlan;
    struct Row {
        const char* what;
        std::vector<P::Step> steps;
        // Whether the plan only shows things. It is separate from atOnce: creating a folder is not
        // read-only and can still run at once.
        bool readOnly;
        bool atOnce;
    };
    // Creating runs at once only for a new item directly in the source folder, alone or followed
    // by selecting it; opening it afterwards, a deeper folder or the other pane makes the plan
    // wait. L/.. looks like a child of L by its text but leads out of it, so it waits too. A
    // single document opens at once, while two documents, a script or an empty list do not.
    const std::vector<Row> rows{
        {"nothing", {}, true, true},
        {"select", {P::Select{{pdf}}}, false, true},
        {"deselect", {P::Deselect{{pdf}}}, true, true},
        {"one document", {P::OpenFiles{{pdf}}}, true, true},
        {"two documents", {P::OpenFiles{{pdf, pdf}}}, false, false},
        {"a script", {P::OpenFiles{{script}}}, false, false},
        {"no item", {P::OpenFiles{{}}}, false, false},
        {"a folder and its selection", {P::CreateFolder{fx.L / "new"}, P::Select{{fx.L / "new"}}}, false, true},
        {"a new text file", {P::NewTextFile{fx.L / "n.txt"}}, false, true},
        {"a folder, then open", {P::CreateFolder{fx.L / "new"}, P::Open{fx.L / "new", false}}, false, false},
        {"a folder deeper down", {P::CreateFolder{fx.L / "Photos" / "new"}}, false, false},
        {"a folder in the other pane", {P::CreateFolder{fx.R / "new"}}, false, false},
        {"a folder named ..", {P::CreateFolder{fx.L / ".."}}, false, false},
        {"select and preview", {P::Select{{pdf}}, P::QuickLook{{pdf}}}, false, false},
        {"trash", {P::Trash{{pdf}}}, false, false},
        {"rename", {P::Rename{pdf, "x.pdf"}}, false, false},
        {"a question", {P::Answer{AskQuestion{}}}, true, true},
        {"show things", {P::Open{fx.R, true}, P::Sort{SortColumn::kind}, P::CopyPaths{{pdf}}, P::GoUp{}}, true, true},
    };
    for (const auto& row : rows) {
        AskPlan plan;
        plan.steps = row.steps;
        // The place of a new item is judged against this folder, so it is set for every row.
        plan.sourceFolder = fx.L;
        EXPECT_EQ(plan.isReadOnly(), row.readOnly) << row.what;
        EXPECT_EQ(plan.runsAtOnce(), row.atOnce) << row.what;
    }
    AskPlan unplaced;
    unplaced.steps = {P::NewTextFile{fx.L / "n.txt"}};
    EXPECT_FALSE(unplaced.runsAtOnce()) << "without its own folder, a plan that creates waits for Run";
}

TEST(AskPlan, FingerprintSeesEveryChangeOfATarget) {
    AskFixture fx;
    Path file = fx.dir.write("L/f.txt", "four");
    // The quarter second appears in the fingerprint as ".25", without its trailing zeros.
    setModified(file, 1700000000, 250000000);
    AskPlan plan;
    plan.items = {file};
    // Three lines follow from this: one for the item and one for each place that the steps would
    // fill. The renamed file itself is not in items, so it gets no line.
    plan.steps = {AskPlan::CreateFolder{fx.L / "new"}, AskPlan::Rename{fx.L / "notes.txt", "renamed.txt"}};
    plan.fingerprint = plan.currentFingerprint();
    ASSERT_EQ(plan.fingerprint.size(), 3u);
    struct stat st;
    // lstat describes the entry itself and would not follow a link; device and inode identify the
    // very file, not just its name.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(plan.fingerprint[0], file.native() + " file 4 1700000000.25 " + std::to_string(st.st_dev) + ":" +
                                       std::to_string(st.st_ino));
    EXPECT_EQ(plan.fingerprint[1], (fx.L / "new").native() + " missing");
    EXPECT_EQ(plan.fingerprint[2], (fx.L / "renamed.txt").native() + " missing") << "the new name, not the old";
    EXPECT_TRUE(plan.targetsAreUnchanged());

    // Applies a change, notes whether the plan saw it, undoes it and requires the old fingerprint
    // to hold again, so each case starts from the same state. Returns true when the change was
    // seen.
    auto changes = [&](const std::function<void()>& change, const std::function<void()>& undo) {
        change();
        bool unchanged = plan.targetsAreUnchanged();
        undo();
        EXPECT_TRUE(plan.targetsAreUnchanged());
        return !unchanged;
    };
    EXPECT_TRUE(changes([&] { fx.dir.mkdir("L/new"); }, [&] { std::filesystem::remove(fx.L / "new"); }))
        << "a new place that appeared";
    EXPECT_TRUE(changes([&] { setModified(file, 1700000001, 250000000); },
                        [&] { setModified(file, 1700000000, 250000000); }))
        << "touched";
    EXPECT_TRUE(changes([&] { setModified(file, 1700000000, 250000001); },
                        [&] { setModified(file, 1700000000, 250000000); }))
        << "a nanosecond later";
    // Moving the file aside and back keeps its inode, size and time, so the undo restores the same
    // fingerprint; deleting and rewriting it would not be sure to.
    Path aside = fx.dir.path() / "aside";
    EXPECT_TRUE(changes(
        [&] {
            std::filesystem::rename(file, aside);
            fx.dir.mkdir("L/f.txt");
        },
        [&] {
            std::filesystem::remove(file);
            std::filesystem::rename(aside, file);
        }))
        << "replaced by a folder";
    // Another file of the same size and time put in its place, as `cp -p` and `mv` would.
    Path twin = fx.dir.write("twin", "four");
    setModified(twin, 1700000000, 250000000);
    // Both files exist at once until this rename, so their inodes differ. Name, size and time are
    // equal, which leaves the inode as the only sign of the swap.
    std::filesystem::rename(twin, file);
    EXPECT_FALSE(plan.targetsAreUnchanged()) << "swapped for a twin";

    // A time on a whole second still prints one decimal, 5.0.
    setModified(file, 5, 0);
    EXPECT_NE(plan.currentFingerprint()[0].find(" file 4 5.0 "), std::string::npos);
}

TEST(AskPlan, ItemListsPickedFromOthersHoldTheirItemsInOrder) {
    const AskItemList pane{"/p/a", "/p/b", "/p/c", "/p/d"};
    const AskItemList some = pane.picked({3, 1, 2});
    // The positions count within some, which is d, b, c: position 2 is c and position 0 is d, so
    // the result is c, d. Counted in the pane they would have given c, a.
    const AskItemList fewer = some.picked({2, 0});
    EXPECT_EQ(some, (std::vector<Path>{"/p/d", "/p/b", "/p/c"}));
    EXPECT_EQ(fewer, (std::vector<Path>{"/p/c", "/p/d"})) << "positions in the list picked from, not in the pane";
    EXPECT_EQ(fewer, (AskItemList{"/p/c", "/p/d"})) << "equal by their items, whatever they were picked from";
    EXPECT_NE(fewer, (AskItemList{"/p/d", "/p/c"}));
    EXPECT_EQ(pane.picked({0, 1, 2, 3}), pane);
    EXPECT_TRUE(pane.picked({}).empty());
    EXPECT_EQ(std::vector<Path>(fewer), (std::vector<Path>{"/p/c", "/p/d"}));
}

// Plans made while the patterns are edited share what the first one read of each item: an item
// changed since keeps its earlier line, so Run, which reads everything again, sees the change.
TEST(AskPlan, PlansOfOneRequestShareTheirReadingsOfItems) {
    English english;
    AskFixture fx;
    const AskContext context = fx.context();
    // Passed by address to each make() call that is to share its readings, so it is declared
    // before the plans and outlives them.
    AskPlan::Readings readings;
    const auto copy = intentOf(AskIntent::Operation::copy, {"*.pdf"}, AskIntent::Destination::otherPane);
    const AskPlan first = AskPlan::make(copy, std::nullopt, std::nullopt, context, &readings);
    // The items follow the pane's listing, in which report.pdf comes before Scan 7.pdf.
    ASSERT_EQ(first.items, fx.in(fx.L, {"report.pdf", "Scan 7.pdf"}));
    EXPECT_TRUE(first.targetsAreUnchanged()) << "a shared fingerprint equals one read afresh";

    // Both files grow from 4 bytes to 18. The first plan has read report.pdf but not notes.txt, so
    // only the former has an earlier line to keep.
    fx.dir.write("L/report.pdf", "longer than before");
    fx.dir.write("L/notes.txt", "longer than before");
    // The edited text replaces the patterns of the intent, and "; " separates one pattern from the
    // next.
    const AskPlan edited = AskPlan::make(copy, std::nullopt, std::string("*.pdf; notes.txt"), context, &readings);
    ASSERT_EQ(edited.items, fx.in(fx.L, {"notes.txt", "report.pdf", "Scan 7.pdf"}));
    ASSERT_EQ(edited.fingerprint.size(), 4u) << "the three items and the destination";
    EXPECT_NE(edited.fingerprint[0].find(" file 18 "), std::string::npos) << "read for the first time: as it is now";
    EXPECT_EQ(edited.fingerprint[1], first.fingerprint[0]) << "read before: the earlier line";
    EXPECT_EQ(edited.fingerprint[3], first.fingerprint[2]);
    // The kept line still gives report.pdf 4 bytes while the disk says 18, so comparing with a
    // fresh reading fails.
    EXPECT_FALSE(edited.targetsAreUnchanged());
    ASSERT_EQ(edited.lines().size(), 1u);
    EXPECT_NE(edited.lines()[0].find("Copy 3 files"), std::string::npos) << edited.lines()[0];

    // The same request without shared readings looks at report.pdf anew, so its line differs from
    // the first plan's and agrees with the disk.
    const AskPlan unshared = AskPlan::make(copy, std::nullopt, std::string("*.pdf; notes.txt"), context);
    EXPECT_NE(unshared.fingerprint[1], first.fingerprint[0]);
    EXPECT_TRUE(unshared.targetsAreUnchanged());
}

TEST(AskPlan, PreviewLineOfEveryStep) {
    English english;
    AskFixture fx;
    auto f = [&](std::vector<std::string> names) { return fx.in(fx.L, names); };
    using P = AskPlan;
    AskQuestion count;
    struct Row {
        P::Step step;
        // The text expected when the plan's side is left, which makes the right pane the other
        // one.
        std::string left;
        std::string right = "";  // the same as left when empty
    };
    // A target that is the other pane's folder is written as a path from home with the pane named,
    // while the folders inside L appear by their last name in quotes. Control and direction
    // characters show as their code, such as ‹U+202E›. In a batch rename a missing replacement
    // reads as “”, and with an empty text to replace the line gives the name “[N]” instead.
    const std::vector<Row> rows{
        {P::CreateFolder{fx.L / "backup"}, "Create folder “backup” (new)"},
        {P::Transfer{P::Kind::copy, f({"report.pdf", "Scan 7.pdf", "notes.txt"}), fx.R},
         "Copy 3 files → ~/R in the right pane", "Copy 3 files → ~/R in the left pane"},
        {P::Transfer{P::Kind::move, f({"Photos"}), fx.L / "backup"}, "Move 1 folder → “backup”"},
        {P::Select{f({"Photos", "notes.txt"})}, "Select 2 items"},
        {P::Open{fx.L / "Photos", false}, "Open “Photos”"},
        {P::Open{fx.R, true}, "Open ~/R in the right pane", "Open ~/R in the left pane"},
        {P::Open{"/", false}, "Open “/”"},
        {P::Breakdown{fx.L / "Photos", false}, "Show the breakdown of “Photos”"},
        {P::Breakdown{fx.R, true}, "Show the breakdown of ~/R in the right pane",
         "Show the breakdown of ~/R in the left pane"},
        {P::Find{"*.pdf; *.txt", fx.L}, "Find *.pdf; *.txt in “L” and its subfolders"},
        {P::Find{"*\u202E.pdf", fx.L}, "Find *‹U+202E›.pdf in “L” and its subfolders"},
        {P::Sort{SortColumn::name}, "Sort by name"},
        {P::Sort{SortColumn::size}, "Sort by size"},
        {P::Sort{SortColumn::date}, "Sort by date modified"},
        {P::Sort{SortColumn::kind}, "Sort by kind"},
        {P::ShowHidden{true}, "Show hidden files"},
        {P::ShowHidden{false}, "Hide hidden files"},
        {P::SameFolder{fx.L}, "Show “L” in the right pane too", "Show “L” in the left pane too"},
        {P::FolderSizes{f({"Photos", "x.zip"})}, "Calculate the size of 2 folders"},
        {P::QuickLook{f({"notes.txt"})}, "Preview 1 file"},
        {P::Reveal{f({"notes.txt", "to-photos"})}, "Show 2 files in the pane"},
        {P::NewTextFile{fx.L / "New Text File 3.txt"}, "Create text file “New Text File 3.txt”"},
        {P::Duplicate{{}}, "Duplicate 0 files"},
        {P::NewFolderWithItems{fx.L / "N", f({"report.pdf"})}, "Create folder “N” and move 1 file into it"},
        {P::Compress{f({"a.zip", "B.ZIP"}), fx.R / "Archive 2.zip"},
         "Compress 2 files into “Archive 2.zip” in ~/R in the right pane",
         "Compress 2 files into “Archive 2.zip” in ~/R in the left pane"},
        {P::Compress{f({"a.zip", "Photos"}), fx.L / "x.zip"}, "Compress 2 items into “x.zip”"},
        {P::Extract{fx.L / "a.zip", fx.R}, "Extract “a.zip” into ~/R in the right pane",
         "Extract “a.zip” into ~/R in the left pane"},
        {P::Extract{fx.L / "a.zip", fx.L}, "Extract “a.zip” into “L”"},
        {P::Trash{f({"Photos", "to-photos"})}, "Move 2 items to the Trash"},
        {P::Rename{fx.L / "report.pdf", "sum\x01mary"}, "Rename “report.pdf” to “sum‹U+0001›mary”"},
        {P::Rename{fx.L / "a\x1B[2Jb", "c"}, "Rename “a‹U+001B›[2Jb” to “c”"},
        {P::BatchRename{f({"notes.txt"}), std::nullopt, "a", std::nullopt},
         "Open Batch Rename for 1 file, replacing “a” with “”"},
        {P::BatchRename{f({"notes.txt"}), std::nullopt, "", "b"}, "Open Batch Rename for 1 file with the name “[N]”"},
        {P::BatchRename{f({"notes.txt"}), "[N]-[C]", std::nullopt, std::nullopt},
         "Open Batch Rename for 1 file with the name “[N]-[C]”"},
        {P::Sync{fx.L, fx.R}, "Open Sync Folders for “L” and “R”"},
        {P::Answer{count}, "Count the items"},
        {P::OpenFiles{f({"notes.txt"})}, "Open 1 file in their apps"},
        {P::ViewFile{fx.L / "notes.txt"}, "View “notes.txt”"},
        {P::EditFile{fx.L / "notes.txt"}, "Edit “notes.txt”"},
        {P::CopyNames{f({"notes.txt"})}, "Copy the names of 1 file"},
        {P::CopyPaths{f({"notes.txt"})}, "Copy the paths of 1 file"},
        {P::Deselect{f({"notes.txt"})}, "Deselect 1 file"},
        {P::AddFavorite{fx.L / "Photos"}, "Add “Photos” to Favorites"},
        {P::ViewOption{AskIntent::ViewOption::comfortableRows, std::nullopt}, "Switch “Taller Rows”"},
        {P::ViewOption{AskIntent::ViewOption::kindColumn, true}, "Turn on “Show Kind Column”"},
        {P::ViewOption{AskIntent::ViewOption::functionKeyBar, false}, "Turn off “Function Key Bar”"},
        {P::ViewOption{AskIntent::ViewOption::directoriesFirst, true}, "Turn on “Folders First”"},
        {P::ViewOption{AskIntent::ViewOption::sidebar, true}, "Turn on “Show Sidebar”"},
        {P::ViewOption{AskIntent::ViewOption::breakdownFollowsCursor, true}, "Turn on “Breakdown Follows Cursor”"},
        {P::SwapPanes{}, "Swap the panes"},
        {P::NewTab{}, "Open a new tab"},
        {P::InvertSelection{}, "Invert the selection"},
        {P::GoBack{}, "Go back"},
        {P::GoForward{}, "Go forward"},
        {P::GoUp{}, "Go to the enclosing folder"},
        {P::CloseTab{}, "Close the tab"},
    };
    // One flag for each alternative of Step. A step type added without a row here stays false and
    // fails the count at the end.
    std::vector<bool> seen(std::variant_size_v<P::Step>);
    for (auto side : {AskContext::Side::left, AskContext::Side::right}) {
        AskPlan plan;
        plan.side = side;
        // R is the other folder for both sides, so the same rows serve twice and only the name of
        // the pane changes.
        plan.otherFolder = fx.R;
        plan.home = fx.dir.path();
        for (const auto& row : rows) {
            seen[row.step.index()] = true;
            // The right-hand text is used only for the right side and only where a row has one;
            // otherwise the wording must not depend on the side.
            std::string expected = side == AskContext::Side::right && !row.right.empty() ? row.right : row.left;
            EXPECT_EQ(plan.describe(row.step), expected) << fx.render(row.step);
        }
        plan.steps = {rows[0].step, rows[1].step};
        // lines() must give one line per step, in step order, with the same wording as describe().
        EXPECT_EQ(plan.lines(), (std::vector<std::string>{plan.describe(rows[0].step), plan.describe(rows[1].step)}));
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "every case has a line";
    EXPECT_TRUE(AskPlan{}.lines().empty());
}

TEST(AskPlan, CountTextsAndScopeLines) {
    English english;
    AskFixture fx;
    auto f = [&](std::vector<std::string> names) { return fx.in(fx.L, names); };
    // The noun depends on what is on disk: all files, all folders, or "items" for a mixture. The
    // folder x.zip counts as a folder in spite of its name, and an empty list reads as files.
    EXPECT_EQ(AskPlan::count(f({"a.zip", "B.ZIP", "notes.txt"})), "3 files");
    EXPECT_EQ(AskPlan::count(f({"Photos", "x.zip"})), "2 folders");
    EXPECT_EQ(AskPlan::count(f({"Photos", "notes.txt"})), "2 items");
    EXPECT_EQ(AskPlan::count({}), "0 files");
    EXPECT_EQ(AskPlan::count(f({"to-photos", "missing"})), "2 files") << "a link to a folder and a missing item";

    // Fills in a plan directly and returns its scope lines. Patterns and folders are the same in
    // every call, so only steps, items, scope and side explain a difference.
    auto plan = [&](std::vector<AskPlan::Step> steps, std::vector<Path> items, AskIntent::Scope scope,
                    AskContext::Side side = AskContext::Side::left) {
        AskPlan p;
        p.steps = std::move(steps);
        p.items = std::move(items);
        p.scope = scope;
        p.side = side;
        p.patterns = "*.pdf";
        p.otherFolder = fx.R;
        p.sourceFolder = fx.L;
        p.home = fx.dir.path();
        return p.scopeLines();
    };
    using V = std::vector<std::string>;
    using S = AskIntent::Scope;
    auto pdfs = f({"report.pdf", "Scan 7.pdf"});
    auto mixed = f({"Photos", "notes.txt"});
    EXPECT_EQ(plan({AskPlan::Trash{pdfs}}, pdfs, S::matching),
              V{"The 2 files matching *.pdf in the left pane (~/L), not in its subfolders"});
    // The second line appears because the items include a folder and the step acts on its
    // contents; the PDF case above has no folder and gets one line.
    EXPECT_EQ(plan({AskPlan::Trash{mixed}}, mixed, S::selection, AskContext::Side::right),
              (V{"The 2 items selected in the right pane (~/L)", "Folders are included with everything in them."}));
    EXPECT_EQ(plan({AskPlan::QuickLook{mixed}}, mixed, S::all), V{"All 2 items in the left pane (~/L)"})
        << "no note for a plan that only shows";
    // With scope none the line reads as it does for matching. Opening files counts as more than
    // showing, so the note on folders is there, unlike for QuickLook.
    EXPECT_EQ(plan({AskPlan::OpenFiles{mixed}}, mixed, S::none),
              (V{"The 2 items matching *.pdf in the left pane (~/L), not in its subfolders",
                 "Folders are included with everything in them."}));
    // Scope lines describe the items; with none there is nothing to say, even for the scope all.
    EXPECT_EQ(plan({AskPlan::CreateFolder{fx.L / "x"}}, {}, S::all), V{});
    AskPlan unplaced;
    unplaced.items = pdfs;
    EXPECT_EQ(unplaced.scopeLines(), V{}) << "no folder, no scope line";
}

TEST(AskPlan, DisplayPaths) {
    const Path home = "/home/me";
    // A path of up to 40 characters stays whole: Archive/2024-25 makes exactly 40, and 2024-256
    // makes 41 and is shortened to the first part, “…” and the last two. Characters are counted as
    // seen, so e with a combining accent is one. A long path of three parts stays, as there is
    // nothing between to leave out. Home is matched by whole components, so /home/me-backup is not
    // under /home/me.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/home/me", "~"},
        {"/home/me/", "~"},
        {"/home/me/Documents", "~/Documents"},
        {"/home/me-backup/Documents", "/home/me-backup/Documents"},
        {"/", "/"},
        {"/home/me/Documents/Client Projects/Quarterly Reports/2024", "~/…/Quarterly Reports/2024"},
        {"/Volumes/Backup Disk/Projects/Archive/2024", "/Volumes/…/Archive/2024"},
        {"/Volumes/Backup/Projects/Archive/2024-25", "/Volumes/Backup/Projects/Archive/2024-25"},
        {"/Volumes/Backup/Projects/Archive/2024-256", "/Volumes/…/Archive/2024-256"},
        {"/Volumes/Backup/Projects/Archive/2024-2e\u0301", "/Volumes/Backup/Projects/Archive/2024-2e\u0301"},
        {"/aaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbbbb/cc", "/aaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbbbb/cc"},
        {"/aaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbb/c/d", "/aaaaaaaaaaaaaaaaaaaa/…/c/d"},
        {"/aaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbb/c/d", "/aaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbb/c/d"},
        {"/home/me/a\x01" "b/c", "~/a‹U+0001›b/c"},
        {"/srv/data/\xFF/x/long enough to be shortened here", "/srv/…/x/long enough to be shortened here"},
        {"/srv/a\u202Eb/c", "/srv/a‹U+202E›b/c"},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(AskPlan::displayPath(path, home), shown) << path;
    // Without a home folder there is nothing to abbreviate and the full path is shown.
    EXPECT_EQ(AskPlan::displayPath("/home/me/x", std::nullopt), "/home/me/x");

    // In a right-to-left sentence the path is isolated: it reads from "~" on, not the sentence's way.
    DisplayText::setInterfaceIsRightToLeft(true);
    std::string isolated = AskPlan::displayPath("/home/me/Varomel Demo/Projects", home);
    // The setting is global, so it is put back at once, before the checks and before another test
    // can see it.
    DisplayText::setInterfaceIsRightToLeft(false);
    // U+2066 is the left-to-right isolate, which keeps the path's own direction inside the
    // sentence.
    EXPECT_EQ(isolated.rfind("\u2066", 0), 0u);
    // Removes the direction marks so that the visible text can be compared. Each of these marks
    // takes three bytes in UTF-8, hence the 3, and the search starts over after each removal until
    // none is left.
    for (const char* mark : {"\u2066", "\u2067", "\u2068", "\u2069", "\u200E"})
        for (auto at = isolated.find(mark); at != std::string::npos; at = isolated.find(mark)) isolated.erase(at, 3);
    EXPECT_EQ(isolated, "~/Varomel Demo/Projects");
}

TEST(AskPlan, ProblemMessages) {
    English english;
    using P = AskPlan;
    // A given reason goes on a line of its own before the fixed sentence, with control characters
    // shown by their code. A missing folder is said to be "in this folder" only when it is named
    // without a leading “~” or “/”. The one-item and one-file problems have two wordings: a count
    // of 0 means nothing could be found, while a higher count is told to the user.
    const std::vector<std::pair<P::Problem, std::string>> cases{
        {P::Unsupported{}, "Ask can’t do that."},
        {P::Unsupported{"No printers here.\x07"}, "No printers here.‹U+0007›\nAsk can’t do that."},
        {P::Unclear{AskUnclear::files}, "Ask couldn’t tell which files you mean."},
        {P::Unclear{AskUnclear::destination}, "Ask couldn’t tell which folder you mean."},
        {P::Unclear{AskUnclear::folderName}, "Ask couldn’t tell the folder’s name."},
        {P::Unclear{AskUnclear::newName}, "Ask couldn’t tell the new name."},
        {P::Unclear{AskUnclear::option}, "Ask couldn’t tell how to do that (for example, sort by what)."},
        {P::InvalidPattern{"a/b"}, "“a/b” can’t be used: a pattern matches names in this folder and can’t contain “/”."},
        {P::InvalidFolderName{"a\nb"}, "“a‹U+000A›b” can’t be a folder name."},
        {P::FolderMissing{"Archive"}, "There’s no folder “Archive” in this folder."},
        {P::FolderMissing{"~/Old"}, "There’s no folder “~/Old”."},
        {P::FolderMissing{"/srv/x"}, "There’s no folder “/srv/x”."},
        {P::NameTaken{"Backup.zip"}, "An item named “Backup.zip” already exists here."},
        {P::NoMatch{"*.xlsx", "/home/me"}, "No files match *.xlsx in /home/me."},
        {P::NeedsOneItem{0}, "Ask couldn’t tell which item to rename."},
        {P::NeedsOneItem{3}, "Rename works on one item; 3 match. Use Batch Rename for several."},
        {P::InvalidName{"a:b"}, "“a:b” can’t be used as a name."},
        {P::NoArchives{"*.txt"}, "None of the files matching *.txt is a ZIP archive."},
        {P::NothingSelected{AskContext::Side::left, "/home/me"},
         "Nothing is selected in the left pane (/home/me). Select the items first, or say which ones, for example "
         "“all PDF files”."},
        {P::NothingSelected{AskContext::Side::right, "/srv"},
         "Nothing is selected in the right pane (/srv). Select the items first, or say which ones, for example "
         "“all PDF files”."},
        {P::NeedsOneFile{0}, "Ask couldn’t tell which file you mean (folders can’t be viewed or edited)."},
        {P::NeedsOneFile{2}, "This works on one file; 2 match. Select one, or name it."},
        {P::DestinationIsSource{}, "Both panes show the same folder. Open the destination in the other pane first."},
    };
    // The problem is wrapped in its exception type only to reach message(); nothing is thrown
    // here.
    for (const auto& [problem, text] : cases) EXPECT_EQ(AskPlanProblem(problem).message(), text);
}
