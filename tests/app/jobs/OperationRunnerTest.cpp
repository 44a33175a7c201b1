/*
 * Runs file operations as jobs on a live Qt event loop and checks what reaches the user and the
 * undo history: panels, conflict questions, end alerts and undo entries. A test starts a job,
 * stores the report its ended signal carries, and pumps events until that report is there, because
 * the work waits on a worker while panels and dialogs need the loop. The services of the fixture
 * point at its own jobs, undo center and question bridge, so effects are read there afterwards.
 * With the automation as answerer, answers come from its queues; with null, real dialogs show and
 * the test presses them.
 */
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/jobs/OperationRunner.h"
#include "app/jobs/ProgressPanel.h"
#include "app/kit/AlertDialog.h"
#include "app/kit/DialogAutomation.h"
#include "app/kit/QuestionBridge.h"
#include "core/localization/L10n.h"
#include "support/Files.h"
#include "support/OperationTestSupport.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

using namespace varomel;
using namespace varomel::app;
using varomel::test::Gate;
using varomel::test::processFor;
using varomel::test::press;
using varomel::test::processUntil;
using varomel::test::shownAlerts;

namespace {

// The report alerts the ends of operations show.
std::vector<QMessageBox*> shownReports() {
    std::vector<QMessageBox*> reports;
    for (auto* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) reports.push_back(box);
    return reports;
}

// Works on a list gathered before the first box closes, so closing one does not disturb the walk.
// The wait is bounded and its result unused: a box that lingers does not fail the test here.
void closeReports() {
    for (auto* box : shownReports()) box->done(0);
    processUntil([] { return shownReports().empty(); }, 1000);
}

// A panel that exists but is hidden does not count, so an empty result means that nothing is on
// the screen, not that no panel was made.
std::vector<ProgressPanel*> shownPanels() {
    std::vector<ProgressPanel*> panels;
    for (auto* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProgressPanel*>(w); p && p->isVisible()) panels.push_back(p);
    return panels;
}

class OperationRunnerTest : public ::testing::Test {
protected:
    // Undo gets services without an answerer and a trash of its own: the item is renamed into a
    // folder of the temporary directory, and the path returned tells where it lies now. This keeps
    // the user's real trash out of the tests.
    OperationRunnerTest() {
        undo.setServices(services(nullptr));
        undo.setTrash([this](const Path& item) -> std::optional<Path> {
            auto aside = dir.mkdir("trash") / item.filename();
            std::filesystem::rename(item, aside);
            return aside;
        });
    }
    // The order matters. The gate opens first, because stopAll waits for running work and would
    // hang on a worker still held there. Events then run for a moment while the members that late
    // callbacks point at are alive; once this body ends, the members go in reverse order, gate and
    // jobs first. Tests that have opened the gate already open it here a second time.
    ~OperationRunnerTest() override {
        gate.open();  // a worker a failed test left waiting
        jobs.stopAll();
        processFor(50);
    }

    // Makes a new value on each call, but the pointers in it lead to the same bridge, undo center
    // and jobs, so operations started from separate calls share them. Only the answerer differs.
    // The result must not outlive the fixture.
    OperationServices services(DialogAnswerer* answerer) {
        OperationServices s{Dialogs(answerer), &bridge, &undo, {}};
        s.jobs = &jobs;
        // Stands in for the trash when an operation puts a replaced item aside: the item moves to
        // a folder in the temporary directory and its new path goes back to the caller.
        s.replacedItemDisposer = [this](const Path& item) -> std::optional<Path> {
            auto aside = dir.mkdir("displaced") / item.filename();
            std::filesystem::rename(item, aside);
            return aside;
        };
        return s;
    }

    // Keeps the job's report in `into` once the job has ended.
    static Job* keep(Job* job, std::optional<OperationReport>& into) {
        // The connection has no context object, so it lasts as long as the job and writes through
        // the reference: `into` must live until the job has ended. Callers connect before they
        // pump events again. The job is returned so that the call can be nested in
        // OperationRunner::of.
        QObject::connect(job, &Job::ended, [&into](const OperationReport& report) { into = report; });
        return job;
    }

    // Runs until the report has come, and returns it.
    OperationReport waitFor(const std::optional<OperationReport>& report) {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a timeout the caller goes on with an empty report instead of reading an
        // unset optional.
        EXPECT_TRUE(processUntil([&] { return report.has_value(); }));
        return report.value_or(OperationReport{});
    }

    // Declaration order counts: the directory must exist before the guard below makes a folder in
    // it, and it is removed after the jobs, which may still hold files there, are gone.
    varomel::test::English english;
    varomel::test::TempDir dir;
    // The freedesktop trash lies under XDG_DATA_HOME, so pointing the variable into the temporary
    // directory keeps anything that looks there away from the user's own data.
    varomel::test::EnvironmentGuard dataHome{"XDG_DATA_HOME", dir.mkdir("data")};
    DialogAutomation automation;
    QuestionBridge bridge;
    FileUndoCenter undo;
    Jobs jobs;
    Gate gate;  // where a test's work waits
};

// The work returns at once with one undo change and one failure, so a single run shows the whole
// order of an end: undo entry, ended signal, alert. The slot takes its counts at the moment of the
// signal, and they are compared with the state after more events have run.
TEST_F(OperationRunnerTest, WorkEndingWithinTheDelayShowsNoPanelYetCompletesRecordsAndAlerts) {
    std::optional<OperationReport> done;
    int panelsSeen = 0;
    // Whoever the job is handed to hears of its end after the undo entry is there and before the alert.
    std::vector<std::string> alertsWhenEnded;
    int entriesWhenEnded = 0;
    Job* job = OperationRunner::run(services(&automation), "Copying", L("Copy"), "", nullptr,
                                    [&](const OperationContext&) {
                                        OperationReport report;
                                        // Nothing is created on disk. The runner records the
                                        // change from the report alone, which is enough to count
                                        // entries and read the menu title.
                                        report.undoChanges.push_back(UndoChange::created(dir / "made"));
                                        report.failures.emplace_back(dir / "x", FileOperationError::itemMissing(dir / "x"));
                                        return report;
                                    });
    QObject::connect(job, &Job::ended, [&](const OperationReport& report) {
        panelsSeen += static_cast<int>(shownPanels().size());
        alertsWhenEnded = automation.alerts;
        entriesWhenEnded = static_cast<int>(undo.recorded());
        done = report;
    });
    EXPECT_EQ(waitFor(done).failures.size(), 1u);
    // Gives a belated panel time to appear: 700 is well past the 390 that the slow-work test takes
    // as the least delay. Running out of time is the good outcome here, so the result is not used.
    // The alert, which follows the ended signal, also gets its chance to come.
    processUntil([&] { return !shownPanels().empty(); }, 700);
    EXPECT_EQ(panelsSeen, 0);
    EXPECT_TRUE(alertsWhenEnded.empty());
    EXPECT_EQ(entriesWhenEnded, 1);
    EXPECT_TRUE(shownPanels().empty());
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Copy finished with 1 problem."});
    EXPECT_EQ(undo.recorded(), 1);
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Copy");
}

// First an empty report, which must leave the undo history as it was, then a real move to the
// trash. The entry must read “Move to Trash”, while the alert of the same operation begins with
// “Moving to the Trash”, as the next test shows.
TEST_F(OperationRunnerTest, ReportsWithoutChangesAddNoEntryAndEntriesTakeTheUndoNameOverTheVerb) {
    std::optional<OperationReport> first, second;
    keep(OperationRunner::run(services(&automation), "t", "Copy", "", nullptr,
                              [](const OperationContext&) { return OperationReport{}; }),
         first);
    waitFor(first);
    EXPECT_EQ(undo.recorded(), 0);
    EXPECT_FALSE(undo.canUndo());

    auto path = dir.write("a.txt", "a");
    keep(OperationRunner::trash(services(&automation), {path}, nullptr), second);
    auto report = waitFor(second);
    ASSERT_EQ(report.completed.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(undo.undoActionName(), "Move to Trash");
    EXPECT_TRUE(automation.alerts.empty());
}

// Title and detail are read before any events are pumped, so they come from the request and not
// from its outcome. The detail names the folder holding the item, even though the item does not
// exist. The missing item becomes the one problem in the alert, and with nothing moved there is
// nothing to undo.
TEST_F(OperationRunnerTest, TrashTitlesCountEvenOneItemAndItsAlertNamesTheOperation) {
    std::optional<OperationReport> done;
    auto* runner = OperationRunner::of(keep(OperationRunner::trash(services(&automation), {dir / "missing"}, nullptr), done));
    EXPECT_EQ(runner->title(), "Moving 1 item to the Trash");
    EXPECT_EQ(runner->detail(), "From: " + dir.path().native());
    waitFor(done);
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Moving to the Trash finished with 1 problem."});
    EXPECT_EQ(undo.recorded(), 0);
}

// One source is named, two or more are counted. The last case holds a right-to-left override,
// which would make “evil”, the override and “txt.exe” read as “evilexe.txt” on screen; writing the
// character as a code keeps the true ending visible.
TEST_F(OperationRunnerTest, TransferTitlesNameOneSourceAndCountSeveral) {
    using Action = TransferAction;
    struct Case {
        Action action;
        std::vector<Path> sources;
        std::string title;
    } cases[] = {
        {Action::copy, {"/a/b/report.txt"}, "Copying “report.txt”"},
        {Action::move, {"/a/b/x", "/a/b/y"}, "Moving 2 items"},
        {Action::rename, {"/a/b/x"}, "Renaming “x”"},
        {Action::rename, {"/a/b/x", "/a/b/y", "/a/b/z"}, "Renaming 3 items"},
        {Action::copy, {"/a/b/evil\u202Etxt.exe"}, "Copying “evil‹U+202E›txt.exe”"},
    };
    for (const auto& c : cases) EXPECT_EQ(OperationRunner::transferTitle(c.action, c.sources), c.title);
    // The first source decides the From line: of /a/b/x and /c/y only /a/b is shown. Without
    // sources the line stays, with nothing after the colon.
    EXPECT_EQ(OperationRunner::transferDetail({"/a/b/x", "/c/y"}, "/d/e"), "From: /a/b\nTo: /d/e");
    EXPECT_EQ(OperationRunner::transferDetail({}, "/d/e"), "From: \nTo: /d/e");
}

// The gate holds the work halfway, which leaves time to look at the panel, press Cancel and see
// that nothing ends before the work returns. The change reported before the gate must survive the
// cancellation as an undo entry.
TEST_F(OperationRunnerTest, SlowWorkShowsItsPanelLateAndCancelWaitsForTheWorkToReturn) {
    std::optional<OperationReport> done;
    QElapsedTimer clock;
    clock.start();
    Job* job = OperationRunner::run(
        services(&automation), "Copying 3 items", "Copy", "From: /a\nTo: /b", nullptr,
        [&](const OperationContext& context) {
            context.progress->update([](OperationProgress& p) {
                p.phase = OperationProgress::Phase::working;
                p.totalItems = 3;
                p.completedItems = 1;
                p.currentPath = "/a/x\u202Ey";
            });
            OperationReport report;
            report.undoChanges.push_back(UndoChange::created(dir / "first"));
            // The flag is read after the gate, so it shows the Cancel pressed while the work was
            // held. Read before the wait, it would still be false.
            gate.wait();
            report.cancelled = context.isCancelled();
            return report;
        });
    keep(job, done);
    auto* runner = OperationRunner::of(job);

    ASSERT_TRUE(processUntil([&] { return runner->panel() && runner->panel()->isVisible(); }));
    // Only a lower bound: a busy machine may show the panel later, but it must not come at once.
    // The clock started before the job did, so starting the job is included in the time.
    EXPECT_GE(clock.elapsed(), 390);
    auto* panel = runner->panel();
    // A tool window shown without activation leaves the keyboard focus with the window the user is
    // working in.
    EXPECT_TRUE(panel->windowFlags() & Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    // The panel's text can carry left-to-right marks (U+200E), which are invisible but count in a
    // comparison, so they are taken out first.
    EXPECT_EQ(panel->titleText().remove(QChar(0x200E)), QStringLiteral("Copying 3 items"));
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("1 of 3 items"));
    EXPECT_EQ(Dialogs::withoutIsolation(panel->currentText().remove(QChar(0x200E)).toStdString()), "/a/x‹U+202E›y");

    panel->cancelButton()->click();
    EXPECT_FALSE(panel->cancelButton()->isEnabled());
    EXPECT_EQ(panel->cancelButton()->text(), QStringLiteral("Cancelling…"));
    // Time for a panel that closed too early to disappear, or for a report that came too early to
    // arrive.
    processFor(200);
    EXPECT_TRUE(runner->panel() && runner->panel()->isVisible());  // until the work returns
    EXPECT_FALSE(done);

    gate.open();
    auto report = waitFor(done);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(shownPanels().empty());
    EXPECT_TRUE(automation.alerts.empty());  // a cancellation without failures
    EXPECT_EQ(undo.recorded(), 1);           // what was done before it can still be undone
}

// The panel of an operation belongs to the window the operation was started from. Escape, once
// the user has brought the panel to the front, and the window manager's close button are Cancel:
// the panel says so and stays until the work has stopped. Closed along with every window (on the
// way to quitting, which asks next), the operation goes on and its panel comes back.
TEST_F(OperationRunnerTest, EscapeAndTheCloseButtonCancelAndTheOperationNeverRunsWithoutItsPanel) {
    // Each case runs its own operation, held by its own gate, so the act always meets a visible
    // panel with unfinished work behind it. The `cancels` field then decides both the button's
    // text and the flag in the report.
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    window.show();
    struct Case {
        const char* how;
        std::function<void(ProgressPanel*)> act;
        bool cancels;
    } cases[] = {
        {"Escape",
         [](ProgressPanel* panel) {
             // Escape counts as the user's only in the active window, and the panel shows without
             // activating, so it is brought to the front first. A failed ASSERT leaves just this
             // lambda, not the test.
             panel->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
             QTest::keyClick(panel, Qt::Key_Escape);
         },
         true},
        {"the window manager's close button",
         [](ProgressPanel* panel) {
             QCloseEvent close;
             // Qt marks events from the window system as spontaneous, while QWidget::close() sends
             // one that is not. Setting the mark by hand is what sets this case apart from the
             // last one, which must not cancel.
             QSpontaneKeyEvent::setSpontaneous(&close);
             QApplication::instance()->notify(panel, &close);
         },
         true},
        {"closing every window", [](ProgressPanel* panel) { panel->close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Gate held;
        std::optional<OperationReport> done;
        auto* runner = OperationRunner::of(keep(OperationRunner::run(services(&automation), "Copying “big”", "Copy", "",
                                                                     &window,
                                                                     [&](const OperationContext& context) {
                                                                         held.wait();
                                                                         OperationReport report;
                                                                         report.cancelled = context.isCancelled();
                                                                         return report;
                                                                     }),
                                                done));
        ASSERT_TRUE(processUntil([&] { return runner->panel() && runner->panel()->isVisible(); }));
        ProgressPanel* panel = runner->panel();
        c.act(panel);
        // The last case closes the panel, and it has to come back; the pause lets that happen
        // before its visibility is checked. The same panel object is looked at before and after.
        processFor(100);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->cancelButton()->text(), c.cancels ? QStringLiteral("Cancelling…") : QStringLiteral("Cancel"));
        EXPECT_FALSE(done);
        held.open();
        EXPECT_EQ(waitFor(done).cancelled, c.cancels);
        EXPECT_TRUE(shownPanels().empty());
    }
}

// Both jobs start before the loop runs again and wait at the same gate, so the two panels are up
// together. Opening the gate once lets both end.
TEST_F(OperationRunnerTest, TwoOperationsStartedTogetherShowTwoPanelsAtOnePlace) {
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    window.show();
    auto work = [&](const OperationContext&) {
        gate.wait();
        return OperationReport{};
    };
    auto* first = OperationRunner::of(OperationRunner::run(services(&automation), "one", "Copy", "", &window, work));
    auto* second = OperationRunner::of(OperationRunner::run(services(&automation), "two", "Copy", "", &window, work));
    ASSERT_TRUE(processUntil([&] { return first->panel() && second->panel(); }));
    EXPECT_EQ(first->panel()->pos(), second->panel()->pos());
    // Measured from the top of the frame, title bar included: with the frame's top at 100, the
    // panel sits at 180. The centres may differ by one pixel, as halving an odd width rounds.
    EXPECT_EQ(first->panel()->pos().y() - window.frameGeometry().top(), 80);
    EXPECT_NEAR(first->panel()->frameGeometry().center().x(), window.frameGeometry().center().x(), 1);
    gate.open();
    EXPECT_TRUE(processUntil([&] { return !jobs.anyRunning(); }));
}

// Three files meet three files of the same names.
class ConflictingCopy : public OperationRunnerTest {
protected:
    // The contents differ between the two sides, so reading a destination file later tells whether
    // it was replaced.
    void SetUp() override {
        for (auto name : {"a", "b", "c"}) {
            sources.push_back(dir.write("src/" + std::string(name), "new"));
            dir.write("dst/" + std::string(name), "old");
        }
    }
    // Sets no conflict policy, so conflicts go to the answerer. Events are pumped until the report
    // is there, so the caller can check files and alerts straight after.
    OperationReport copy(DialogAnswerer* answerer) {
        std::optional<OperationReport> done;
        keep(OperationRunner::transfer(services(answerer),
                                       {.action = TransferAction::copy, .sources = sources, .destination = dir / "dst"}, nullptr),
             done);
        return waitFor(done);
    }
    std::vector<Path> sources;
};

TEST_F(ConflictingCopy, EachConflictIsAskedUnlessTheAnswerAppliesToAllRemaining) {
    automation.conflictResponses = {ConflictDecision(ConflictChoice::replace)};
    auto report = copy(&automation);  // a is replaced; b and c get the empty queue's skip
    EXPECT_EQ(automation.prompts, (std::vector<std::string>{"Conflict: a", "Conflict: b", "Conflict: c"}));
    EXPECT_EQ(varomel::test::contents(dir / "dst/a"), "new");
    EXPECT_EQ(varomel::test::contents(dir / "dst/b"), "old");
    EXPECT_EQ(report.skipped.size(), 2u);
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Copy finished."});  // the skips are said

    automation.alerts.clear();

    // The automation keeps adding to its lists, so they are emptied before the second run. The
    // copy left the sources in place, and all three names still exist at the destination, so the
    // same conflicts come up again; this time the first answer covers b and c too.
    automation.prompts.clear();
    automation.conflictResponses = {ConflictDecision(ConflictChoice::replace, true)};
    copy(&automation);
    EXPECT_EQ(automation.prompts, std::vector<std::string>{"Conflict: a"});
    for (auto name : {"a", "b", "c"}) EXPECT_EQ(varomel::test::contents(dir / "dst" / name), "new");
    EXPECT_EQ(undo.undoActionName(), "Copy");
    EXPECT_TRUE(automation.alerts.empty());  // nothing left out, nothing to say
}

// An answer that leaves an item where it is, whether Skip or a Replace if Older or Replace if
// Different that found nothing to replace, is said at the end with how many items it left.
TEST_F(ConflictingCopy, TheEndSaysHowManyItemsEachAnswerSkipped) {
    namespace fs = std::filesystem;
    // One moment serves for all the file times below, so the dates of a and b are exactly equal on
    // both sides and do not drift apart between two readings of the clock.
    const auto now = fs::file_time_type::clock::now();
    struct Case {
        const char* what;
        std::optional<ConflictChoice> policy;
        std::vector<ConflictDecision> answers;
        std::string body;
    } cases[] = {
        {"Replace if Different: a and b alike", ConflictChoice::replaceIfDifferent, {},
         "1 of 3 items copied. Skipped: 2.\nSkipped by “Replace if Different” (same size and date): 2."},
        {"answered one by one", std::nullopt,
         {ConflictDecision(ConflictChoice::replaceIfOlder), ConflictDecision(ConflictChoice::skip),
          ConflictDecision(ConflictChoice::replace)},
         "1 of 3 items copied. Skipped: 2.\nSkipped by “Skip”: 1.\nSkipped by “Replace if Older” (the existing item was "
         "not older): 1."},
    };
    // In the first case a and b match in size and date and are skipped, while c has 3 bytes
    // against 5 and is replaced. In the second, a is skipped because its twin has the same date
    // and is not older, b by the plain Skip, and c is replaced. Both give 1 copied and 2 skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // a and b as they are at the destination; c larger and older there.
        for (auto name : {"a", "b"}) {
            dir.write("src/" + std::string(name), "old");
            dir.write("dst/" + std::string(name), "old");
            // Set after the writing, since writing a file renews its time.
            fs::last_write_time(dir / "src" / name, now - std::chrono::hours(2));
            fs::last_write_time(dir / "dst" / name, now - std::chrono::hours(2));
        }
        // Written anew for each case, because the case before has replaced the destination's c and
        // would leave no difference to find.
        dir.write("src/c", "new");
        dir.write("dst/c", "older");
        fs::last_write_time(dir / "dst/c", now - std::chrono::hours(3));
        automation.alerts.clear();
        automation.alertBodies.clear();
        automation.conflictResponses = {c.answers.begin(), c.answers.end()};
        std::optional<OperationReport> done;
        keep(OperationRunner::transfer(services(&automation),
                                       {.action = TransferAction::copy, .sources = sources, .destination = dir / "dst",
                                        .conflictPolicy = c.policy},
                                       nullptr),
             done);
        waitFor(done);
        EXPECT_EQ(varomel::test::contents(dir / "dst/c"), "new");
        EXPECT_EQ(automation.alerts, std::vector<std::string>{"Copy finished."});
        EXPECT_EQ(automation.alertBodies, std::vector<std::string>{c.body});
    }
}

// A folder merged into one of its name in a move stays behind with what was skipped in it, and
// the end says why.
TEST_F(OperationRunnerTest, AMoveThatMergesAndSkipsSaysWhyTheFolderStays) {
    dir.write("src/Photos/one.jpg", "new");
    dir.write("src/Photos/two.jpg", "two");
    dir.write("dst/Photos/one.jpg", "old");
    std::optional<OperationReport> done;
    keep(OperationRunner::transfer(services(&automation),
                                   {.action = TransferAction::move, .sources = {dir / "src/Photos"},
                                    .destination = dir / "dst", .conflictPolicy = ConflictChoice::skip,
                                    .mergeFolders = true},
                                   nullptr),
         done);
    waitFor(done);
    EXPECT_EQ(varomel::test::namesIn(dir / "src/Photos"), std::vector<std::string>{"one.jpg"});
    EXPECT_EQ(varomel::test::namesIn(dir / "dst/Photos"), (std::vector<std::string>{"one.jpg", "two.jpg"}));
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Move finished."});
    EXPECT_EQ(automation.alertBodies,
              std::vector<std::string>{"“Photos” stays where it was, holding the items that were skipped.\n"
                                       "1 of 2 items moved. Skipped: 1.\nSkipped by “Skip”: 1."});
}

// Runs with real dialogs and presses Skip in each. Skipping changes no file, so the same sources
// meet the same conflicts again in the next case.
TEST_F(ConflictingCopy, ApplyToAllIsOfferedOnlyWhileMoreConflictsMayFollow) {
    // A name whose question takes a line more than the questions before it.
    const std::string longName = "quarterly-report-draft-second-version-with-the-notes-of-the-finance-department.txt";
    const Path longer = dir.write("src/" + longName, "new");
    dir.write("dst/" + longName, "old");
    struct Case {
        std::vector<Path> sources;
        std::vector<bool> offered;  // the box, conflict by conflict: gone for the last, which nothing follows
    } cases[] = {{{sources[0]}, {false}},
                 {{sources[0], sources[1]}, {true, false}},
                 {{sources[0], sources[1], longer}, {true, true, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sources.size());
        std::optional<OperationReport> done;
        keep(OperationRunner::transfer(services(nullptr),
                                       {.action = TransferAction::copy, .sources = c.sources, .destination = dir / "dst"}, nullptr),
             done);
        std::vector<bool> offered;
        std::vector<std::vector<QRect>> buttons;  // where each dialog's buttons stood on the screen
        // One round for each question. The loop ends when the report comes, or when neither a
        // report nor a dialog appears in time; the comparison after it then shows any question
        // that was missed.
        while (!done) {
            if (!processUntil([&] { return done || !shownAlerts().empty(); })) break;
            if (done) break;
            auto* alert = qobject_cast<AlertDialog*>(shownAlerts().front());
            ASSERT_TRUE(alert);
            // Screen coordinates, because each question may be a window of its own: places inside
            // the dialog would not show that the window itself had moved.
            auto places = [alert] {
                std::vector<QRect> rects;
                for (int i = 0; i < alert->buttonCount(); ++i)
                    rects.emplace_back(alert->button(i)->mapToGlobal(QPoint(0, 0)), alert->button(i)->size());
                return rects;
            };
            // Read once the dialog has taken its size and place: when a round of events moves
            // no button.
            std::vector<QRect> seen;
            ASSERT_TRUE(processUntil([&] {
                auto now = places();
                const bool still = now == seen;
                seen = std::move(now);
                return still;
            }));
            offered.push_back(alert->suppression() && alert->suppression()->isVisibleTo(alert));
            buttons.push_back(seen);
            press(alert, QStringLiteral("Skip"));
            // Waits until the answered dialog has gone, so the next round does not read it a
            // second time.
            processUntil([&] { return done || shownAlerts().empty(); });
        }
        EXPECT_EQ(offered, c.offered);
        // From one conflict to the next every button stays where it was, under the pointer that
        // pressed the one before, also where the next question is longer.
        for (std::size_t i = 1; i < buttons.size(); ++i) EXPECT_EQ(buttons[0], buttons[i]) << "conflict " << i + 1;
        // The end says what was skipped.
        ASSERT_TRUE(processUntil([] { return !shownReports().empty(); }));
        // Closed before the next case starts, so that its loop finds no dialog left from this one.
        closeReports();
    }
}

// Two copies with one conflict each share the question bridge. Which of them asks first is left
// open, so the checks at the end add up both reports: one skipped and one completed between them.
TEST_F(ConflictingCopy, OnlyOneConflictDialogShowsAtATime) {
    std::optional<OperationReport> first, second;
    auto start = [&](const Path& source, std::optional<OperationReport>& done) {
        keep(OperationRunner::transfer(services(nullptr),
                                       {.action = TransferAction::copy, .sources = {source}, .destination = dir / "dst"}, nullptr),
             done);
    };
    start(sources[0], first);
    start(sources[1], second);
    ASSERT_TRUE(processUntil([] { return !shownAlerts().empty(); }));
    // Leaves time for a second question to show if it were going to.
    processFor(300);
    ASSERT_EQ(shownAlerts().size(), 1u);
    press(shownAlerts().front(), QStringLiteral("Skip"));
    // The skipping copy's end is said in an alert of its own, beside the other copy's question.
    auto question = [] {
        for (auto* alert : shownAlerts())
            if (alert->suppression()) return alert;
        return static_cast<AlertDialog*>(nullptr);
    };
    ASSERT_TRUE(processUntil([&] { return (first || second) && question(); }));
    press(question(), QStringLiteral("Replace"));
    ASSERT_TRUE(processUntil([&] { return first && second; }));
    EXPECT_EQ(first->skipped.size() + second->skipped.size(), 1u);
    EXPECT_EQ(first->completed.size() + second->completed.size(), 1u);
    closeReports();
}

// The fresh file comes first and meets no conflict, so it is already copied when the question
// about a appears. Stopping then has to end a worker that waits for an answer nobody will give.
TEST_F(ConflictingCopy, StoppingEverythingAnswersTheWaitingConflictAndKeepsWhatWasDone) {
    auto fresh = dir.write("src/fresh", "fresh");
    std::optional<OperationReport> done;
    keep(OperationRunner::transfer(
             services(nullptr),
             {.action = TransferAction::copy, .sources = {fresh, sources[0], sources[1]}, .destination = dir / "dst"}, nullptr),
         done);
    ASSERT_TRUE(processUntil([] { return !shownAlerts().empty(); }));

    jobs.stopAll();
    // No events are pumped in between: stopAll itself must bring the job to its end and deliver
    // the report before it returns. The dialog may take a few more events to disappear, hence the
    // wait further down.
    EXPECT_FALSE(jobs.anyRunning());
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->cancelled);
    EXPECT_EQ(undo.recorded(), 1);  // the fresh copy can be undone
    EXPECT_EQ(varomel::test::namesIn(dir / "dst"), (std::vector<std::string>{"a", "b", "c", "fresh"}));
    EXPECT_EQ(varomel::test::contents(dir / "dst/a"), "old");
    processUntil([] { return shownAlerts().empty(); }, 1000);
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(OperationRunnerTest, QuittingDuringAReplacingCopyLeavesNoTemporaryName) {
    constexpr std::int64_t gib = std::int64_t(1) << 30;
    // A file of 1 << 30 bytes (1,073,741,824) gives the copy enough to do to be caught midway,
    // while being sparse keeps it from filling the disk.
    auto big = dir.mkdir("src") / "big";
    ASSERT_TRUE(varomel::test::writeSparseFile(big, gib, std::int64_t(1) << 20));
    dir.write("dst/big", "old");
    std::optional<OperationReport> done;
    keep(OperationRunner::transfer(services(&automation),
                                   {.action = TransferAction::copy, .sources = {big}, .destination = dir / "dst",
                                    .conflictPolicy = ConflictChoice::replace},
                                   nullptr),
         done);
    // The destination starts with one name, so a second one means that the copy is writing beside
    // the old file. A copy that finishes first ends the wait too.
    processUntil([&] { return done || varomel::test::namesIn(dir / "dst").size() > 1; });
    jobs.stopAll();
    EXPECT_TRUE(done.has_value());
    auto names = varomel::test::namesIn(dir / "dst");
    EXPECT_EQ(names, std::vector<std::string>{"big"});  // nothing left under a hidden name
    // Stopping races with the copy, so both ends are accepted: the 3 bytes of “old” or the full
    // new size. Any size in between would be a half-written file under the real name.
    EXPECT_TRUE(std::filesystem::file_size(dir / "dst/big") == 3 || std::filesystem::file_size(dir / "dst/big") == gib);
}

}  // namespace
