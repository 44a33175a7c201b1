/*
 * Tests the parts a self-test run is built from: its report and output folder, the helpers its
 * checks use, its coroutine tasks, its temporary home and the folder for replaced items. Tasks
 * need an event loop to make progress, so runToEnd drives them before their results are read. Two
 * pieces of state reach beyond a single object: the output folder, set and cleared around the
 * report test, and the environment variables that ThrowAwayHome redirects.
 */
#include "app/selftest/SelfTestHolding.h"
#include "app/selftest/SelfTestHome.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/selftest/SelfTestTask.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

using namespace varomel;
using namespace varomel::app;
using namespace varomel::app::SelfTest;
namespace fs = std::filesystem;

namespace {

// Runs a task to its end on this thread's event loop.
template <typename T>
void runToEnd(Task<T>& task) {
    // A task waiting in sleep or waitUntil goes on only while events are processed, hence the loop
    // below. It gives up after 10 seconds, leaving done() false, so a task that never finishes
    // cannot hang the test program.
    task.start();
    QElapsedTimer clock;
    clock.start();
    while (!task.done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Records the given numbers of checks in a fresh report, named p0, p1 and so on, in the order
// passed, failed, skipped. The failures are worded as an aborted run words them.
Report::Counts countsOf(int passed, int failed, int skipped) {
    Report report;
    for (int i = 0; i < passed; ++i) report.pass("p" + std::to_string(i));
    for (int i = 0; i < failed; ++i) report.fail("Self-test aborted: f" + std::to_string(i));
    for (int i = 0; i < skipped; ++i) report.skip("s" + std::to_string(i));
    return report.counts();
}

}  // namespace

TEST(SelfTestReport, SummaryAndExitStatus) {
    // Status 0 takes at least one pass and no failure; a skipped check neither causes nor prevents
    // it. The summary names skipped checks only when there are some.
    struct Case {
        int passed, failed, skipped;
        const char* summary;
        int status;
    } cases[] = {
        {12, 0, 0, "12 passed, 0 failed", 0},
        {3, 0, 1, "3 passed, 0 failed, 1 skipped", 0},
        {4, 1, 0, "4 passed, 1 failed", 1},   // an abort after some checks
        {0, 0, 2, "0 passed, 0 failed, 2 skipped", 1},  // nothing passed
        {0, 0, 0, "0 passed, 0 failed", 1},
    };
    for (const auto& c : cases) {
        const auto counts = countsOf(c.passed, c.failed, c.skipped);
        EXPECT_EQ(summaryLine(counts), c.summary);
        EXPECT_EQ(exitStatus(counts), c.status) << c.summary;
    }
    // The heading lines, the checks and the summary are set apart by one empty line each, and the
    // text ends without a line feed.
    const auto text = reportText({"Title", "Output folder: /x"}, countsOf(1, 1, 0));
    EXPECT_EQ(text, "Title\nOutput folder: /x\n\nPASS  p0\nFAIL  Self-test aborted: f0\n\n1 passed, 1 failed");
}

TEST(SelfTestReport, OutputFolderIsTheWritableFolderAfterTheOption) {
    test::TempDir dir;
    // A plain file where a parent folder would have to be makes the path "plain file/under"
    // impossible to create.
    dir.write("plain file", "x");
    const std::string latin1 = "caf\xe9 r\xe9sultats";
    // The argument counts only directly after the first --self-test, and neither when it is empty
    // nor when it is another option. A relative name is joined to the folder passed in, and its
    // bytes are kept even where they are not UTF-8, as in latin1.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<fs::path> expected;
    } cases[] = {
        {{"varomel", "--self-test"}, std::nullopt},
        {{"varomel", "--self-test", "--layout-direction=rtl"}, std::nullopt},
        {{"varomel", "--self-test", ""}, std::nullopt},
        {{"varomel", "--self-test", (dir / "plain file/under").native()}, std::nullopt},
        {{"varomel", "--showcase", "elsewhere"}, std::nullopt},
        {{"varomel", "--self-test", "report dir/deeper"}, dir / "report dir/deeper"},
        {{"varomel", "--self-test", latin1}, dir / latin1},
        {{"varomel", "--self-test", (dir / "abs").native(), "--self-test", "second"}, dir / "abs"},
    };
    for (const auto& c : cases) {
        const auto got = requestedOutputFolder(c.arguments, dir.path());
        EXPECT_EQ(got, c.expected) << (c.arguments.size() > 2 ? c.arguments[2] : "(none)");
        if (got) {
            // Asking for the folder also makes it, missing parents included, as "report
            // dir/deeper" needs.
            EXPECT_TRUE(fs::is_directory(*got));
        }
    }
    // "second" follows a repeated option in the last case; ignoring it also means not creating it.
    EXPECT_FALSE(fs::exists(dir / "second"));

    // Without one, a new folder of its own in the temporary folder.
    const auto fallback = chooseOutputFolder({"varomel", "--self-test"}, dir.path());
    EXPECT_EQ(fallback.parent_path(), dir.path());
    EXPECT_EQ(fallback.filename().native().rfind("VaromelSelfTest-", 0), 0u);
    EXPECT_TRUE(fs::is_directory(fallback));
    // The same call again must give another folder, so that two runs do not mix their output.
    EXPECT_NE(chooseOutputFolder({"varomel", "--self-test"}, dir.path()), fallback);
}

TEST(SelfTestReport, ReportFileIsWrittenWholeWithoutTrailingLineFeed) {
    test::TempDir dir;
    // The folder does not exist yet, and \xff makes its name invalid UTF-8. Writing the report has
    // to cope with both.
    const fs::path folder = dir / "out\xff put";
    setOutputFolder(folder);
    Report report;
    report.pass("one");
    // Capturing starts after the check was recorded, so the output compared below comes from
    // writeReport alone.
    testing::internal::CaptureStdout();
    writeReport(report.counts());
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string written = test::contents(folder / "self-test-report.txt");
    ASSERT_FALSE(written.empty());
    const std::string last = "\n1 passed, 0 failed";
    ASSERT_GE(written.size(), last.size());
    EXPECT_EQ(written.substr(written.size() - last.size()), last);  // no line feed after it
    // The terminal gets the same text as the file, plus the line feed that the file leaves out.
    EXPECT_EQ(printed, written + "\n");
    EXPECT_NE(written.find("Output folder: "), std::string::npos);
    EXPECT_EQ(test::namesIn(folder), std::vector<std::string>{"self-test-report.txt"});
    // The output folder outlives this test while the temporary one does not, so it is set back to
    // empty.
    setOutputFolder({});
}

TEST(SelfTestPrimitives, MatchesFormatWhateverWasInserted) {
    test::English english;
    const std::string key = "No files match %@ in %@.";
    EXPECT_FALSE(matchesFormat(std::nullopt, key));
    EXPECT_TRUE(matchesFormat(L(key, "*.txt", "/tmp/a b"), key));  // isolated by L
    EXPECT_TRUE(matchesFormat(std::string("No files match x in y."), key));
    // Directional isolates around an inserted value belong to neither the value nor the fixed
    // text, so they must not spoil the match.
    EXPECT_TRUE(matchesFormat(std::string("No files match \u2068x\u2069 in \u2066/y\u2069."), key));
    EXPECT_FALSE(matchesFormat(std::string("No files match x within y."), key));
    EXPECT_FALSE(matchesFormat(std::string("No files match x in y"), key));
    // A key made of placeholders alone has no fixed words to recognise. It would match anything,
    // so the answer is false, even for empty text.
    EXPECT_FALSE(matchesFormat(std::string("anything"), "%@"));
    EXPECT_FALSE(matchesFormat(std::string(""), "%1$@%2$lld"));
}

TEST(SelfTestPrimitives, VisibleWindowsLeaveOutHiddenWindowsMenusAndTooltips) {
    // Windows that are already open are counted first, so the result does not depend on what ran
    // before.
    const auto before = visibleWindows();
    QWidget shown;
    shown.setWindowTitle(QStringLiteral("viewed.txt"));
    QWidget hidden;
    hidden.setWindowTitle(QStringLiteral("viewed.txt"));
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    QWidget tip(nullptr, Qt::ToolTip);
    shown.show();
    menu.popup(QPoint(10, 10));
    tip.show();
    QApplication::processEvents();
    // If the menu or the tooltip had not appeared, their absence from the list would prove
    // nothing.
    ASSERT_TRUE(menu.isVisible() && tip.isVisible());

    auto after = visibleWindows();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), &shown), after.end());
    // Both widgets carry this title, so getting &shown also proves that the hidden one was passed
    // over.
    EXPECT_EQ(windowTitled("viewed.txt", true), &shown);
    shown.hide();
    EXPECT_EQ(windowTitled("viewed.txt", true), nullptr);
    // A closed window is still one of the application's windows when visibility does not matter.
    EXPECT_NE(windowTitled("viewed.txt", false), nullptr);
    menu.hide();
}

TEST(SelfTestPrimitives, TextsOfCheckNames) {
    // Removed are U+200E, U+2066, U+2068 and U+2069. The right-to-left marks U+2067 and U+200F
    // stay, so a direction that was forced remains visible in the text.
    EXPECT_EQ(withoutIsolates("\u200Ea\u2066b\u2067c\u2068d\u2069\u200Fe"), "ab\u2067cd\u200Fe");
    EXPECT_EQ(listText({}), "[]");
    EXPECT_EQ(listText({"a", "b \"c\" \\d"}), R"(["a", "b \"c\" \\d"])");

    test::English english;
    // Letter case is ignored and digits compare as numbers, which puts 2 before 10. Names that
    // differ only in case keep the order they came in: "b" before "B" here, the reverse in the
    // next line.
    EXPECT_EQ(paneOrder({"file 10", "File 2", "b", "B", "a"}), (std::vector<std::string>{"a", "b", "B", "File 2", "file 10"}));
    EXPECT_EQ(paneOrder({"B", "b"}), (std::vector<std::string>{"B", "b"}));
}

namespace {

// Waits for a condition that becomes true holdsFromMs milliseconds after the clock started, or
// never if that is negative, and counts how often it is evaluated. The lambda copies the pointers,
// so the clock and the counter must outlive the task.
Task<bool> holdsAfter(QElapsedTimer* clock, int* evaluations, double timeout, qint64 holdsFromMs) {
    co_return co_await waitUntil(timeout, [=] {
        ++*evaluations;
        return holdsFromMs >= 0 && clock->elapsed() >= holdsFromMs;
    });
}

Task<int> failsHalfway(std::vector<std::string>* steps) {
    steps->push_back("before");
    // The pause makes the task suspend first, so the exception is thrown after it was resumed from
    // the event loop and not during the starting call.
    co_await sleep(0.01);
    throw std::runtime_error("fixture could not be made");
}

Task<> outerCatches(std::vector<std::string>* steps) {
    try {
        co_await failsHalfway(steps);
        steps->push_back("not reached");
    } catch (const std::exception& error) {
        steps->push_back(std::string("caught: ") + error.what());
    }
}

}  // namespace

TEST(SelfTestPrimitives, WaitUntilPollsOnTheEventLoopUntilItsDeadline) {
    // Timeouts are in seconds, the other times in milliseconds. Zero, negative and NaN timeouts
    // get a single evaluation. The fourth case must end before its 2 seconds are up, at most 1500
    // ms in, because the condition holds from 300 ms. The bounds on evaluations tell polling at
    // intervals from a busy loop.
    struct Case {
        double timeout;
        qint64 holdsFromMs;  // -1: never
        bool result;
        qint64 minMs, maxMs;
        int minEvaluations, maxEvaluations;
    } cases[] = {
        {0, -1, false, 0, 200, 1, 1},         // evaluated exactly once
        {-1, 0, true, 0, 200, 1, 1},          // a negative timeout waits nothing
        {std::nan(""), -1, false, 0, 200, 1, 1},
        {2, 300, true, 250, 1500, 2, 40},     // holds after a while
        {0.4, -1, false, 380, 2000, 3, 12},   // never: false at the deadline, after a last look
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        int evaluations = 0;
        auto task = holdsAfter(&clock, &evaluations, c.timeout, c.holdsFromMs);
        runToEnd(task);
        ASSERT_TRUE(task.done());
        const qint64 took = clock.elapsed();
        // The result is taken straight from the finished task without awaiting it, which is why
        // done() is asserted first.
        EXPECT_EQ(task.await_resume(), c.result) << c.timeout;
        EXPECT_GE(took, c.minMs) << c.timeout;
        EXPECT_LE(took, c.maxMs) << c.timeout;
        EXPECT_GE(evaluations, c.minEvaluations) << c.timeout;
        EXPECT_LE(evaluations, c.maxEvaluations) << c.timeout;
    }

    // An error thrown inside an awaited task reaches its awaiter, as an aborted run does.
    std::vector<std::string> steps;
    auto outer = outerCatches(&steps);
    runToEnd(outer);
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "caught: fixture could not be made"}));
}

TEST(SelfTestHome, PointsTheEnvironmentAtAThrowAwayRootAndRemovesIt) {
    test::TempDir dir;
    const fs::path realHome = dir.mkdir("real home");
    dir.write("real home/.Xauthority", "cookie");
    // Gives the variables known values before make() replaces them. XAUTHORITY is then unset, so
    // the path expected below can only have been derived from HOME, where the cookie file was just
    // written.
    test::EnvironmentGuard home("HOME", realHome), config("XDG_CONFIG_HOME", dir / "c"), data("XDG_DATA_HOME", dir / "d"),
        cache("XDG_CACHE_HOME", dir / "k"), tmp("TMPDIR", dir.path()), runtime("XDG_RUNTIME_DIR", dir / "run"),
        xauthority("XAUTHORITY", "");
    ::unsetenv("XAUTHORITY");

    std::string error;
    auto root = ThrowAwayHome::make(dir.path(), error);
    ASSERT_TRUE(root) << error;
    const fs::path base = root->root();
    // The root comes back with symbolic links resolved, so the temporary folder has to be resolved
    // too before the comparison.
    EXPECT_EQ(base.parent_path(), fs::canonical(dir.path()));
    // The owner has full access, and group and others have none.
    EXPECT_EQ(fs::status(base).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::pair<const char*, const char*> places[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}, {"TMPDIR", "tmp"}};
    for (const auto& [name, sub] : places) {
        EXPECT_EQ(fs::path(std::getenv(name)), base / sub) << name;
        EXPECT_TRUE(fs::is_directory(base / sub)) << name;
    }
    EXPECT_EQ(root->temporaryDirectory(), base / "tmp");
    // The display stays reachable: its cookie and its runtime folder are the user's.
    EXPECT_EQ(fs::path(std::getenv("XAUTHORITY")), realHome / ".Xauthority");
    EXPECT_EQ(fs::path(std::getenv("XDG_RUNTIME_DIR")), dir / "run");

    // Removed whole, also a folder a check left without permissions.
    fs::create_directories(base / "tmp/locked/inner");
    ::chmod((base / "tmp/locked").c_str(), 0);
    // Destroying the object removes the root. An ordinary user cannot list a folder of mode 0, so
    // its permissions have to be restored before its contents can go.
    root.reset();
    EXPECT_FALSE(fs::exists(base));
}

TEST(SelfTestHolding, KeepsEveryReplacedItemUnderAFreeNameAndNeverReplaces) {
    test::TempDir dir;
    const fs::path holding = dir.mkdir("Holding");
    // Takes the first alternative name in advance, so the second a.txt has to go one step further.
    dir.write("Holding/again a.txt", "there before\n");
    EXPECT_EQ(holdReplacedItem(dir.write("one/a.txt", "first\n"), holding), holding / "a.txt");
    // Each attempt puts another "again " in front: a.txt and again a.txt are taken, so again again
    // a.txt is the first free name. Folders follow the same rule below.
    EXPECT_EQ(holdReplacedItem(dir.write("two/a.txt", "second\n"), holding), holding / "again again a.txt");
    dir.mkdir("three/a.txt");
    EXPECT_EQ(holdReplacedItem(dir / "three/a.txt", holding), holding / "again again again a.txt");

    EXPECT_EQ(test::contents(holding / "a.txt"), "first\n");
    EXPECT_EQ(test::contents(holding / "again a.txt"), "there before\n");
    EXPECT_EQ(test::contents(holding / "again again a.txt"), "second\n");
    EXPECT_TRUE(fs::is_directory(holding / "again again again a.txt"));
    // The item was moved, not copied.
    EXPECT_FALSE(fs::exists(dir / "one/a.txt"));

    // An item that cannot be moved is an error for the operation, and leaves nothing behind.
    EXPECT_THROW(holdReplacedItem(dir / "one/gone.txt", holding), std::exception);
    // The file put there at the start and the three items held make four; the failed call added
    // nothing.
    EXPECT_EQ(test::namesIn(holding).size(), 4u);
}
