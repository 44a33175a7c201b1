/*
 * Checks the sync model without a window: which options it keeps, what a comparison yields, and
 * what a sync does to the right folder. A test builds two small trees, creates a model over them,
 * sets options, compares, and then reads the rows, status and summary. Comparing and syncing
 * finish through the event loop, so a test waits for the model to be idle before it reads results.
 * Options have to be set before comparing, because a change empties the rows. The settings, jobs,
 * undo record and alerts come from the host fixture, where the tests look for side effects.
 */
#include "ToolHostFixture.h"

#include "app/jobs/Jobs.h"
#include "app/tools/SyncModel.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using namespace varomel::FolderSync;
using varomel::test::ToolHostFixture;

namespace {

// Left: a new file, a newer copy of a file, a folder where the right has a file. Right: an
// orphan, the older copy, the file.
struct SyncModelTest : ToolHostFixture, ::testing::Test {
    // Declared before the two paths, whose initializers create folders in it.
    test::TempDir dir;
    Path left = dir.mkdir("L");
    Path right = dir.mkdir("R");

    // With orphans going to the Trash these trees give four rows: new.txt to add, changed.txt to
    // update, orphan.txt to trash, and kind as a conflict of folder against file.
    void makeTrees() {
        dir.write("L/new.txt", "new");
        dir.write("L/changed.txt", "newer text");
        dir.write("R/changed.txt", "old");
        // Dated far in the past, so that the left copy is the newer one however quickly the two
        // files were written.
        test::setModified(dir / "R/changed.txt", 1'000'000, 0);
        dir.mkdir("L/kind");
        dir.write("R/kind", "a file");
        dir.write("R/orphan.txt", "orphan");
    }
    // Each call gives a fresh model over the same settings, so a second one shows what the first
    // has saved.
    std::unique_ptr<SyncModel> model() { return std::make_unique<SyncModel>(left, right, host()); }
    static void waitIdle(SyncModel& m) { ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isBusy(); }, 20000)); }
    static void compared(SyncModel& m) {
        m.compare();
        waitIdle(m);
        ASSERT_TRUE(m.compared()) << m.status();
    }
    // Stores the text as it is, without going through the options' encoder, so that damaged values
    // can be stored too.
    void store(const std::string& text) {
        settings->store().setValue(SyncModel::savedOptionsKey, Data(text.begin(), text.end()));
    }
};

// The custom options differ from the defaults in two fields, so a partial read would show: with
// "exclude" missing, a reader that kept the rest would return rightToLeft instead of the default
// direction.
TEST_F(SyncModelTest, SavedOptionsAreReadWholeOrNotAtAll) {
    Options custom;
    custom.direction = Direction::rightToLeft;
    custom.exclude = "*.tmp";
    nlohmann::json withoutExclude = nlohmann::json::parse(encode(custom));
    withoutExclude.erase("exclude");
    nlohmann::json unknownDirection = nlohmann::json::parse(encode(custom));
    unknownDirection["direction"] = "sideways";

    struct Case {
        const char* what;
        std::optional<std::string> stored;
        Options expected;
    };
    for (const auto& c : {Case{"nothing stored", std::nullopt, Options{}},
                          Case{"all eight keys", encode(custom), custom},
                          Case{"no exclude", withoutExclude.dump(), Options{}},
                          Case{"unknown direction", unknownDirection.dump(), Options{}},
                          Case{"not JSON", std::string("{direction"), Options{}}}) {
        settings->store().remove(SyncModel::savedOptionsKey);
        if (c.stored) store(*c.stored);
        EXPECT_EQ(model()->options(), c.expected) << c.what;
    }
}

TEST_F(SyncModelTest, BothWaysNeverMovesOrphansToTheTrash) {
    auto m = model();
    Options o;
    o.trashOrphans = true;
    m->setOptions(o);
    // Saved as true first, so that the false further down proves that choosing both ways cleared
    // the stored value as well.
    EXPECT_TRUE(SyncModel::savedOptions(*settings).trashOrphans);
    o.direction = Direction::bothWays;
    m->setOptions(o);
    EXPECT_FALSE(m->options().trashOrphans);
    EXPECT_FALSE(SyncModel::savedOptions(*settings).trashOrphans);
    EXPECT_EQ(model()->options().direction, Direction::bothWays);
    EXPECT_FALSE(model()->options().trashOrphans);
}

TEST_F(SyncModelTest, OnlyAChangeOfOptionsEmptiesTheRows) {
    makeTrees();
    auto m = model();
    compared(*m);
    const auto rows = m->rows().size();
    const auto status = m->status();
    ASSERT_GT(rows, 0u);

    // Setting equal options must not cost the user a finished comparison.
    m->setOptions(m->options());
    EXPECT_EQ(m->rows().size(), rows);
    EXPECT_TRUE(m->compared());
    EXPECT_EQ(m->status(), status);

    auto o = m->options();
    o.exclude = "*.txt";
    m->setOptions(o);
    EXPECT_TRUE(m->rows().empty());
    EXPECT_FALSE(m->compared());
    EXPECT_EQ(m->status(), "Options changed. Compare again.");
    EXPECT_EQ(SyncModel::savedOptions(*settings).exclude, "*.txt");
}

// The second compare() stops the first, which reports "Comparing stopped." once. The late result
// of the first must neither report again nor replace the rows of the second.
TEST_F(SyncModelTest, AResultOvertakenByANewerComparisonIsDropped) {
    makeTrees();
    auto m = model();
    std::vector<std::string> statuses;
    QObject::connect(m.get(), &SyncModel::stateChanged, [&] { statuses.push_back(m->status()); });
    m->compare();
    m->compare();  // the first one's result is still on its way
    waitIdle(*m);
    // Leaves time for a late result to arrive before the statuses are counted.
    QTest::qWait(50);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Comparing stopped."), 1);
    EXPECT_EQ(m->status(), "Review the changes, then press Sync.");
    EXPECT_TRUE(m->compared());
}

TEST_F(SyncModelTest, ConflictsStayUntickedAndTheSummaryCountsTickedRows) {
    makeTrees();
    auto m = model();
    auto o = m->options();
    o.trashOrphans = true;
    m->setOptions(o);
    compared(*m);
    ASSERT_EQ(m->rows().size(), 4u);
    for (const auto& row : m->rows()) EXPECT_EQ(row.included, !row.isConflict()) << row.id();
    EXPECT_EQ(m->summary(), "1 to add, 1 to update, 1 to the Trash, 1 conflict (skipped)");

    m->setAll(false);
    EXPECT_EQ(m->summary(), "0 to add, 0 to update, 0 to the Trash, 1 conflict (skipped)");
    m->setAll(true);
    for (std::size_t i = 0; i < m->rows().size(); ++i)
        if (m->rows()[i].isConflict()) {
            EXPECT_FALSE(m->rows()[i].included);
            // Ticks the conflict directly, past setAll(), which leaves conflicts out. Of the four
            // rows, included() must still return three.
            m->setIncluded(i, true);  // even a ticked conflict is never carried out
        }
    EXPECT_EQ(m->included().size(), 3u);
}

// Size and date agree on both sides, so no row is made. The summary leaves out the Trash and
// conflict parts, as orphans are not being trashed and there is no conflict.
TEST_F(SyncModelTest, IdenticalFoldersMatch) {
    dir.write("L/same", "x");
    dir.write("R/same", "x");
    test::setModified(dir / "L/same", 2'000'000, 0);
    test::setModified(dir / "R/same", 2'000'000, 0);
    auto m = model();
    compared(*m);
    EXPECT_TRUE(m->rows().empty());
    EXPECT_EQ(m->status(), "The folders already match.");
    EXPECT_EQ(m->summary(), "0 to add, 0 to update");
}

TEST_F(SyncModelTest, ASyncWithNothingTickedDoesNothing) {
    makeTrees();
    auto m = model();
    compared(*m);
    m->setAll(false);
    const auto status = m->status();
    m->sync();
    EXPECT_FALSE(m->isRunning());
    EXPECT_EQ(m->status(), status);
    EXPECT_TRUE(test::contents(right / "new.txt").empty());
}

// a.txt is copied; c.txt changed since the comparison and is left alone; the first orphan goes to
// the Trash and stops the run, so the second is never reached.
TEST_F(SyncModelTest, AStoppedSyncWithAFailureSaysWhatItDidAndUndoReversesIt) {
    for (const char* n : {"a.txt", "c.txt"}) dir.write(std::string("L/") + n, n);
    dir.write("R/x-orphan", "x");
    dir.write("R/y-orphan", "y");
    auto m = model();
    auto o = m->options();
    o.trashOrphans = true;
    m->setOptions(o);
    compared(*m);
    ASSERT_EQ(m->rows().size(), 4u);
    // The size goes from 5 to 17 bytes after the comparison, so the row no longer describes the
    // file.
    dir.write("L/c.txt", "changed meanwhile");
    SyncModel* raw = m.get();
    // Called from the worker's thread: the blocking connection holds it until the main thread has
    // run cancel(), so the stop is in force before the run goes on. On the model's own thread this
    // would deadlock.
    beforeTrashing = [raw] { QMetaObject::invokeMethod(raw, &SyncModel::cancel, Qt::BlockingQueuedConnection); };

    m->sync();
    EXPECT_TRUE(m->isRunning());
    EXPECT_EQ(m->status(), "Syncing…");
    waitIdle(*m);
    // The 2 are a.txt copied and x-orphan trashed, the 1 is c.txt. The unreached y-orphan is in
    // neither count.
    EXPECT_EQ(m->status(), "Done: 2 changed, 1 not changed (stopped). Compare again to check.");
    EXPECT_TRUE(m->rows().empty());
    EXPECT_FALSE(m->compared());
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(automation.alerts.size(), 1u);
    EXPECT_EQ(automation.alerts[0], "Sync finished with 1 problem.");
    EXPECT_EQ(test::namesIn(right), (std::vector<std::string>{"a.txt", "y-orphan"}));

    // The copy and the trashing form one undo step, so a single undo removes a.txt and brings
    // x-orphan back.
    EXPECT_EQ(undo.recorded(), 1);
    EXPECT_EQ(undo.undoActionName(), "Sync Folders");
    beforeTrashing = [] {};
    undoLast();
    EXPECT_EQ(test::namesIn(right), (std::vector<std::string>{"x-orphan", "y-orphan"}));
}

TEST_F(SyncModelTest, StoppingASyncForQuittingWaitsAndLeavesNoTemporaryNames) {
    // 256 MiB, to keep the sync running until it is stopped.
    ASSERT_TRUE(test::writeSparseFile(left / "big", 256LL << 20, 1 << 16));
    dir.write("L/small", "s");
    auto m = model();
    compared(*m);
    m->sync();
    ASSERT_TRUE(m->isRunning());
    EXPECT_TRUE(jobs->anyChangingFiles());
    jobs->stopAll();
    // Checked with no wait in between: stopAll() itself has to see the run to its end.
    EXPECT_FALSE(m->isRunning());
    EXPECT_NE(m->status().find("Compare again to check."), std::string::npos);
    for (const auto& name : test::namesIn(right)) EXPECT_TRUE(name == "big" || name == "small") << name;
    QTest::qWait(20);  // the queued completion of the finished run changes nothing more
    EXPECT_LE(undo.recorded(), 1);
    EXPECT_TRUE(automation.alerts.empty());
    EXPECT_FALSE(jobs->anyChangingFiles());
}

// A newline or a byte that is not valid UTF-8 is written out visibly, so a file name cannot break
// the line. Without a current path the dash is left out too.
TEST_F(SyncModelTest, TheProgressLineShowsPathsSafely) {
    OperationProgress p;
    EXPECT_EQ(SyncModel::progressLine(p), "0 of 0");
    p.completedItems = 3;
    p.totalItems = 10;
    p.currentPath = "sub/new\nline\xff.txt";
    EXPECT_EQ(SyncModel::progressLine(p), "3 of 10 — sub/new‹U+000A›line‹\\xFF›.txt");
}

}  // namespace
