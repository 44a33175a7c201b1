/*
 * Checks that a pane command whose sender names a pane acts on that pane, even while the other one
 * is active. A table gives, for each command, the selection, the prompt answers, the set-up and a
 * test of its effect, and one parameterised test runs each row with the right pane as sender and
 * the left one active. It records the active pane's state just before the command and compares it
 * afterwards, except in rows whose effect belongs in that pane. The table is built before a window
 * exists, so its functions reach the panes only through the view they are passed.
 */
#include "CommandTestSupport.h"

#include "app/access/FolderAccess.h"
#include "app/commands/Commands.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneHeaderView.h"
#include "app/platform/FileClipboard.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/EditorWindowController.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/ViewerWindowController.h"
#include "core/paths/PathTools.h"
#include "core/zip/ZipWriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace varomel;
using namespace varomel::test;

namespace {

// What a row's check sees: the pane the command was sent for, which is not the active one, and
// the active pane beside it.
struct SenderPaneView {
    // The window and panes are references, so a check reads their present state, while the folders
    // and the opened files are copies from the moment the view was built.
    app::MainWindowController& window;
    app::PaneViewController& sender;
    app::PaneViewController& active;
    Path senderFolder;
    Path activeFolder;
    std::vector<Path> opened;  // what the default application was handed
};

// One pane command sent for the pane that is not active.
struct SenderPaneRow {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    QLatin1String command;
    std::set<std::string> select;            // selected in the sender's pane first
    // Given in the order the prompts come up; left empty where the row scripts no answer.
    std::vector<std::string> typed;          // the answers to its prompts
    // Runs before the selection is made and before the left pane is activated, so it may navigate,
    // open tabs or fill the clipboard.
    std::function<void(const SenderPaneView&)> prepare;
    // Called repeatedly until it returns true or the time is up, so it must only look and never
    // change anything. It also has to cope with a window that is not open yet.
    std::function<bool(const SenderPaneView&)> landed;  // its effect, in or from the sender's pane
    // Turns off the comparison of the active pane's state, so landed alone judges such a row.
    bool changesTheOtherPane = false;        // its effect is meant for the pane beside the sender
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// row. Without it a failure would print the row's raw bytes.
void PrintTo(const SenderPaneRow& row, std::ostream* out) { *out << row.name; }

// What the active pane shows and holds, which a command sent for the other pane leaves alone.
struct SenderPaneActiveState {
    Path folder;
    std::size_t tabs = 0;
    std::vector<std::string> selection;
    SortSpec sort;
    bool breakdown = false;
    // Read from the left folder itself and not from the pane's rows, so a file made or removed
    // there by mistake is noticed even if the pane has not reloaded.
    std::vector<std::string> files;
    // The defaulted comparison covers each member. A new one also needs a value in activeState,
    // which fills the struct by position, and a place in PrintTo.
    bool operator==(const SenderPaneActiveState&) const = default;
};

// Lets a failed comparison show both states in words. Of the sort only the column is printed, as
// its enum number.
void PrintTo(const SenderPaneActiveState& s, std::ostream* out) {
    *out << s.folder.native() << ", " << s.tabs << " tabs, sorted by " << static_cast<int>(s.sort.column)
         << (s.breakdown ? ", a breakdown" : "") << "; selected";
    for (const auto& name : s.selection) *out << " [" << name << "]";
    *out << "; holds";
    for (const auto& name : s.files) *out << " [" << name << "]";
}

bool senderPaneHasFile(const Path& item) { return std::filesystem::exists(item); }

// Keeps the order in which the pane gives its items, and the rows compare it exactly: after an
// inversion Sub is expected before r.zip.
std::vector<std::string> senderPaneSelected(const app::PaneViewController& pane) {
    std::vector<std::string> names;
    for (const auto& item : pane.selectedItems()) names.push_back(item.name);
    return names;
}

// A template because viewers and editors are unrelated lists of windows that both answer url(). An
// empty list gives false, so the check can be repeated until the window appears.
template <typename Window>
bool senderPaneShows(const std::vector<Window*>& windows, const Path& file) {
    return std::any_of(windows.begin(), windows.end(), [&](const Window* w) { return w->url() == file; });
}

// Moves the view's cursor, which can also alter its selection. That does no harm in a set-up step,
// because the test selects the row's names afterwards. A name that is not listed leaves the cursor
// where it was.
void senderPaneCursorOn(app::PaneViewController& pane, const std::string& name) {
    for (int r = 0; r < pane.rowCount(); ++r)
        if (pane.row(r).name.str() == name) pane.tableView()->setCurrentIndex(pane.model()->index(r, 0));
}

// Returns the same table on each call, built on the first.
const std::vector<SenderPaneRow>& senderPaneRows() {
    using namespace app;
    using V = const SenderPaneView&;
    auto none = [](V) {};
    // The rows using this capture it by value. They live in a static table that outlasts this
    // call, so a captured reference would dangle.
    auto goneFrom = [](const Path& item) { return !senderPaneHasFile(item); };
    // Leaves the sender's pane in Sub with one step of history behind it, which Back needs. The
    // wait makes sure the folder is loaded before the test goes on.
    auto inSub = [](V v) {
        v.sender.navigate(v.senderFolder / "Sub");
        processUntil([&] { return !v.sender.isLoading(); });
    };
    // The expected places follow the test's files: the sender's folder holds r.txt, r.zip and Sub,
    // the active one l.txt and LSub. Results for the pane beside the sender are looked for in
    // activeFolder, and those rows end in true.
    static const std::vector<SenderPaneRow> rows{
        // New items, renames, the Trash and archives.
        {"NewFolder", Commands::newFolder, {}, {"Made"}, none, [](V v) { return senderPaneHasFile(v.senderFolder / "Made"); }},
        {"NewTextFile", Commands::newTextFile, {}, {"note.txt"}, none,
         [](V v) { return senderPaneHasFile(v.senderFolder / "note.txt"); }},
        {"NewFolderWithSelection", Commands::newFolderWithSelection, {"r.txt"}, {"Box"}, none,
         [](V v) { return senderPaneHasFile(v.senderFolder / "Box/r.txt"); }},
        {"Duplicate", Commands::duplicateItems, {"r.txt"}, {}, none,
         [](V v) { return senderPaneHasFile(v.senderFolder / "r copy.txt"); }},
        {"Rename", Commands::renameItem, {"r.txt"}, {"s.txt"}, none,
         [=](V v) { return senderPaneHasFile(v.senderFolder / "s.txt") && goneFrom(v.senderFolder / "r.txt"); }},
        {"MoveToTrash", Commands::moveToTrash, {"r.txt"}, {}, none, [=](V v) { return goneFrom(v.senderFolder / "r.txt"); }},
        {"Compress", Commands::compressItems, {"r.txt"}, {"r2.zip"}, none,
         [](V v) { return senderPaneHasFile(v.activeFolder / "r2.zip"); }, true},
        {"Extract", Commands::extractArchive, {"r.zip"}, {}, none,
         [](V v) { return senderPaneHasFile(v.activeFolder / "packed.txt"); }, true},
        // Copies and moves.
        {"CopyToOtherPane", Commands::copyToOtherPane, {"r.txt"}, {}, none,
         [](V v) { return senderPaneHasFile(v.activeFolder / "r.txt") && senderPaneHasFile(v.senderFolder / "r.txt"); }, true},
        {"MoveToOtherPane", Commands::moveToOtherPane, {"r.txt"}, {}, none,
         [=](V v) { return senderPaneHasFile(v.activeFolder / "r.txt") && goneFrom(v.senderFolder / "r.txt"); }, true},
        {"Copy", Commands::copy, {"r.txt"}, {}, none,
         [](V v) { return FileClipboard::read().files == std::vector<Path>{v.senderFolder / "r.txt"}; }},
        {"Paste", Commands::paste, {}, {},
         [](V v) { FileClipboard::write({v.senderFolder.parent_path() / "outside.txt"}); },
         [](V v) { return senderPaneHasFile(v.senderFolder / "outside.txt"); }},
        {"PasteByMoving", Commands::pasteByMoving, {}, {},
         [](V v) { FileClipboard::write({v.senderFolder.parent_path() / "outside.txt"}); },
         [=](V v) {
             // Both halves are needed: a plain paste would also bring the file here, but would
             // leave the original in place.
             return senderPaneHasFile(v.senderFolder / "outside.txt") && goneFrom(v.senderFolder.parent_path() / "outside.txt");
         }},
        // Sizes, favourites and the breakdown.
        {"CalculateFolderSizes", Commands::calculateFolderSizes, {}, {}, none,
         [](V v) { return v.sender.activeTab().folderSizes.count(v.senderFolder / "Sub") > 0; }},
        {"AddToFavorites", Commands::addToFavorites, {}, {}, none,
         [](V v) { return v.sender.settings().favorites() == std::vector<Path>{v.senderFolder}; }},
        {"AddSelectionToFavorites", Commands::addSelectionToFavorites, {"Sub"}, {}, none,
         [](V v) { return v.sender.settings().favorites() == std::vector<Path>{v.senderFolder / "Sub"}; }},
        {"RemoveSelectionFromFavorites", Commands::removeSelectionFromFavorites, {"Sub"}, {},
         [](V v) { v.sender.settings().setFavorites({v.activeFolder / "LSub", v.senderFolder / "Sub"}); },
         [](V v) { return v.sender.settings().favorites() == std::vector<Path>{v.activeFolder / "LSub"}; }},
        {"FolderBreakdown", Commands::showFolderBreakdown, {}, {}, none,
         [](V v) {
             // The breakdown opens in the pane beside the sender but describes the sender's
             // folder. The folder is optional, so it is tested before it is read.
             const auto& shown = v.active.breakdownView()->folder();
             return v.active.showsBreakdown() && shown && *shown == v.senderFolder;
         },
         true},
        {"BatchRename", Commands::batchRename, {"r.txt"}, {}, none,
         [](V v) {
             // There is no current window until the command has opened one, so null counts as not
             // yet.
             auto* window = BatchRenameWindowController::current();
             return window && window->model()->folder() == v.senderFolder;
         }},
        // Going places and the tabs.
        {"GoHome", Commands::goHome, {}, {}, none,
         [](V v) { return v.sender.directory() == PathTools::lexicallyStandardized(FolderAccess::homeDirectory()); }},
        {"Back", Commands::goBack, {}, {}, inSub, [](V v) { return v.sender.directory() == v.senderFolder; }},
        {"Forward", Commands::goForward, {}, {},
         [=](V v) {
             // Going into Sub and back again leaves the pane in its first folder with Sub ahead of
             // it, the history Forward needs.
             inSub(v);
             v.sender.goBack();
         },
         [](V v) { return v.sender.directory() == v.senderFolder / "Sub"; }},
        {"EnclosingFolder", Commands::goToParent, {}, {}, inSub, [](V v) { return v.sender.directory() == v.senderFolder; }},
        // The typed path is read from the sender's folder.
        {"GoToFolder", Commands::goToFolder, {}, {"Sub"}, none,
         [](V v) { return v.sender.directory() == v.senderFolder / "Sub"; }},
        {"OpenLocation", Commands::openLocation, {}, {}, none,
         [](V v) { return v.sender.directory() == v.senderFolder / "Sub"; }},
        {"SameFolderInOtherPane", Commands::sameFolderInOtherPane, {}, {}, none,
         [](V v) { return v.active.directory() == v.senderFolder; }, true},
        // From the sender's pane the other one is the active pane, which stays active.
        {"SwitchPane", Commands::switchPane, {}, {}, none,
         [](V v) { return v.window.activePane() == &v.active; }},
        {"NewTab", Commands::newTab, {}, {}, none, [](V v) { return v.sender.tabs().size() == 2; }},
        {"CloseTab", Commands::closeTab, {}, {}, [](V v) { v.sender.tabs().newTab(); },
         [](V v) { return v.sender.tabs().size() == 1; }},
        {"NextTab", Commands::nextPaneTab, {}, {}, [](V v) { v.sender.tabs().newTab(); },
         [](V v) { return v.sender.tabs().activeIndex() == 0; }},
        {"PreviousTab", Commands::previousPaneTab, {}, {}, [](V v) { v.sender.tabs().newTab(); },
         [](V v) { return v.sender.tabs().activeIndex() == 0; }},
        {"FocusFilter", Commands::focusFilter, {}, {}, none,
         [](V v) { return v.sender.header()->filterField()->hasFocus(); }},
        {"SortBySize", Commands::sortBySize, {}, {}, none,
         [](V v) { return v.sender.activeTab().sort.column == SortColumn::size; }},
        // Opening, viewing, the selection and the clipboard.
        {"Open", Commands::openSelection, {"Sub"}, {}, [](V v) { senderPaneCursorOn(v.sender, "Sub"); },
         [](V v) { return v.sender.directory() == v.senderFolder / "Sub"; }},
        {"OpenWithDefaultApp", Commands::openWithDefaultApp, {"r.txt"}, {}, none,
         [](V v) { return v.opened == std::vector<Path>{std::filesystem::absolute(v.senderFolder / "r.txt")}; }},
        {"RevealInPane", Commands::revealInPane, {"r.txt"}, {}, none,
         [](V v) {
             // The folder alone would not do, since the item must be selected there as well. Both
             // are checked together, so the check goes on until the selection has followed the
             // load.
             return v.active.directory() == v.senderFolder && senderPaneSelected(v.active) == std::vector<std::string>{"r.txt"};
         },
         true},
        {"View", Commands::viewFile, {"r.txt"}, {}, none,
         [](V v) { return senderPaneShows(ViewerWindowController::openViewers(), v.senderFolder / "r.txt"); }},
        {"Edit", Commands::editFile, {"r.txt"}, {}, none,
         [](V v) { return senderPaneShows(EditorWindowController::openEditors(), v.senderFolder / "r.txt"); }},
        {"CopyItemNames", Commands::copyItemNames, {"r.txt"}, {}, none,
         [](V) { return QGuiApplication::clipboard()->text() == "r.txt"; }},
        {"CopyItemPaths", Commands::copyItemPaths, {"r.txt"}, {}, none,
         [](V v) { return QGuiApplication::clipboard()->text().toStdString() == (v.senderFolder / "r.txt").native(); }},
        {"DeselectAll", Commands::deselectAll, {"r.txt"}, {}, none,
         [](V v) { return senderPaneSelected(v.sender).empty(); }},
        {"InvertSelection", Commands::invertSelection, {"r.txt"}, {}, none,
         [](V v) { return senderPaneSelected(v.sender) == std::vector<std::string>{"Sub", "r.zip"}; }},
        {"SelectByPattern", Commands::selectByPattern, {}, {"*.zip"}, none,
         [](V v) { return senderPaneSelected(v.sender) == std::vector<std::string>{"r.zip"}; }},
        {"DeselectByPattern", Commands::deselectByPattern, {"r.txt", "r.zip"}, {"*.zip"}, none,
         [](V v) { return senderPaneSelected(v.sender) == std::vector<std::string>{"r.txt"}; }},
        {"FindFiles", Commands::findFiles, {}, {}, none,
         [](V v) {
             // The search window is shared, not owned by a pane, so its root is what tells which
             // pane the command was sent for.
             auto* search = SearchWindowController::shared();
             return search && search->model().root == v.senderFolder.native();
         }},
    };
    return rows;
}

}  // namespace

// A pane command acts on the pane its sender names, not on the active one (a tab's menu, an Ask
// step), and is on or off as that pane is. Here the sender is the right pane while the left one is active and has a selection of its
// own. Left out: Preview (one window for both
// panes), Sync Folders (both panes alike) and the presets.
class PaneCommandForItsSender : public CommandWindowTest, public ::testing::WithParamInterface<SenderPaneRow> {
protected:
    // The hook is put in place by the constructor, which GoogleTest runs before SetUp.
    PaneCommandForItsSender() {
        openWithDefault = [this](const Path& file, std::string&) {
            // Records the path and reports success, so the row can check exactly which file was
            // handed over without an application starting.
            opened.push_back(file);
            return true;
        };
    }
    // Closes the tool windows a row may have opened. They are reached through static functions, so
    // one left behind could satisfy the check of a later row.
    ~PaneCommandForItsSender() override {
        if (auto* window = app::BatchRenameWindowController::current()) window->close();
        if (auto* search = app::SearchWindowController::shared()) search->close();
        for (auto* viewer : app::ViewerWindowController::openViewers()) viewer->close();
        for (auto* editor : app::EditorWindowController::openEditors()) editor->close();
        // Gives the event loop a moment to deal with the closing before the base fixture is taken
        // down.
        processFor(50);
    }

    // Reads the left pane, which the test keeps as the active one. The values must stand in the
    // order of the struct's members.
    SenderPaneActiveState activeState() const {
        auto* pane = controller->leftPane();
        return {pane->directory(), pane->tabs().size(), selected(pane), pane->activeTab().sort, pane->showsBreakdown(),
                namesIn(left)};
    }

    std::vector<Path> opened;
};

TEST_P(PaneCommandForItsSender, ActsOnThatPane) {
    const SenderPaneRow& row = GetParam();
    // The two sides hold different names, so an effect that lands in the wrong pane cannot be
    // mistaken for the right one.
    dir.write("left/l.txt", "left");
    dir.mkdir("left/LSub");
    dir.write("right/r.txt", "right");
    dir.write("right/Sub/inner.txt", "inner");
    dir.write("outside.txt", "outside");
    dir.write("packed.txt", "packed");
    ASSERT_TRUE(ZipWriter::compress({dir / "packed.txt"}, right / "r.zip", {}).failures.empty());
    // From here packed.txt exists only inside r.zip, so finding it in the left folder later shows
    // that Extract put it there.
    std::filesystem::remove(dir / "packed.txt");
    // The files have just been written, so the panes are reloaded to list them before names are
    // selected.
    waitBoth([&] { controller->refreshPanes(); });
    // The clipboard is shared by the whole process. Text from an earlier row could otherwise make
    // a copying row pass without doing anything.
    QGuiApplication::clipboard()->clear();

    auto* sender = controller->rightPane();
    auto* active = controller->leftPane();
    // Built anew for each use, because opened is copied into it: a view kept from the start would
    // show an empty list for good.
    auto view = [&] { return SenderPaneView{*controller, *sender, *active, right, left, opened}; };
    row.prepare(view());
    // Lets the set-up's navigation finish, so the names to select are looked for in a loaded pane.
    settle();
    app::CommandSender from;
    from.pane = sender;
    // A location names its folder.
    if (row.command == app::Commands::openLocation) from.object = QByteArray((right / "Sub").c_str());
    // Its state is read where it acts: on for the sender's pane while the active one has nothing
    // selected, no history and one tab.
    selectNames(sender, row.select);
    // The set-up may have worked in the sender's pane, so the left pane is made active again
    // before the command's state is read.
    controller->activate(active, true);
    EXPECT_TRUE(controller->validateCommand(QString(row.command), from).enabled);

    // Gives a misdirected command something to act on: Move to Trash on the wrong pane would take
    // l.txt, and the comparison at the end would show it gone.
    selectNames(active, {"l.txt"});
    ASSERT_EQ(controller->activePane(), active);
    // Taken after the selection above, so the later comparison sees only what the command did.
    const SenderPaneActiveState before = activeState();

    for (const auto& answer : row.typed) automation.textResponses.push_back(answer);
    controller->performCommand(QString(row.command), from);
    settle();

    // Some effects, such as a load or a new window, may come after the command returns, so the
    // check is repeated for up to three seconds with a fresh view each time.
    EXPECT_TRUE(processUntil([&] { return row.landed(view()); }, 3000));
    if (!row.changesTheOtherPane) {
        EXPECT_EQ(activeState(), before);
    }
}

// The row's name is used as the suffix, which makes a single command easy to run, as in
// EveryPaneCommand/PaneCommandForItsSender.ActsOnThatPane/NewFolder.
INSTANTIATE_TEST_SUITE_P(EveryPaneCommand, PaneCommandForItsSender, ::testing::ValuesIn(senderPaneRows()),
                         [](const ::testing::TestParamInfo<SenderPaneRow>& info) { return std::string(info.param.name); });
