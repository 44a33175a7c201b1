#include "AskRunTestSupport.h"
#include "app/commands/Commands.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PreviewWindow.h"
#include "app/platform/MimeFileTypes.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/EditorWindowController.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "app/tools/ViewerWindowController.h"

#include "core/ask/AskIntent.h"
#include "core/platform/FileTypes.h"
#include "core/settings/Preferences.h"
#include "core/zip/ZipWriter.h"

#include <QClipboard>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace varomel;
using namespace varomel::app;
using varomel::test::AskRunTest;
using varomel::test::under;

namespace {

// What a step or a command may leave behind that the user keeps or sees.
struct Outcome {
    QString clipboard;
    std::vector<std::pair<std::string, bool>> toggles;
    std::vector<Path> favorites;
    bool sidebarCollapsed = false;
    bool leftActive = true;
    std::vector<Path> editors;  // the files open in editors
    std::vector<Path> viewers;  // the files open in viewers
    std::vector<Path> opened;   // the files handed to their default application
    std::optional<Path> previewing;  // the item the preview window shows, when it shows
    std::string searchRoot;     // where the Find Files window looks, when one is open
    std::vector<Path> renaming;    // the items of the Batch Rename window, when one is open
    std::vector<Path> syncing;     // the left and right folders of the Sync Folders window, when one is open
    struct Pane {
        Path folder;
        std::size_t tabs = 0;
        int activeTab = 0;
        SortSpec sort;
        std::vector<std::string> selection;
        std::optional<Path> breakdown;   // the folder whose breakdown it shows
        std::vector<std::string> files;  // on disk, in its folder and below
        std::vector<Path> sized;         // the folders whose sizes it shows
        bool operator==(const Pane&) const = default;
    };
    Pane left, right;
    bool operator==(const Outcome&) const = default;
};

// Every item under the folder, by its path from there.
std::vector<std::string> askStepsTreeOf(const Path& folder) {
    std::vector<std::string> items;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        items.push_back(entry.path().lexically_relative(folder).native());
    std::sort(items.begin(), items.end());
    return items;
}

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "clipboard \"" << o.clipboard.toStdString() << "\", sidebar " << (o.sidebarCollapsed ? "collapsed" : "shown")
         << ", " << (o.leftActive ? "left" : "right") << " active;";
    for (const auto& [key, on] : o.toggles) *out << " " << key << "=" << on;
    for (const auto* pane : {&o.left, &o.right}) {
        *out << "; pane " << pane->folder.native() << " tabs " << pane->tabs << "/" << pane->activeTab << " sort "
             << static_cast<int>(pane->sort.column) << (pane->sort.ascending ? "+" : "-") << " selected";
        for (const auto& name : pane->selection) *out << " [" << name << "]";
        *out << " holding";
        for (const auto& name : pane->files) *out << " [" << name << "]";
        *out << " sized";
        for (const auto& folder : pane->sized) *out << " [" << folder.native() << "]";
    }
    for (const auto& file : o.editors) *out << "; editing " << file.native();
    for (const auto& file : o.viewers) *out << "; viewing " << file.native();
    for (const auto& file : o.opened) *out << "; opened " << file.native();
    if (o.previewing) *out << "; previewing " << o.previewing->native();
    for (const auto* pane : {&o.left, &o.right})
        if (pane->breakdown) *out << "; breakdown of " << pane->breakdown->native();
    for (const auto& item : o.renaming) *out << "; renaming " << item.native();
    for (const auto& folder : o.syncing) *out << "; syncing " << folder.native();
    if (!o.searchRoot.empty()) *out << "; finding in " << o.searchRoot;
    *out << "; " << o.favorites.size() << " favourites";
}

}  // namespace

// An Ask step that a command does leaves what the command leaves, with names that are not UTF-8,
// hold an invisible space or a tab: the same clipboard, settings and panes.
class AskStepsAsCommands : public AskRunTest {
protected:
    const std::string odd = "caf\xe9.txt";               // Latin-1, not UTF-8
    const std::string invisible = "zero\xe2\x80\x8bwidth";  // U+200B inside
    const std::string tabbed = "tab\there";
    const std::string folder = "dir\xff\t\xe2\x80\x8b";  // all three at once

    static constexpr const char* toggleKeys[] = {
        Preferences::showHiddenFilesKey,   Preferences::directoriesFirstKey,   Preferences::showKindColumnKey,
        Preferences::comfortableRowsKey,   Preferences::showFunctionKeyBarKey, Preferences::breakdownFollowsCursorKey};

    Outcome outcome() const {
        Outcome o;
        o.clipboard = QGuiApplication::clipboard()->text();
        for (const char* key : toggleKeys) o.toggles.emplace_back(key, settings->store().boolValue(key));
        o.favorites = settings->favorites();
        o.sidebarCollapsed = controller->isSidebarCollapsed();
        o.leftActive = controller->activePane() == controller->leftPane();
        for (const auto* editor : EditorWindowController::openEditors()) o.editors.push_back(editor->url());
        for (const auto* viewer : ViewerWindowController::openViewers()) o.viewers.push_back(viewer->url());
        o.opened = opened;
        if (auto* preview = PreviewWindow::existing(); preview && preview->isVisible() && preview->item())
            o.previewing = preview->item()->url();
        if (auto* renaming = BatchRenameWindowController::current())
            for (const auto& row : renaming->model()->rows()) o.renaming.push_back(row.source);
        if (auto* syncing = SyncWindowController::current()) o.syncing = {syncing->model()->left(), syncing->model()->right()};
        if (auto* search = SearchWindowController::shared()) o.searchRoot = search->model().root;
        auto paneOf = [](PaneViewController* pane, const Path& folder) {
            std::vector<Path> sized;
            for (const auto& [sizedFolder, size] : pane->activeTab().folderSizes) sized.push_back(sizedFolder);
            std::sort(sized.begin(), sized.end());
            std::optional<Path> breakdown;
            if (pane->showsBreakdown()) breakdown = pane->breakdownView()->folder();
            return Outcome::Pane{pane->directory(),     pane->tabs().size(), pane->tabs().activeIndex(),
                                 pane->activeTab().sort, selected(pane),     breakdown,
                                 askStepsTreeOf(folder), sized};
        };
        o.left = paneOf(controller->leftPane(), left);
        o.right = paneOf(controller->rightPane(), right);
        return o;
    }
    // Once what a step or command started in the background has come to rest.
    Outcome outcomeAtRest() {
        EXPECT_TRUE(processUntil([&] {
            return !controller->leftPane()->sizes().isMeasuring() && !controller->rightPane()->sizes().isMeasuring();
        }));
        if (auto* search = SearchWindowController::shared()) {
            EXPECT_TRUE(processUntil([&] { return !search->model().isSearching(); }));
        }
        return outcome();
    }

    // The files the panes start from, which reset() puts back.
    void fixture(const std::vector<std::string>& leftNames, const std::vector<std::string>& rightNames) {
        leftFixture = leftNames;
        rightFixture = rightNames;
        files(leftNames, rightNames);
    }
    std::vector<std::string> leftFixture, rightFixture;
    std::vector<Path> opened;  // what the window handed to the default application

    // Both panes back on their folders with one tab each, sorted by name, nothing selected, the
    // settings at their defaults, no favourites, the sidebar shown and an empty clipboard.
    void reset() {
        for (auto* editor : std::vector(EditorWindowController::openEditors())) editor->close();
        for (auto* viewer : std::vector(ViewerWindowController::openViewers())) viewer->close();
        if (auto* preview = PreviewWindow::existing()) preview->hide();
        if (auto* search = SearchWindowController::shared()) search->close();
        if (auto* renaming = BatchRenameWindowController::current()) renaming->close();
        if (auto* syncing = SyncWindowController::current()) syncing->close();
        processFor(20);
        automation.textResponses.clear();
        opened.clear();
        for (const auto& folder : {left, right})
            for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
        files(leftFixture, rightFixture);
        settings->setShowHiddenFiles(false);
        settings->setDirectoriesFirst(true);
        settings->setShowKindColumn(false);
        settings->setComfortableRows(false);
        settings->setShowFunctionKeyBar(true);
        settings->setBreakdownFollowsCursor(true);
        settings->setFavorites({});
        if (controller->isSidebarCollapsed()) controller->toggleSidebar();
        for (auto [pane, home] : {std::pair{controller->leftPane(), left}, std::pair{controller->rightPane(), right}}) {
            pane->closeBreakdown();
            pane->tabs().start(home);
            while (pane->activeTab().sort != SortSpec{SortColumn::name, true}) pane->setSort(SortColumn::name);
        }
        settle();
        controller->activate(controller->leftPane(), false);
        QGuiApplication::clipboard()->setText(QString());
    }
};

TEST_F(AskStepsAsCommands, LeaveWhatTheirCommandLeaves) {
    fixture({odd, invisible, tabbed, folder + "/", folder + "/inner.txt", ".hidden"}, {odd, "r.txt"});
    // Which files are documents, for Open.
    FileTypes::setProvider(nullptr);
    app::installMimeFileTypes();
    openWithDefault = [this](const Path& file, std::string&) {
        opened.push_back(file);
        return true;
    };
    auto* pane = controller->leftPane();
    const Path inside = left / folder;
    auto selectOdd = [&] { selectNames(pane, {odd, invisible, tabbed}); };
    auto enterFolder = [&] {
        pane->navigate(inside);
        settle();
        pane->select({});
    };
    auto enterAndLeave = [&] {
        enterFolder();
        pane->goBack();
        settle();
    };
    auto secondTab = [&] {
        pane->tabs().newTab();
        settle();
    };
    const std::vector<Path> oddItems = under(left, {odd, tabbed, invisible});  // in row order
    using Option = AskIntent::ViewOption;

    auto selectFolder = [&] { selectNames(pane, {folder}); };
    auto selectOne = [&] { selectNames(pane, {invisible}); };
    const std::string document = "doc\t" + odd + ".pdf";
    auto selectDocument = [&] {
        writeFile(left / document, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
        relist();
        selectNames(pane, {document});
    };
    auto selectArchive = [&] {
        ZipWriter::compress({left / tabbed}, left / "pack.zip", OperationContext{});
        relist();
        selectNames(pane, {"pack.zip"});
    };
    // Where Ask does what the command does not, on purpose: what it leaves then.
    using Differs = std::function<void(Outcome&)>;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        AskPlan::Step step;
        QLatin1String command;
        Differs askDiffers = {};
        std::optional<std::string> typed = {};  // the answer to the command's prompt, as typed
    };
    const std::vector<Case> cases{
        {"copy names", selectOdd, AskPlan::CopyNames{oddItems}, Commands::copyItemNames},
        {"copy paths", selectOdd, AskPlan::CopyPaths{oddItems}, Commands::copyItemPaths},
        {"copy the path of a folder so named", enterFolder, AskPlan::CopyPaths{{inside}}, Commands::copyItemPaths},
        {"show hidden files", [] {}, AskPlan::ShowHidden{true}, Commands::toggleHiddenFiles},
        {"folders among files", [] {}, AskPlan::ViewOption{Option::directoriesFirst, false},
         Commands::toggleDirectoriesFirst},
        {"kind column", [] {}, AskPlan::ViewOption{Option::kindColumn, true}, Commands::toggleKindColumn},
        {"taller rows", [] {}, AskPlan::ViewOption{Option::comfortableRows, {}}, Commands::toggleComfortableRows},
        {"function key bar", [] {}, AskPlan::ViewOption{Option::functionKeyBar, false}, Commands::toggleFunctionKeyBar},
        {"breakdown follows the cursor", [] {}, AskPlan::ViewOption{Option::breakdownFollowsCursor, false},
         Commands::toggleBreakdownFollowsCursor},
        {"sidebar", [] {}, AskPlan::ViewOption{Option::sidebar, false}, Commands::toggleSidebar},
        {"sort by size", selectOdd, AskPlan::Sort{SortColumn::size}, Commands::sortBySize},
        {"invert a selection of odd names", selectOdd, AskPlan::InvertSelection{}, Commands::invertSelection},
        {"swap panes", selectOdd, AskPlan::SwapPanes{}, Commands::swapPanes},
        {"new tab", enterFolder, AskPlan::NewTab{}, Commands::newTab},
        {"close the second tab", secondTab, AskPlan::CloseTab{}, Commands::closeTab},
        {"the same folder in the other pane", enterFolder, AskPlan::SameFolder{inside}, Commands::sameFolderInOtherPane},
        {"up from a folder so named", enterFolder, AskPlan::GoUp{}, Commands::goToParent},
        {"back", enterFolder, AskPlan::GoBack{}, Commands::goBack},
        {"forward", enterAndLeave, AskPlan::GoForward{}, Commands::goForward},
        {"add the folder so named to favourites", enterFolder, AskPlan::AddFavorite{inside}, Commands::addToFavorites},
        {"reveal odd names in the other pane", selectOdd, AskPlan::Reveal{oddItems}, Commands::revealInPane},
        {"the size of a folder so named", selectFolder, AskPlan::FolderSizes{{inside}}, Commands::calculateFolderSizes},
        {"find files here", [] {}, AskPlan::Find{"*.txt", left}, Commands::findFiles},
        {"edit a file so named", selectOne, AskPlan::EditFile{left / invisible}, Commands::editFile},
        {"trash odd names", selectOdd, AskPlan::Trash{oddItems}, Commands::moveToTrash},
        {"copy odd names to the other pane", selectOdd, AskPlan::Transfer{AskPlan::Kind::copy, oddItems, right},
         Commands::copyToOtherPane},
        {"move odd names to the other pane", selectOdd, AskPlan::Transfer{AskPlan::Kind::move, oddItems, right},
         Commands::moveToOtherPane},
        {"deselect all of a selection of odd names", selectOdd, AskPlan::Deselect{oddItems}, Commands::deselectAll},
        {"duplicate odd names", selectOdd, AskPlan::Duplicate{oddItems}, Commands::duplicateItems},
        {"rename a file so named", selectOne, AskPlan::Rename{left / invisible, "renamed\tnow"}, Commands::renameItem, {},
         "renamed\tnow"},
        {"compress odd names into the other pane", selectOdd, AskPlan::Compress{oddItems, right / "odd.zip"},
         Commands::compressItems, {}, "odd.zip"},
        {"extract into the other pane", selectArchive, AskPlan::Extract{left / "pack.zip", right}, Commands::extractArchive},
        {"view a file so named", selectOne, AskPlan::ViewFile{left / invisible}, Commands::viewFile},
        {"preview a file so named", selectOne, AskPlan::QuickLook{{left / invisible}}, Commands::quickLook},
        {"batch rename odd names", selectOdd, AskPlan::BatchRename{oddItems, {}, {}, {}}, Commands::batchRename},
        {"sync the panes' folders", [] {}, AskPlan::Sync{left, right}, Commands::syncFolders},
        {"new folder so named", [] {}, AskPlan::CreateFolder{left / ("made\t" + invisible)}, Commands::newFolder, {},
         "made\t" + invisible},
        {"new text file so named", [] {}, AskPlan::NewTextFile{left / (odd + " note.txt")}, Commands::newTextFile, {},
         odd + " note.txt"},
        {"new folder with odd names", selectOdd, AskPlan::NewFolderWithItems{left / ("box\t" + odd), oddItems},
         Commands::newFolderWithSelection, {}, "box\t" + odd},
        {"open a document so named", selectDocument, AskPlan::OpenFiles{{left / document}}, Commands::openWithDefaultApp},
        // Ask names the pane to show it in, and that pane becomes the active one.
        {"breakdown of a folder so named in the other pane", selectFolder, AskPlan::Breakdown{inside, true},
         Commands::showFolderBreakdown, [](Outcome& o) { o.leftActive = false; }},
        // No command takes a list of names to deselect without asking for a pattern.
        {"deselect a part of the selection: the rest stays selected", selectOdd, AskPlan::Deselect{under(left, {odd})},
         Commands::deselectAll, [&](Outcome& o) { o.left.selection = {tabbed, invisible}; }},
        // Into a folder no pane shows, the copies are out of sight: Ask selects their folder.
        {"copy into a folder no pane shows: its folder is selected", selectOne,
         AskPlan::Transfer{AskPlan::Kind::copy, under(left, {invisible}), inside}, Commands::copyToOtherPane,
         [&](Outcome& o) { o.left.selection = {folder}; }, inside.native()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.prepare();
        const Outcome before = outcome();
        if (c.typed) automation.textResponses = {*c.typed};
        command(c.command);
        Outcome expected = outcomeAtRest();
        // A case where the command changes nothing proves nothing.
        EXPECT_NE(expected, before);
        if (c.askDiffers) c.askDiffers(expected);

        reset();
        c.prepare();
        EXPECT_TRUE(waitSettled(run({c.step})));
        // Some of it lands a moment after the run has settled (a selection after a reload).
        processUntil([&] { return outcome() == expected; }, 2000);
        EXPECT_EQ(outcomeAtRest(), expected);
    }
    reset();
    FileTypes::setProvider(nullptr);
}

// An Ask run acts in the pane it was asked in, also when a step before made the other one active.
TEST_F(AskStepsAsCommands, ActInTheRunsPaneWhicheverIsActive) {
    files({odd, invisible, "Sub/"}, {tabbed, "r.txt"});
    auto* pane = controller->leftPane();
    auto* other = controller->rightPane();
    selectNames(pane, {odd});
    // The breakdown in the other pane makes that pane the active one.
    const auto id = run({AskPlan::Breakdown{left / "Sub", true}, AskPlan::InvertSelection{}});
    EXPECT_EQ(controller->activePane(), other);
    EXPECT_EQ(selected(pane), (std::vector<std::string>{"Sub", invisible}));
    EXPECT_TRUE(selected(other).empty());
    EXPECT_TRUE(waitSettled(id));

    EXPECT_TRUE(waitSettled(run({AskPlan::NewTab{}, AskPlan::Sort{SortColumn::date}})));
    EXPECT_EQ(pane->tabs().size(), 2u);
    EXPECT_EQ(pane->activeTab().sort.column, SortColumn::date);
    EXPECT_EQ(other->tabs().size(), 1u);
    EXPECT_EQ(other->activeTab().sort.column, SortColumn::name);
}
