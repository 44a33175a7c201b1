/*
 * Runs plans of Ask steps against a two-pane window and checks what they leave behind. A test lays
 * out files, hands the steps to a run and gets back an id, which it uses to wait for that run to
 * settle, to count its settled signals and to recognise its undo entries. Results are read from
 * the panes, the settings store, the clipboard, the tool windows and the disk. Some effects are
 * there as soon as the id is returned; loads, searches and jobs finish later, so those tests pump
 * events until a condition holds.
 */
#include "AskRunTestSupport.h"
#include "app/commands/Commands.h"

#include "app/jobs/Jobs.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "app/window/AskCommands.h"
#include "core/ask/AskIntent.h"
#include "core/settings/Preferences.h"

#include <QClipboard>

#include <functional>

using namespace varomel;
using namespace varomel::app;
using varomel::test::AskRunTest;
using varomel::test::under;
using varomel::test::processFor;
using varomel::test::processUntil;
using varomel::test::WindowTest;
using Side = AskContext::Side;

TEST_F(AskRunTest, TheContextDescribesWhatEachPaneListsAndSelects) {
    files({"a.txt", "b.txt", ".hidden", "Sub/"}, {"r.txt"});
    auto* leftPane = controller->leftPane();
    selectNames(leftPane, {"b.txt"});
    auto context = controller->askCommands().context();
    EXPECT_EQ(context.left, left);
    EXPECT_EQ(context.right, right);
    EXPECT_EQ(context.activeSide, Side::left);
    // As listed (folders first), never "..", and hidden items only while the panes list them.
    EXPECT_EQ(context.leftItems, under(left, {"Sub", "a.txt", "b.txt"}));
    EXPECT_EQ(context.leftSelection, under(left, {"b.txt"}));
    EXPECT_EQ(context.rightItems, under(right, {"r.txt"}));
    EXPECT_TRUE(context.rightSelection.empty());
    EXPECT_FALSE(context.hiddenShown);

    // A pane that shows a breakdown in place of its list lists nothing, but keeps its folder.
    controller->rightPane()->showBreakdown(right);
    // Activating the right pane lets the second context show that the active side follows the
    // activation, while leftPane keeps its files and selection.
    controller->activate(controller->rightPane(), false);
    context = controller->askCommands().context();
    EXPECT_TRUE(context.rightItems.empty());
    EXPECT_EQ(context.right, right);
    EXPECT_EQ(context.activeSide, Side::right);
    controller->rightPane()->closeBreakdown();

    // The planner reads the context as it is: a plan made from it runs where it was made.
    AskIntent intent;
    intent.operation = AskIntent::Operation::select;
    intent.patterns = {"*.txt"};
    // The right pane has been active since the breakdown. The left one has to be active before the
    // context is taken, because the plan is expected to land on the active side.
    controller->activate(leftPane, false);
    const auto plan = AskPlan::make(intent, std::nullopt, std::nullopt, controller->askCommands().context());
    EXPECT_EQ(controller->askCommands().pane(plan.side), leftPane);
    waitSettled(controller->askCommands().run(plan));
    // Before the run only b.txt was selected. The pattern *.txt adds a.txt and leaves out the
    // folder Sub.
    EXPECT_EQ(selected(leftPane), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Side names a position on screen, while leftPane() and rightPane() name controllers. Under
// right-to-left layout the two are crossed: leftPane() opens "one" and is reported as the right
// side, rightPane() opens "two" and is reported as the left. Code that goes from a side to a pane
// has to use pane(side) and not match the names.
TEST_F(WindowTest, UnderRightToLeftTheSidesAreTheOnesOnScreen) {
    dir.mkdir("one/inner");
    dir.mkdir("two");
    dir.mkdir("three");
    make(Qt::RightToLeft);
    show(dir / "one", dir / "two");
    // leftPane is shown on the right.
    auto context = controller->askCommands().context();
    EXPECT_EQ(context.left, dir / "two");
    EXPECT_EQ(context.right, dir / "one");
    EXPECT_EQ(context.activeSide, AskContext::Side::right);
    EXPECT_EQ(controller->askCommands().pane(AskContext::Side::right), controller->leftPane());
    EXPECT_EQ(controller->askCommands().pane(AskContext::Side::left), controller->rightPane());
    EXPECT_EQ(context.rightItems, under(dir / "one", {"inner"}));

    // A plan for the side on the left runs in rightPane; its "other pane" is leftPane.
    AskPlan plan;
    plan.side = AskContext::Side::left;
    plan.steps = {AskPlan::Open{dir / "three", true}};
    // The spy has to be connected before the run, since it counts only signals sent after it was
    // made.
    QSignalSpy loads(controller->leftPane(), &PaneViewController::loadFinished);
    controller->askCommands().run(plan);
    ASSERT_TRUE(processUntil([&] { return loads.count() > 0; }));
    EXPECT_EQ(controller->leftPane()->directory(), dir / "three");
    EXPECT_EQ(controller->rightPane()->directory(), dir / "two");
}

// Table of short runs on one window. For each case the loop prepares, zeroes the counter, runs the
// steps, checks at once, then waits for the run to settle and clears the selection.
TEST_F(AskRunTest, StepsThatActAtOnce) {
    files({"a.txt", "b.txt", "c.log", "Sub/inner.txt"}, {"r.txt"});
    auto* pane = controller->leftPane();
    int notifications = 0;
    // The observer holds a reference to the local counter, so it has to be removed before this
    // test body ends.
    const auto observer = settings->addObserver([&] { ++notifications; });
    auto& store = settings->store();

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<AskPlan::Step> steps;
        std::function<void()> check;
    };
    // The order of the cases matters, because settings and sidebar state carry over. The kind
    // column that one case flips on is the option "already set" in the next, and the sidebar
    // collapsed by one case is shown again by the one after it. A check undoes what later cases
    // could not live with, such as a sort, an extra tab or an open breakdown.
    const std::vector<Case> cases{
        {"sort by the column in use keeps the direction", [] {}, {AskPlan::Sort{SortColumn::name}},
         [&] { EXPECT_EQ(pane->activeTab().sort, (SortSpec{SortColumn::name, true})); }},
        {"sort by another column starts in that column's direction", [] {}, {AskPlan::Sort{SortColumn::size}},
         [&] {
             EXPECT_EQ(pane->activeTab().sort, (SortSpec{SortColumn::size, false}));
             // Back to the name column, because later cases compare selections in name order, for
             // example Sub, b.txt, c.log.
             pane->setSort(SortColumn::name);
         }},
        {"showHidden as it already is writes and posts nothing", [] {}, {AskPlan::ShowHidden{false}},
         [&] {
             EXPECT_EQ(notifications, 0);
             EXPECT_FALSE(store.boolValue(Preferences::showHiddenFilesKey));
         }},
        {"showHidden that changes posts once", [] {}, {AskPlan::ShowHidden{true}, AskPlan::ShowHidden{false}},
         [&] { EXPECT_EQ(notifications, 2); }},
        {"a view option without on flips", [] {}, {AskPlan::ViewOption{AskIntent::ViewOption::kindColumn, {}}},
         [&] {
             EXPECT_TRUE(store.boolValue(Preferences::showKindColumnKey));
             // The option starts off, so a single flip turns it on and posts once. It is left on
             // for the next case.
             EXPECT_EQ(notifications, 1);
         }},
        {"a view option already set does nothing", [] {},
         {AskPlan::ViewOption{AskIntent::ViewOption::kindColumn, true},
          AskPlan::ViewOption{AskIntent::ViewOption::directoriesFirst, true}},
         [&] {
             EXPECT_TRUE(store.boolValue(Preferences::showKindColumnKey));
             EXPECT_EQ(notifications, 0);
         }},
        {"the sidebar without on collapses a shown one", [] {},
         {AskPlan::ViewOption{AskIntent::ViewOption::sidebar, {}}},
         [&] { EXPECT_TRUE(controller->isSidebarCollapsed()); }},
        {"and shows a collapsed one, storing nothing", [] {},
         {AskPlan::ViewOption{AskIntent::ViewOption::sidebar, {}}, AskPlan::ViewOption{AskIntent::ViewOption::sidebar, true}},
         [&] {
             // The first step flips the sidebar from collapsed to shown; the second asks for shown
             // and finds it so. Had the second step flipped as well, it would be collapsed again.
             EXPECT_FALSE(controller->isSidebarCollapsed());
             EXPECT_EQ(notifications, 0);
         }},
        {"closeTab on the only tab does nothing and the run goes on", [] {},
         {AskPlan::CloseTab{}, AskPlan::Select{under(left, {"a.txt"})}},
         [&] {
             EXPECT_EQ(pane->tabs().size(), 1u);
             // The selection shows that the Select after the CloseTab still ran.
             EXPECT_EQ(selected(pane), std::vector<std::string>{"a.txt"});
         }},
        {"closeTab with two tabs closes the active one", [&] { pane->tabs().newTab(); }, {AskPlan::CloseTab{}},
         [&] { EXPECT_EQ(pane->tabs().size(), 1u); }},
        {"goUp in a breakdown goes up in the breakdown", [&] { pane->showBreakdown(left / "Sub"); }, {AskPlan::GoUp{}},
         [&] {
             // The assertion guards the dereference on the next line. Inside a lambda it leaves
             // only the lambda, so the loop carries on with the next case.
             ASSERT_TRUE(pane->breakdownView()->folder());
             EXPECT_EQ(*pane->breakdownView()->folder(), left);
             EXPECT_TRUE(pane->showsBreakdown());
             // Only the breakdown moves, from Sub up to its parent. The pane's own folder was the
             // parent all along and stays so.
             EXPECT_EQ(pane->directory(), left);
             pane->closeBreakdown();
         }},
        {"deselect of an item not selected keeps the selection", [&] { selectNames(pane, {"a.txt"}); },
         {AskPlan::Deselect{under(left, {"b.txt", "gone.txt"})}},
         [&] { EXPECT_EQ(selected(pane), std::vector<std::string>{"a.txt"}); }},
        {"deselect never adds", [&] { selectNames(pane, {"a.txt", "b.txt"}); },
         {AskPlan::Deselect{under(left, {"b.txt", "c.log"})}},
         [&] { EXPECT_EQ(selected(pane), std::vector<std::string>{"a.txt"}); }},
        {"invert selection", [&] { selectNames(pane, {"a.txt"}); }, {AskPlan::InvertSelection{}},
         [&] { EXPECT_EQ(selected(pane), (std::vector<std::string>{"Sub", "b.txt", "c.log"})); }},
        // Copy Item Name is off with nothing selected, so the run stops there.
        {"copyNames of nothing copies nothing", [] { QGuiApplication::clipboard()->setText("before"); },
         {AskPlan::CopyNames{}}, [] { EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")); }},
        {"copyNames one per line", [] {}, {AskPlan::CopyNames{under(left, {"a.txt", "Sub"})}},
         [] { EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a.txt\nSub")); }},
        {"swapPanes then select selects in the same pane, now showing the other folder", [] {},
         {AskPlan::SwapPanes{}, AskPlan::Select{under(right, {"r.txt"})}},
         [&] {
             EXPECT_EQ(pane->directory(), right);
             EXPECT_EQ(selected(pane), std::vector<std::string>{"r.txt"});
             EXPECT_TRUE(selected(controller->rightPane()).empty());
             // Swapping the tabs back returns both panes to their own folders, which the later
             // cases build their paths from.
             pane->tabs().swap(controller->rightPane()->tabs());
         }},
        {"addFavorite", [] {}, {AskPlan::AddFavorite{left / "Sub"}},
         [&] { EXPECT_TRUE(settings->isFavorite(left / "Sub")); }},
        {"a breakdown in the other pane makes that pane the active one", [] {},
         {AskPlan::Breakdown{left / "Sub", true}},
         [&] {
             auto* other = controller->rightPane();
             EXPECT_TRUE(other->showsBreakdown());
             EXPECT_EQ(controller->activePane(), other);
             EXPECT_FALSE(pane->showsBreakdown());
             other->closeBreakdown();
         }},
        {"a new tab; a select right after it acts on what is listed yet, which is nothing", [] {},
         {AskPlan::NewTab{}, AskPlan::Select{under(left, {"c.log"})}},
         [&] {
             // The count of two relies on the earlier closeTab cases having left a single tab.
             EXPECT_EQ(pane->tabs().size(), 2u);
             EXPECT_EQ(pane->tabs().activeIndex(), 1);
             EXPECT_TRUE(selected(pane).empty());
             pane->tabs().close(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Zeroed after prepare, so that posts caused by the preparation are not counted as the
        // run's.
        notifications = 0;
        const auto id = run(c.steps);
        // Everything of these steps is done by the time the run's id comes back.
        c.check();
        EXPECT_TRUE(waitSettled(id));
        pane->select({});
        // The breakdown case leaves the other pane active, and the cases expect to start from the
        // left one.
        controller->activate(pane, false);
    }
    settings->removeObserver(observer);
}

TEST_F(AskRunTest, OpeningStepsReachTheOtherPaneAndTheToolWindows) {
    files({"a.txt", "b.txt", "Sub/"}, {"r.txt"});
    auto* pane = controller->leftPane();
    auto* other = controller->rightPane();
    QSignalSpy otherLoads(other, &PaneViewController::loadFinished);

    // Reveal: in the other pane, as Reveal in Pane does, the first of them selected there.
    run({AskPlan::Reveal{under(left, {"a.txt", "b.txt"})}});
    // Waits for the selection as well as the load, because a finished load alone does not show
    // that the revealed item has been selected yet.
    ASSERT_TRUE(processUntil([&] { return otherLoads.count() > 0 && !selected(other).empty(); }));
    EXPECT_EQ(other->directory(), left);
    EXPECT_EQ(selected(other), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(controller->activePane(), other);
    // Both panes go back to their own folders, since the reveal left the right pane showing the
    // left folder.
    waitBoth([&] {
        pane->navigate(left);
        other->navigate(right);
    });

    // Sync: the step's first folder is the run's pane's; the window's sides are the panes'.
    for (auto side : {Side::left, Side::right}) {
        SCOPED_TRACE(side == Side::left ? "from the left pane" : "from the right pane");
        run({AskPlan::Sync{left / "Sub", right}}, side);
        auto* window = SyncWindowController::current();
        ASSERT_TRUE(window);
        // With the run in the left pane, Sub is the window's left folder. With the run in the
        // right pane the same step puts Sub on the right and the right folder on the left.
        const Path expectLeft = side == Side::left ? left / "Sub" : right;
        EXPECT_EQ(window->model()->left(), expectLeft);
        EXPECT_EQ(window->model()->right(), side == Side::left ? right : left / "Sub");
        window->close();
        processFor(20);
    }

    // Batch Rename starts from the plain rule; a replacement counts only with a text to find.
    struct Rename {
        std::optional<std::string> nameTemplate, find, replace;
        BatchRenameRule expected;
    };
    BatchRenameRule withTemplate;
    withTemplate.nameTemplate = "Invoice [C]";
    BatchRenameRule withFind;
    withFind.find = "a";
    // In the first row the find text is empty, so the replacement "x" is dropped and only the
    // template differs from the plain rule. In the second row there is no template and no
    // replacement, so only find is set.
    for (const auto& r : std::vector<Rename>{{"Invoice [C]", "", "x", withTemplate}, {{}, "a", {}, withFind}}) {
        run({AskPlan::BatchRename{under(left, {"a.txt", "b.txt"}), r.nameTemplate, r.find, r.replace}});
        auto* window = BatchRenameWindowController::current();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->model()->rule(), r.expected);
        EXPECT_EQ(window->model()->urls(), under(left, {"a.txt", "b.txt"}));
        window->close();
        processFor(20);
    }

    // Find: a search that runs is the user's and is left alone; otherwise the step's search starts.
    auto* search = SearchWindowController::show(left, controller->searchOwner());
    SearchModel& model = search->model();
    model.root = left.native();
    model.pattern = "a";
    model.start();
    // The search has to be still going when the first Find step arrives, or the checks that its
    // pattern and root survive would test nothing.
    ASSERT_TRUE(model.isSearching());
    run({AskPlan::Find{"*.log", right}});
    EXPECT_EQ(model.pattern, "a");
    EXPECT_EQ(model.root, left.native());
    ASSERT_TRUE(processUntil([&] { return !model.isSearching(); }));
    run({AskPlan::Find{"r*", right}});
    EXPECT_EQ(model.pattern, "r*");
    EXPECT_EQ(model.root, right.native());
    ASSERT_TRUE(processUntil([&] { return !model.isSearching(); }));
    // In the right folder only r.txt matches r*, so a single result shows that both the new
    // pattern and the new root were used.
    ASSERT_EQ(model.results().size(), 1u);
    EXPECT_EQ(model.results().front().name, "r.txt");
    search->close();
}

TEST_F(AskRunTest, ARunSettlesOnceAfterItsLastStepAndItsLastJob) {
    files({"a.txt", "taken/"});
    // Steps that all act at once: the signal comes after run() has returned the id.
    const auto first = run({AskPlan::Select{under(left, {"a.txt"})}});
    // A count of zero here means the caller holds the id before the signal goes out, so it can
    // match the signal to its run.
    EXPECT_EQ(settledCount(first), 0);
    EXPECT_TRUE(waitSettled(first));

    // A copy that waits at a conflict: not settled while the job runs.
    writeFile(right / "a.txt", "older");
    // The answer has to be queued before the run starts, since the copy meets the existing a.txt
    // in the right folder and asks.
    automation.conflictResponses = {ConflictDecision(ConflictChoice::replace)};
    const auto copy = run({AskPlan::Transfer{AskPlan::Kind::copy, under(left, {"a.txt"}), right}});
    EXPECT_NE(copy, first);
    EXPECT_TRUE(waitSettled(copy));
    EXPECT_FALSE(controller->jobs().anyRunning());

    // A run stopped by a step that fails.
    const auto stopped = run({AskPlan::CreateFolder{left / "taken"}, AskPlan::Select{under(left, {"a.txt"})}});
    EXPECT_TRUE(waitSettled(stopped));
    // The extra time gives a second signal for one of the ids the chance to arrive and be counted.
    processFor(100);
    for (auto id : {first, copy, stopped}) EXPECT_EQ(settledCount(id), 1) << id;
}

TEST_F(AskRunTest, EveryUndoEntryOfARunCarriesItsId) {
    files({"a.txt", "b.txt", "c.log", "d.txt", "e.txt"}, {"r.txt"});
    // Six steps on separate items, so none disturbs another's file. The order matters for Made,
    // which the first step creates and the last one copies into.
    const auto id = run({AskPlan::CreateFolder{left / "Made"}, AskPlan::Rename{left / "a.txt", "renamed.txt"},
                         AskPlan::Duplicate{under(left, {"b.txt"})}, AskPlan::Trash{under(left, {"c.log"})},
                         AskPlan::Compress{under(left, {"d.txt"}), left / "d.zip"},
                         AskPlan::Transfer{AskPlan::Kind::copy, under(left, {"e.txt"}), left / "Made"}});
    ASSERT_TRUE(waitSettled(id));
    EXPECT_TRUE(std::filesystem::exists(left / "renamed.txt"));
    EXPECT_TRUE(std::filesystem::exists(left / "b copy.txt"));
    EXPECT_TRUE(std::filesystem::exists(left / "d.zip"));
    EXPECT_TRUE(std::filesystem::exists(left / "Made/e.txt"));
    EXPECT_FALSE(std::filesystem::exists(left / "c.log"));
    auto& history = controller->undoCenter();
    // One entry per step, and all six carry the same id, including those for the compression and
    // the copy.
    EXPECT_EQ(history.undoTags(), std::vector<std::optional<std::int64_t>>(6, id));

    // The user's own work afterwards carries none, and a rename that hits a taken name (a move
    // that asks) carries the run's.
    selectNames(controller->leftPane(), {"e.txt"});
    command(Commands::copyToOtherPane);
    // The first run already made renamed.txt, so this rename collides. Keeping both gives "renamed
    // 2.txt".
    automation.conflictResponses = {ConflictDecision(ConflictChoice::keepBoth)};
    const auto second = run({AskPlan::Rename{left / "e.txt", "renamed.txt"}});
    ASSERT_TRUE(waitSettled(second));
    EXPECT_TRUE(std::filesystem::exists(left / "renamed 2.txt"));
    const auto tags = history.undoTags();
    ASSERT_GE(tags.size(), 2u);
    // Tags are listed newest first: the second run's rename, then the user's copy without an id.
    EXPECT_EQ(tags[0], second);
    EXPECT_EQ(tags[1], std::nullopt);

    // Undo and Redo keep an entry's id with it.
    undo();
    redo();
    // The rename was the newest entry, so it is the one undone and redone, and it comes back to
    // the front with its id.
    EXPECT_EQ(history.undoTags().front(), second);
}
