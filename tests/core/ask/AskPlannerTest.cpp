/*
 * Checks how the ask planner turns an AskIntent plus an AskContext into either an ordered list of
 * steps or a problem. Most cases go through the fixture's outcome, which gives the result as text,
 * so one string comparison covers the kind of step, its items, their order and the target; paths
 * inside the two pane folders print as L/... and R/.... Where that text is too coarse, a test
 * calls AskPlan::make and reads the plan's fields. The table tests share one fixture folder among
 * their rows but build a new intent and context for each row. The last tests drop the tables for
 * generated input and for hand-built contexts.
 */
#include "core/ask/AskPlan.h"

#include "AskFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varomel;
using namespace varomel::test;
using Op = AskIntent::Operation;
using Dest = AskIntent::Destination;
using Scope = AskIntent::Scope;

namespace {

// One table case. The intent is held as a callable, so it is built when the row runs and not when
// the table is written. The names in selected go to the fixture's context as the selection, and
// expected is the full outcome text, where a refused plan reads "problem: ..." and a plan of
// several steps joins them with "; ".
struct Row {
    const char* what;
    std::function<AskIntent()> intent;
    std::vector<std::string> selected;
    std::string expected;
};

// Takes the intent by value and returns the changed copy, so a field can be set inside an
// expression and an intent passed in by name keeps its old values. PatternListsAndTheFrame relies
// on this when it derives a second intent from copy.
AskIntent with(AskIntent intent, const std::function<void(AskIntent&)>& change) {
    change(intent);
    return intent;
}

// Uses EXPECT_EQ, so a failing row is reported under its description and the rows after it still
// run. The context is made anew for each row, which keeps one row's selection out of the next, but
// files on disk are shared through fx.
void runTable(const AskFixture& fx, const std::vector<Row>& rows) {
    for (const auto& row : rows)
        EXPECT_EQ(fx.outcome(row.intent(), fx.context(row.selected)), row.expected) << row.what;
}

}  // namespace

// Covers operations that write new items. Two orders matter to the expected texts: a bad
// destination is reported before the items are looked at, while newFolderWithItems looks at its
// items first, so "../x" with an empty selection gives nothingSelected and not invalidName.
TEST(AskPlanner, TransfersAndNewItems) {
    AskFixture fx;
    // Builds the intent maker for a row. Passing {} as folder means no name was given at all,
    // which is different from an empty name, and the default "*.pdf" matches exactly report.pdf
    // and Scan 7.pdf on the left.
    auto named = [](Op op, Dest dest, std::optional<std::string> folder, Scope scope = Scope::matching,
                    std::vector<std::string> patterns = {"*.pdf"}) {
        // Captures by copy because the returned callable runs inside runTable, long after the
        // parameters of the outer lambda are gone.
        return [=] {
            // Capturing by reference is enough here: with calls the change before it returns,
            // while the copies held by the enclosing lambda are still alive.
            return with(intentOf(op, patterns, dest), [&](AskIntent& i) {
                i.folderName = folder;
                i.scope = scope;
            });
        };
    };
    // Names the planner makes up move on to a free number, while a name given in the intent is
    // refused if taken. R holds Archive.zip, Backup.zip, Scan 7.zip and report.zip, so report.pdf
    // becomes "report 2.zip", and Scan 7.pdf becomes "Scan 8.zip" because the stem's own number is
    // raised instead of a second one being added. The given name "Backup" becomes Backup.zip and
    // ends as nameTaken. Files lose their extension before .zip is added; the folder x.zip keeps
    // its whole name and gives x.zip.zip.
    runTable(fx, {
        {"copy to the other pane", named(Op::copy, Dest::otherPane, {}),
         {}, "transfer(copy [L/report.pdf,L/Scan 7.pdf] into R)"},
        {"copy with destination current", named(Op::copy, Dest::current, {}), {}, "problem: unclear(destination)"},
        {"move with no destination", named(Op::move, Dest::none, {}), {}, "problem: unclear(destination)"},
        {"copy to a path", named(Op::copy, Dest::path, "/"), {}, "problem: unclear(destination)"},
        {"move to a new folder", named(Op::move, Dest::newFolder, "Invoices", Scope::all),
         {}, "createFolder(L/Invoices); transfer(move [L/Photos,L/x.zip,L/a.zip,L/B.ZIP,L/notes.txt,L/report.pdf,"
             "L/Scan 7.pdf,L/to-photos,L/dangling,L/.profile,L/New Text File.txt,L/New Text File 2.txt] into L/Invoices)"},
        {"a new folder that exists is used and left out of the sources",
         named(Op::move, Dest::newFolder, "Photos", Scope::all, {}),
         {}, "transfer(move [L/x.zip,L/a.zip,L/B.ZIP,L/notes.txt,L/report.pdf,L/Scan 7.pdf,L/to-photos,L/dangling,"
             "L/.profile,L/New Text File.txt,L/New Text File 2.txt] into L/Photos)"},
        {"a file at the new folder's name", named(Op::move, Dest::newFolder, "notes.txt"), {},
         "problem: nameTaken(notes.txt)"},
        {"a link to a folder at the new folder's name", named(Op::copy, Dest::existingFolder, "to-photos"), {},
         "problem: nameTaken(to-photos)"},
        {"an existing folder that is not there", named(Op::copy, Dest::existingFolder, "Archive"), {},
         "problem: folderMissing(Archive)"},
        {"no folder name", named(Op::copy, Dest::newFolder, {}), {}, "problem: invalidFolderName()"},
        {"a colon in the folder name", named(Op::copy, Dest::newFolder, "a:b"), {}, "problem: invalidFolderName(a:b)"},
        {"destination problems come before the items", named(Op::copy, Dest::newFolder, "Invoices", Scope::selection),
         {}, "problem: nothingSelected(left L)"},
        {"copy of nothing that matches", named(Op::copy, Dest::otherPane, {}, Scope::matching, {"*.xlsx"}), {},
         "problem: noMatch(*.xlsx L)"},
        {"copy of no patterns", named(Op::copy, Dest::otherPane, {}, Scope::matching, {}), {},
         "problem: unclear(files)"},
        {"duplicate", named(Op::duplicate, Dest::none, {}), {}, "duplicate([L/report.pdf,L/Scan 7.pdf])"},
        {"create folder", named(Op::createFolder, Dest::otherPane, "Invoices"), {}, "createFolder(L/Invoices)"},
        {"create folder without a name", named(Op::createFolder, Dest::none, {}), {}, "problem: invalidFolderName()"},
        {"create folder over a folder", named(Op::createFolder, Dest::none, "Photos"), {}, "problem: nameTaken(Photos)"},
        {"create folder over a dangling link", named(Op::createFolder, Dest::none, "dangling"), {},
         "problem: nameTaken(dangling)"},
        {"new text file, default taken twice", named(Op::newTextFile, Dest::otherPane, {}), {},
         "newTextFile(L/New Text File 3.txt)"},
        {"new text file with a name",
         [] { return with(intentOf(Op::newTextFile), [](AskIntent& i) { i.newName = "notes"; }); }, {},
         "newTextFile(L/notes)"},
        {"new text file with a taken name",
         [] { return with(intentOf(Op::newTextFile), [](AskIntent& i) { i.newName = "notes.txt"; }); }, {},
         "problem: nameTaken(notes.txt)"},
        {"new text file with a colon",
         [] { return with(intentOf(Op::newTextFile), [](AskIntent& i) { i.newName = "a:b.txt"; }); }, {},
         "problem: invalidName(a:b.txt)"},
        {"new folder with items", named(Op::newFolderWithItems, Dest::none, {}), {},
         "newFolderWithItems([L/report.pdf,L/Scan 7.pdf] L/New Folder With Items)"},
        {"new folder with items: the items before the name",
         named(Op::newFolderWithItems, Dest::none, "../x", Scope::selection), {}, "problem: nothingSelected(left L)"},
        {"new folder with items: a bad name", named(Op::newFolderWithItems, Dest::none, "a/b"), {},
         "problem: invalidName(a/b)"},
        {"compress one folder", named(Op::compress, Dest::otherPane, {}, Scope::selection, {}), {"Photos"},
         "compress([L/Photos] into R/Photos.zip)"},
        {"compress one folder here", named(Op::compress, Dest::current, {}, Scope::selection, {}), {"Photos"},
         "compress([L/Photos] into L/Photos.zip)"},
        {"compress: a folder name is not read", named(Op::compress, Dest::path, "/tmp", Scope::selection, {}),
         {"x.zip"}, "compress([L/x.zip] into R/x.zip.zip)"},
        {"compress a dot-file", named(Op::compress, Dest::otherPane, {}, Scope::selection, {}), {".profile"},
         "compress([L/.profile] into R/.profile.zip)"},
        {"compress a file whose zip name is taken", named(Op::compress, Dest::otherPane, {}, Scope::selection, {}),
         {"report.pdf"}, "compress([L/report.pdf] into R/report 2.zip)"},
        {"compress a stem ending in a number", named(Op::compress, Dest::otherPane, {}, Scope::selection, {}),
         {"Scan 7.pdf"}, "compress([L/Scan 7.pdf] into R/Scan 8.zip)"},
        {"compress several", named(Op::compress, Dest::otherPane, {}), {}, "compress([L/report.pdf,L/Scan 7.pdf] "
                                                                           "into R/Archive 2.zip)"},
        {"compress with a name",
         [] { return with(intentOf(Op::compress, {"notes.txt"}), [](AskIntent& i) { i.newName = "Notes"; }); }, {},
         "compress([L/notes.txt] into R/Notes.zip)"},
        {"compress with a taken name",
         [] { return with(intentOf(Op::compress, {"notes.txt"}), [](AskIntent& i) { i.newName = "Backup"; }); }, {},
         "problem: nameTaken(Backup.zip)"},
        {"compress keeps an upper-case extension",
         [] { return with(intentOf(Op::compress, {"notes.txt"}), [](AskIntent& i) { i.newName = "Mine.ZIP"; }); }, {},
         "compress([L/notes.txt] into R/Mine.ZIP)"},
        {"extract archives, not the folder named like one", named(Op::extract, Dest::otherPane, {}, Scope::matching,
                                                                   {"*.zip"}),
         {}, "extract(L/a.zip into R); extract(L/B.ZIP into R)"},
        {"extract here", named(Op::extract, Dest::current, {}, Scope::matching, {"*.zip"}), {},
         "extract(L/a.zip into L); extract(L/B.ZIP into L)"},
        {"extract without archives", named(Op::extract, Dest::none, {}, Scope::matching, {"*.txt"}), {},
         "problem: noArchives(*.txt)"},
    });
}

// Covers operations that work on items already in the pane. The rename rows fix the order of
// checks: first exactly one item, then a name that is present, then a name that is valid. That is
// why "*.pdf" with "../evil" reports needsOneItem(2), and the bad name shows up only once a single
// file matches.
TEST(AskPlanner, ActionsOnChosenItems) {
    AskFixture fx;
    // The extra change defaults to doing nothing and runs after scope is set, so a row can set
    // further fields such as newName or destination without needing its own intent maker.
    auto plain = [](Op op, std::vector<std::string> patterns, Scope scope = Scope::matching,
                    std::function<void(AskIntent&)> change = [](AskIntent&) {}) {
        return [=] {
            return with(intentOf(op, patterns), [&](AskIntent& i) {
                i.scope = scope;
                change(i);
            });
        };
    };
    // Returns a change that sets newName. A row that leaves it out keeps the name unset and
    // expects unclear(newName), whereas named("") sets an empty name and expects invalidName().
    auto named = [](std::optional<std::string> name) { return [name](AskIntent& i) { i.newName = name; }; };
    // Patterns ignore case, so "*.ZIP" selects x.zip, a.zip and B.ZIP. Deselect starts from the
    // selected items and not from the listing: with report.pdf and notes.txt selected, "*.pdf"
    // leaves report.pdf, and no pattern at all gives both. View and edit pass over real folders
    // and then need exactly one file; a link to a folder counts as a file there. Folder sizes do
    // the reverse and keep only folders, x.zip among them.
    runTable(fx, {
        {"select", plain(Op::select, {"*.ZIP"}), {}, "select([L/x.zip,L/a.zip,L/B.ZIP])"},
        {"trash the selection", plain(Op::trash, {}, Scope::selection), {"notes.txt", "Photos"},
         "trash([L/notes.txt,L/Photos])"},
        {"trash the matching selection", plain(Op::trash, {"*.txt"}, Scope::selection), {"notes.txt", "Photos"},
         "trash([L/notes.txt])"},
        {"open files keeps folders", plain(Op::openFile, {"p*"}), {}, "openFiles([L/Photos])"},
        {"reveal", plain(Op::reveal, {"*.pdf"}), {}, "reveal([L/report.pdf,L/Scan 7.pdf])"},
        {"quick look", plain(Op::quickLook, {"notes.txt"}), {}, "quickLook([L/notes.txt])"},
        {"copy names", plain(Op::copyNames, {"*.txt"}), {}, "copyNames([L/notes.txt,L/New Text File.txt,"
                                                            "L/New Text File 2.txt])"},
        {"copy paths of all", plain(Op::copyPaths, {"*.none"}, Scope::all), {},
         "copyPaths([L/Photos,L/x.zip,L/a.zip,L/B.ZIP,L/notes.txt,L/report.pdf,L/Scan 7.pdf,L/to-photos,"
         "L/dangling,L/.profile,L/New Text File.txt,L/New Text File 2.txt])"},
        {"deselect by pattern", plain(Op::deselect, {"*.pdf"}, Scope::all), {"report.pdf", "notes.txt"},
         "deselect([L/report.pdf])"},
        {"deselect everything", plain(Op::deselect, {}, Scope::matching), {"report.pdf", "notes.txt"},
         "deselect([L/report.pdf,L/notes.txt])"},
        {"deselect with nothing selected", plain(Op::deselect, {"*.pdf"}), {}, "problem: nothingSelected(left L)"},
        {"deselect: no selected item matches", plain(Op::deselect, {"*.xlsx"}), {"report.pdf"},
         "problem: noMatch(*.xlsx L)"},
        {"rename", plain(Op::rename, {"report.pdf"}, Scope::matching, named("summary")), {},
         "rename(L/report.pdf to summary)"},
        {"rename keeps blanks", plain(Op::rename, {"report.pdf"}, Scope::matching, named(" summary ")), {},
         "rename(L/report.pdf to  summary )"},
        {"rename counts before the name", plain(Op::rename, {"*.pdf"}, Scope::matching, named("../evil")), {},
         "problem: needsOneItem(2)"},
        {"rename without a name", plain(Op::rename, {"report.pdf"}), {}, "problem: unclear(newName)"},
        {"rename out of the folder", plain(Op::rename, {"report.pdf"}, Scope::matching, named("../evil")), {},
         "problem: invalidName(../evil)"},
        {"rename into a subfolder", plain(Op::rename, {"report.pdf"}, Scope::matching, named("a/b")), {},
         "problem: invalidName(a/b)"},
        {"rename with a colon", plain(Op::rename, {"report.pdf"}, Scope::matching, named("a:b")), {},
         "problem: invalidName(a:b)"},
        {"rename to nothing", plain(Op::rename, {"report.pdf"}, Scope::matching, named("")), {},
         "problem: invalidName()"},
        {"rename to ..", plain(Op::rename, {"report.pdf"}, Scope::matching, named("..")), {},
         "problem: invalidName(..)"},
        {"batch rename without template or find", plain(Op::batchRename, {"*.pdf"}, Scope::matching,
                                                        [](AskIntent& i) { i.textToReplace = ""; }),
         {}, "problem: unclear(newName)"},
        {"batch rename with a template and an empty find",
         plain(Op::batchRename, {"*.pdf"}, Scope::matching, [](AskIntent& i) {
             // With a template present, the empty find text is accepted and printed as the empty
             // middle part of "[N] old||nil". In the row above, the same empty text without a
             // template does not count as something to replace, so that plan is refused.
             i.newName = "[N] old";
             i.textToReplace = "";
         }),
         {}, "batchRename([L/report.pdf,L/Scan 7.pdf] [N] old||nil)"},
        {"batch rename with find only", plain(Op::batchRename, {"*.pdf"}, Scope::matching,
                                              [](AskIntent& i) { i.textToReplace = "Scan"; }),
         {}, "batchRename([L/report.pdf,L/Scan 7.pdf] nil|Scan|nil)"},
        {"view the one file among folders", plain(Op::viewFile, {"Photos", "notes.txt"}), {},
         "viewFile(L/notes.txt)"},
        {"view a link to a folder counts as a file", plain(Op::editFile, {"to-*"}), {}, "editFile(L/to-photos)"},
        {"view two files", plain(Op::viewFile, {"*.pdf"}), {}, "problem: needsOneFile(2)"},
        {"view only folders", plain(Op::editFile, {"Photos"}), {}, "problem: needsOneFile(0)"},
        {"folder sizes of every listed folder", plain(Op::folderSizes, {}), {}, "folderSizes([L/Photos,L/x.zip])"},
        {"folder sizes of selected files", plain(Op::folderSizes, {}, Scope::selection), {"notes.txt", "report.pdf"},
         "problem: noMatch(* L)"},
        {"folder sizes matching", plain(Op::folderSizes, {"*.zip"}), {}, "folderSizes([L/x.zip])"},
        {"folder sizes of files only", plain(Op::folderSizes, {"*.pdf"}), {}, "problem: noMatch(*.pdf L)"},
        {"favorite: the other pane", plain(Op::addFavorite, {}, Scope::matching,
                                           [](AskIntent& i) { i.destination = Dest::otherPane; }),
         {}, "addFavorite(R)"},
        {"favorite: a new folder", plain(Op::addFavorite, {}, Scope::matching,
                                         [](AskIntent& i) { i.destination = Dest::newFolder; }),
         {}, "problem: unclear(destination)"},
        {"favorite: two selected folders", plain(Op::addFavorite, {}, Scope::selection), {"Photos", "x.zip"},
         "problem: needsOneItem(2)"},
        {"favorite: a folder and a file", plain(Op::addFavorite, {}, Scope::selection), {"Photos", "notes.txt"},
         "addFavorite(L/Photos)"},
    });
}

// Covers navigation, searching, view settings and requests the planner hands back. These rows
// mostly have no items to choose, so the expected text depends on how the destination and the
// option fields are resolved.
TEST(AskPlanner, FoldersPanesAndView) {
    AskFixture fx;
    // The folder name, patterns and extra change are optional here because many of these
    // operations read none of them; the change runs last and can set fields such as sortBy, turnOn
    // or reason.
    auto at = [](Op op, Dest dest, std::optional<std::string> folder = {}, std::vector<std::string> patterns = {},
                 std::function<void(AskIntent&)> change = [](AskIntent&) {}) {
        return [=] {
            return with(intentOf(op, patterns, dest), [&](AskIntent& i) {
                i.folderName = folder;
                change(i);
            });
        };
    };
    auto inOther = [](AskIntent& i) { i.inOtherPane = true; };
    // Makes Sub a real folder, so the "open a new folder" row can only be refused for its kind of
    // destination and not because the folder is absent.
    fx.dir.mkdir("L/Sub");
    // A typed path may start with "~", which stands for the fixture's folder: "~/R" opens R.
    // Problems quote the path as it was typed, as in folderMissing(Photos/../notes.txt). Find
    // wants a pattern before it looks at the place, so a missing folder without patterns still
    // gives unclear(files); blanks around a pattern are dropped. An unset turnOn gives "on" for
    // showHidden but stays nil for viewOption. A count carrying a clarify text becomes
    // unclear(option) instead of an answer.
    runTable(fx, {
        {"open the pane's own folder", at(Op::open, Dest::none), {}, "open(L same)"},
        {"open a folder inside in the other pane", at(Op::open, Dest::existingFolder, "Photos", {}, inOther), {},
         "open(L/Photos other)"},
        {"open a link to a folder", at(Op::open, Dest::existingFolder, "to-photos"), {}, "open(L/to-photos same)"},
        {"open a file as a folder", at(Op::open, Dest::existingFolder, "notes.txt"), {},
         "problem: folderMissing(notes.txt)"},
        {"open a typed path", at(Op::breakdown, Dest::path, "~/R"), {}, "breakdown(R same)"},
        {"open a typed path to a file", at(Op::open, Dest::path, "Photos/../notes.txt"), {},
         "problem: folderMissing(Photos/../notes.txt)"},
        {"open an empty path", at(Op::open, Dest::path), {}, "problem: folderMissing()"},
        {"open a new folder", at(Op::open, Dest::newFolder, "Sub"), {}, "problem: unclear(destination)"},
        {"open home", at(Op::open, Dest::standardFolder, "HOME"), {}, "open(" + fx.dir.path().native() + " same)"},
        {"open the Library", at(Op::open, Dest::standardFolder, "Library"), {}, "problem: unclear(folderName)"},
        {"open a standard folder without a name", at(Op::open, Dest::standardFolder), {},
         "problem: unclear(folderName)"},
        {"find in the other pane", at(Op::find, Dest::otherPane, {}, {"*.pdf", " *.xlsx "}), {},
         "find(*.pdf; *.xlsx in R)"},
        {"find: no patterns before a bad place", at(Op::find, Dest::existingFolder, "missing"), {},
         "problem: unclear(files)"},
        {"find in a missing folder", at(Op::find, Dest::existingFolder, "missing", {"*"}), {},
         "problem: folderMissing(missing)"},
        {"same folder", at(Op::sameFolder, Dest::none), {}, "sameFolder(L)"},
        {"sync", at(Op::sync, Dest::none), {}, "sync(L R)"},
        {"go up", at(Op::goUp, Dest::none), {}, "goUp()"},
        {"go back", at(Op::goBack, Dest::none), {}, "goBack()"},
        {"go forward", at(Op::goForward, Dest::none), {}, "goForward()"},
        {"new tab", at(Op::newTab, Dest::none), {}, "newTab()"},
        {"close tab", at(Op::closeTab, Dest::none), {}, "closeTab()"},
        {"swap", at(Op::swapPanes, Dest::none), {}, "swapPanes()"},
        {"invert", at(Op::invertSelection, Dest::none), {}, "invertSelection()"},
        {"sort by size", at(Op::sort, Dest::none, {}, {}, [](AskIntent& i) { i.sortBy = SortColumn::size; }), {},
         "sort(size)"},
        {"sort by nothing", at(Op::sort, Dest::none), {}, "problem: unclear(option)"},
        {"show hidden toggles", at(Op::showHidden, Dest::none), {}, "showHidden(on)"},
        {"hide hidden", at(Op::showHidden, Dest::none, {}, {}, [](AskIntent& i) { i.turnOn = false; }), {},
         "showHidden(off)"},
        {"view option without on or off",
         at(Op::viewOption, Dest::none, {}, {}, [](AskIntent& i) { i.option = AskIntent::ViewOption::kindColumn; }),
         {}, "viewOption(nil)"},
        {"view option missing", at(Op::viewOption, Dest::none), {}, "problem: unclear(option)"},
        {"unsupported with a reason",
         at(Op::unsupported, Dest::none, {}, {}, [](AskIntent& i) { i.reason = "No printers."; }), {},
         "problem: unsupported(No printers.)"},
        {"unsupported without one", at(Op::unsupported, Dest::none), {}, "problem: unsupported(nil)"},
        {"a question that asks back",
         at(Op::count, Dest::none, {}, {}, [](AskIntent& i) { i.clarify = "Which pane?"; }), {},
         "problem: unclear(option)"},
    });

    // The root has no enclosing folder; the same folder in both panes (also through a link)
    // leaves nothing to show or sync.
    AskContext root = fx.context();
    root.left = "/";
    EXPECT_EQ(fx.outcome(intentOf(Op::goUp), root), "problem: folderMissing(/..)");
    AskContext same = fx.context();
    // This path is spelled differently from L but leads to the same folder, so comparing the two
    // pane paths as text would not find the match.
    same.right = fx.L / "Photos" / "..";
    // The intent has no patterns, yet copy reports destinationIsSource and not unclear(files),
    // which shows that the two folders are compared before the items are chosen.
    for (auto op : {Op::sameFolder, Op::sync, Op::copy})
        EXPECT_EQ(fx.outcome(intentOf(op, {}, Dest::otherPane), same), "problem: destinationIsSource()");
    // The link lies beside the pane folders and not inside one, so it adds no item to the left
    // listing. Its own name differs from L, so only following the link shows that both panes hold
    // one folder.
    std::filesystem::create_directory_symlink(fx.L, fx.dir / "link-to-L");
    same.right = fx.dir / "link-to-L";
    // Nothing is selected in this context, so the intent has two faults at once: the same folder
    // on both sides and an empty selection. The first of them must be the one reported.
    auto move = with(intentOf(Op::move, {}, Dest::otherPane), [](AskIntent& i) { i.scope = Scope::selection; });
    EXPECT_EQ(fx.outcome(move, same), "problem: destinationIsSource()") << "before the empty selection";
    // On the right the folders change places.
    AskContext right = fx.context();
    // The active pane is the source and comes first, so with the right side active the sync step
    // names R before L.
    right.activeSide = AskContext::Side::right;
    EXPECT_EQ(fx.outcome(intentOf(Op::sync), right), "sync(R L)");
}

// Checks how a standard folder's English name becomes a path: an entry in user-dirs.dirs decides
// where there is one, and otherwise a folder of the default name under home is used. Letter case
// in the name does not matter.
TEST(AskPlanner, StandardFoldersFollowTheUserDirectories) {
    AskFixture fx;
    Path config = fx.dir.mkdir("config");
    // The entries cover a comment line, $HOME, a name outside ASCII, escaped quotes and an
    // absolute path. After C++ unescaping, the music line holds "$HOME/Sound \"Files\"", so the
    // reader has to undo the backslashes to reach the folder created below.
    fx.dir.write("config/user-dirs.dirs",
                 "# written by xdg-user-dirs-update\n"
                 "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                 "XDG_MUSIC_DIR=\"$HOME/Sound \\\"Files\\\"\"\n"
                 "XDG_PICTURES_DIR=\"/srv/nowhere/pictures\"\n");
    fx.dir.mkdir("Téléchargements");
    fx.dir.mkdir("Sound \"Files\"");
    // Videos and Documents have no entry in the file above, so these two folders exercise the
    // default names under home.
    fx.dir.mkdir("Videos");
    fx.dir.mkdir("Documents");
    // Points the lookup of user-dirs.dirs at the folder written above. It has to be in place
    // before the first call to open, or the machine's own settings would decide the results.
    EnvironmentGuard guard("XDG_CONFIG_HOME", config);
    auto open = [&](std::string name) {
        auto intent = intentOf(Op::open, {}, Dest::standardFolder);
        intent.folderName = name;
        return fx.outcome(intent, fx.context());
    };
    EXPECT_EQ(open("DownLoads"), "open(Téléchargements same)");
    EXPECT_EQ(open("music"), "open(Sound \"Files\" same)");
    EXPECT_EQ(open("Movies"), "open(Videos same)") << "the videos folder, by its English name";
    EXPECT_EQ(open("documents"), "open(Documents same)");
    // The configured path is the one reported, outside home and in full, so a missing folder does
    // not lead to a silent change to another place.
    EXPECT_EQ(open("Pictures"), "problem: folderMissing(/srv/nowhere/pictures)");
    // Desktop has neither an entry nor a folder, so the default place under home is reported as
    // missing.
    EXPECT_EQ(open("Desktop"), "problem: folderMissing(Desktop)");
    // This is a fixed system path outside the fixture's folder, which is why it is printed in
    // full.
    EXPECT_EQ(open("Applications"), "open(/usr/share/applications same)");
    // Trash is not among the names the planner accepts, so the name itself is unclear; that
    // differs from Desktop, which is known but absent.
    EXPECT_EQ(open("Trash"), "problem: unclear(folderName)");
}

TEST(AskPlanner, PatternListsAndTheFrame) {
    AskFixture fx;
    auto copy = with(intentOf(Op::copy, {"*.pdf"}, Dest::otherPane), [](AskIntent&) {});
    auto ctx = fx.context();
    // An edited text replaces the server's patterns, even when it holds none.
    EXPECT_EQ(fx.outcome(copy, ctx, " ; ;\t"), "problem: unclear(files)");
    // The text is split at ";" and the blanks are trimmed. Items follow the order of the listing
    // and not of the patterns: notes.txt is the first pattern but comes last in the transfer,
    // after the three archives.
    EXPECT_EQ(fx.outcome(copy, ctx, "notes.txt ;  *.ZIP"),
              "transfer(copy [L/x.zip,L/a.zip,L/B.ZIP,L/notes.txt] into R)");
    // Calls make directly because the cleaned pattern text is a field of the plan that the outcome
    // string does not show. U+3000 is the ideographic space, so trimming has to cover more than
    // ASCII blanks.
    AskPlan plan = AskPlan::make(copy, std::nullopt, std::string("notes.txt ;\u3000*.ZIP"), ctx);
    EXPECT_EQ(plan.patterns, "notes.txt; *.ZIP");
    // The unclear part first, then a pattern with a slash, then everything else.
    EXPECT_EQ(fx.outcome(copy, ctx, "a/b; c/d", AskUnclear::newName), "problem: unclear(newName)");
    // Copying to the current folder would be unclear(destination) by itself, so getting
    // invalidPattern shows that patterns are checked earlier. The first pattern with a slash is
    // the one named; "ok" before it is passed over.
    EXPECT_EQ(fx.outcome(intentOf(Op::copy, {"ok", "a/b", "c/d"}, Dest::current), ctx),
              "problem: invalidPattern(a/b)");
    // Source both plans an action in the active pane; a named side is planned there.
    auto both = with(copy, [](AskIntent& i) { i.source = AskIntent::Source::both; });
    EXPECT_EQ(fx.outcome(both, ctx), "transfer(copy [L/report.pdf,L/Scan 7.pdf] into R)");
    // The left pane is active in this context, so the items under R can only come from the source
    // named in the intent.
    auto fromRight = with(intentOf(Op::select, {"*.zip"}), [](AskIntent& i) { i.source = AskIntent::Source::right; });
    EXPECT_EQ(fx.outcome(fromRight, ctx), "select([R/Archive.zip,R/Backup.zip,R/Scan 7.zip,R/report.zip])");

    // The frame sets what resolve does not, then the fingerprint over the items and new places.
    auto newFolder = with(intentOf(Op::move, {"*.txt"}, Dest::newFolder), [](AskIntent& i) { i.folderName = "N"; });
    plan = AskPlan::make(newFolder, std::nullopt, std::nullopt, ctx);
    EXPECT_EQ(plan.side, AskContext::Side::left);
    EXPECT_EQ(plan.sourceFolder, fx.L);
    EXPECT_EQ(plan.otherFolder, fx.R);
    EXPECT_EQ(plan.scope, Scope::matching);
    EXPECT_EQ(plan.home, fx.dir.path());
    // ASSERT stops the test here if the size is wrong, since the next lines index entries 3 and 4.
    // The five entries are the three left items matching "*.txt", followed by L/N twice: it is
    // both the folder to create and the place to move into.
    ASSERT_EQ(plan.fingerprint.size(), 5u);
    EXPECT_EQ(plan.fingerprint[3], (fx.L / "N").native() + " missing");
    EXPECT_EQ(plan.fingerprint[4], (fx.L / "N").native() + " missing");
    // Nothing on disk has changed since make ran, so L/N is still missing and the recorded state
    // still holds.
    EXPECT_TRUE(plan.targetsAreUnchanged());
}

// Questions end in a single Answer step holding one part per pane asked. They differ from actions
// in two ways seen here: source both really covers both panes, and a plan of this kind has no
// items of its own.
TEST(AskPlanner, QuestionsAskEachPane) {
    AskFixture fx;
    // One item is selected on the left and none on the right; the totalSize cases at the end
    // depend on that difference.
    auto ctx = fx.context({"notes.txt"});
    // Runs the checks common to these questions and returns the question for closer ones. It uses
    // EXPECT because ASSERT returns without a value and so cannot be used in a lambda that returns
    // one.
    auto answerOf = [&](const AskIntent& intent, const std::optional<std::string>& edited = std::nullopt) {
        AskPlan plan = AskPlan::make(intent, std::nullopt, edited, ctx);
        EXPECT_EQ(plan.steps.size(), 1u);
        EXPECT_TRUE(plan.items.empty());
        EXPECT_TRUE(plan.fingerprint.empty());
        EXPECT_TRUE(plan.targetsAreUnchanged());
        // std::get throws if the step is of another kind, which fails the test instead of
        // comparing the wrong data.
        return std::get<AskPlan::Answer>(plan.steps.front()).question;
    };
    auto rootsOf = [&](const AskQuestion::Part& part) { return fx.rel(part.roots); };

    auto count = with(intentOf(Op::count, {"*.ZIP"}), [](AskIntent& i) { i.source = AskIntent::Source::both; });
    auto q = answerOf(count);
    ASSERT_EQ(q.parts.size(), 2u);
    EXPECT_EQ(q.parts[0].side, AskContext::Side::left);
    EXPECT_EQ(rootsOf(q.parts[0]), "[L/x.zip,L/a.zip,L/B.ZIP]") << "matched here without subfolders";
    EXPECT_EQ(q.parts[0].patterns, std::vector<std::string>{"*.ZIP"});
    EXPECT_EQ(q.parts[0].scope, Scope::matching);
    EXPECT_EQ(q.parts[1].folder, fx.R);
    // The intent sets no limit, so this is the planner's default.
    EXPECT_EQ(q.limit, 5);
    EXPECT_EQ(q.home, fx.dir.path());

    // The same intent is changed further, so it keeps the pattern and source both from above. With
    // subfolders, a folder whose own name does not match may still hold matches, so the whole
    // listing becomes the roots.
    count.includeSubfolders = true;
    // Above the upper bound: the question must come back with 50 and not 100.
    count.limit = 100;
    q = answerOf(count);
    EXPECT_EQ(q.parts[0].roots, ctx.leftItems) << "with subfolders, names are matched while walking";
    EXPECT_EQ(q.limit, 50);
    EXPECT_TRUE(q.includeSubfolders);

    // A lone "*" is the same as asking for everything, so the planner turns it into scope all with
    // no patterns left to match.
    auto star = intentOf(Op::largest, {"*"});
    q = answerOf(star);
    ASSERT_EQ(q.parts.size(), 1u);
    EXPECT_EQ(q.parts[0].roots, ctx.leftItems);
    EXPECT_TRUE(q.parts[0].patterns.empty());
    EXPECT_EQ(q.parts[0].scope, Scope::all);
    // Separators without a pattern mean everything for a question, whereas the same kind of text
    // makes a copy fail with unclear(files).
    q = answerOf(intentOf(Op::newest, {"*.pdf"}), " ;; ");
    EXPECT_EQ(q.parts[0].scope, Scope::all) << "an edited text of only separators lists everything";

    // Compare overrides what the intent asks for: the selection scope and the pattern are dropped
    // from the question and both panes are listed whole, while plan.patterns still carries the
    // text.
    auto compare = with(intentOf(Op::compare, {"*.pdf"}), [](AskIntent& i) { i.scope = Scope::selection; });
    // Calls make itself because scope and patterns belong to the plan, and answerOf returns only
    // the question.
    AskPlan plan = AskPlan::make(compare, std::nullopt, std::nullopt, ctx);
    EXPECT_EQ(plan.scope, Scope::all);
    EXPECT_EQ(plan.patterns, "*.pdf");
    q = std::get<AskPlan::Answer>(plan.steps.front()).question;
    EXPECT_EQ(q.kind, AskQuestion::Kind::compare);
    ASSERT_EQ(q.parts.size(), 2u);
    EXPECT_EQ(q.parts[1].roots, ctx.rightItems);
    EXPECT_TRUE(q.parts[0].patterns.empty());

    auto selected = with(intentOf(Op::totalSize, {}), [](AskIntent& i) {
        i.scope = Scope::selection;
        i.source = AskIntent::Source::both;
    });
    // With source both, each pane needs its own selection and the left is checked first. Without
    // any selection the left is named; with notes.txt selected on the left, the next line gets
    // past it and names the right.
    EXPECT_EQ(fx.outcome(selected, fx.context()), "problem: nothingSelected(left L)");
    EXPECT_EQ(fx.outcome(selected, ctx), "problem: nothingSelected(right R)");
    selected.source = AskIntent::Source::left;
    q = answerOf(selected);
    EXPECT_EQ(rootsOf(q.parts[0]), "[L/notes.txt]");
    EXPECT_EQ(q.parts[0].scope, Scope::selection);
    EXPECT_EQ(fx.outcome(intentOf(Op::count, {"a/b"}), ctx), "problem: invalidPattern(a/b)");
}

// Whatever the server says, a changing step touches only the source pane's own items and places
// directly inside the two pane folders, and planning fails only with a problem.
TEST(AskPlanner, HostileIntentsStayInsideThePanes) {
    AskFixture fx;
    // A mix of climbing paths, absolute paths, home shortcuts, control characters and bytes that
    // are not UTF-8. The explicit length 3 keeps the NUL inside the string, which a plain literal
    // would cut off there, and 300 bytes is longer than the 255 that common Linux file systems
    // allow for a name.
    const std::vector<std::optional<std::string>> texts{
        std::nullopt, "..", "../x", "/etc", "~", "a:b", std::string(300, 'n'), std::string("a\0b", 3), "a\nb",
        "../evil", "a/b", "/", ".", "", "~/../..", "Photos/../../..", "\xFF\xFE"};
    std::vector<Path> allowedItems = fx.context({"notes.txt"}).leftItems;
    // Compares paths as written, without resolving "..", so a path that climbs fails even if it
    // would end up inside again: L/../x has the parent L/.., which is not L. L/.. itself does have
    // the parent L, and that is why the last name is also checked against "." and "..".
    auto allowed = [&](const Path& p) {
        if (std::find(allowedItems.begin(), allowedItems.end(), p) != allowedItems.end()) return true;
        std::string name = p.filename().native();
        return (p.parent_path() == fx.L || p.parent_path() == fx.R) && name != "." && name != ".." && !name.empty() &&
               name.find('/') == std::string::npos;
    };
    auto before = namesIn(fx.L);
    int plans = 0;
    for (std::size_t op = 0; op < askOperationCount; ++op) {
        // Relies on none being the last destination and on the values running without gaps; a
        // destination added after none would not be tried.
        for (int dest = 0; dest <= static_cast<int>(Dest::none); ++dest) {
            for (const auto& text : texts) {
                AskIntent intent = intentOf(static_cast<Op>(op), {"*"}, static_cast<Dest>(dest));
                intent.folderName = text;
                intent.newName = text;
                // Operations with an odd number run on the whole listing and the others on the
                // selected notes.txt, so reordering the enum changes which scope an operation is
                // tried with.
                intent.scope = op % 2 ? Scope::all : Scope::selection;
                AskPlan plan;
                // Only AskPlanProblem counts as a proper refusal. Another exception escapes the
                // loop and fails the test.
                try {
                    plan = AskPlan::make(intent, std::nullopt, std::nullopt, fx.context({"notes.txt"}));
                } catch (const AskPlanProblem&) {
                    continue;
                }
                ++plans;
                plan.side = AskContext::Side::left;
                // The bounds below are meant for steps that change something, so plans that only
                // look are counted but not checked further.
                if (plan.isReadOnly()) continue;
                for (const auto& step : plan.steps) {
                    // The visitor asks each step type which members it has instead of listing the
                    // types. A new step is therefore covered if it uses these member names; one
                    // that keeps its paths under another name needs its own branch here.
                    std::visit(
                        [&](const auto& s) {
                            std::string what = fx.render(step);
                            if constexpr (requires { s.items; }) {
                                for (const auto& item : s.items) EXPECT_TRUE(allowed(item)) << what;
                            }
                            if constexpr (requires { s.folder; }) {
                                EXPECT_TRUE(allowed(s.folder)) << what;
                            }
                            if constexpr (requires { s.file; }) {
                                EXPECT_TRUE(allowed(s.file)) << what;
                            }
                            // A transfer may target a pane folder itself, which allowed rejects
                            // because its parent is neither L nor R, so the two are accepted
                            // separately.
                            if constexpr (requires { s.into; }) {
                                EXPECT_TRUE(allowed(s.into) || s.into == fx.L || s.into == fx.R) << what;
                            }
                            // Here the new name is joined to the item's own folder before the
                            // check. For L/notes.txt, a name of "../evil" would give L/../evil,
                            // and "/etc" would replace the whole path; both fail in allowed.
                            if constexpr (requires { s.to; }) {
                                EXPECT_TRUE(allowed(s.item)) << what;
                                EXPECT_TRUE(allowed(s.item.parent_path() / s.to)) << what;
                            }
                        },
                        step);
                }
            }
        }
    }
    // Guards against an empty pass: if nearly every intent were refused, the checks inside the
    // loop would hardly run and the test would still succeed.
    EXPECT_GT(plans, 100);
    // Pattern edits from the panel: odd bytes, separators only, wildcards that try to climb.
    const std::vector<std::string> edits{"\xFF*", ";;", "*\n*", "..", "*/../*", "~", "\x01*\x7F", std::string(5000, '*')};
    for (const auto& edited : edits) {
        // The intent brings no patterns of its own, so the edited text alone decides what is
        // matched. Refusals are fine here; what counts is that chosen items stay within the
        // allowed ones and that the 5000 stars do not stall the matching.
        for (auto op : {Op::copy, Op::move, Op::trash, Op::rename, Op::compress, Op::count, Op::compare}) {
            try {
                AskPlan plan = AskPlan::make(intentOf(op, {}, Dest::otherPane), std::nullopt, edited,
                                             fx.context({"notes.txt"}));
                for (const auto& item : plan.items) EXPECT_TRUE(allowed(item)) << edited;
            } catch (const AskPlanProblem&) {
            }
        }
    }
    EXPECT_EQ(namesIn(fx.L), before) << "planning never writes";
}

TEST(AskPlanner, DestinationsLeaveOnlyThemselvesOutOfTheirSources) {
    AskFixture fx;
    // Two spellings of one accented name are two items on this file system: only the one that is
    // the destination stays out of the transfer.
    const std::string composed = "caf\u00E9", decomposed = "cafe\u0301";
    // Only the decomposed spelling exists on disk. The composed one is therefore still to be
    // created, and the expected plan starts with createFolder.
    fx.dir.write("L/" + decomposed, "x");
    AskContext ctx = fx.context();
    // Sets the listing by hand, so the expected transfer depends on these two names alone and not
    // on the rest of the fixture's files.
    ctx.leftItems = fx.in(fx.L, {"notes.txt", decomposed});
    auto move = with(intentOf(Op::move, {}, Dest::newFolder), [&](AskIntent& i) {
        i.folderName = composed;
        i.scope = Scope::all;
    });
    EXPECT_EQ(fx.outcome(move, ctx),
              "createFolder(L/" + composed + "); transfer(move [L/notes.txt,L/" + decomposed + "] into L/" + composed +
                  ")");
    // The other pane showing a folder that lies directly in this one.
    ctx.leftItems = fx.in(fx.L, {"Photos", "notes.txt"});
    // L/Photos is now both the other pane's folder and an item on the left. With scope all it
    // would be copied into itself, so it has to drop out and leave only notes.txt.
    ctx.right = fx.L / "Photos";
    auto copy = with(intentOf(Op::copy, {}, Dest::otherPane), [](AskIntent& i) { i.scope = Scope::all; });
    EXPECT_EQ(fx.outcome(copy, ctx), "transfer(copy [L/notes.txt] into L/Photos)");
}
