/*
 * Checks the small types that carry an operation's state: a cancellation flag, a progress tracker,
 * the choices for a conflict and the final report with its failures. Two tests run a worker thread
 * against the test's own thread: one waits for a cancel, the other publishes progress while
 * snapshots are taken. The remaining tests are single-threaded and compare values, down to the
 * exact sentence a failure shows.
 */
#include "core/model/CancellationToken.h"
#include "core/model/FileOperationError.h"
#include "core/model/OperationProgressTracker.h"
#include "core/operations/ConflictChoice.h"
#include "core/operations/ConflictDecision.h"
#include "core/operations/OperationReport.h"

#include "core/localization/L10n.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cerrno>
#include <thread>

using namespace varomel;

TEST(CancellationToken, StaysCancelledAndIsSeenFromAnotherThread) {
    CancellationToken token;
    EXPECT_FALSE(token.isCancelled());
    std::atomic<bool> seen{false};
    // The worker leaves its loop only once it sees the flag, so a cancel that did not cross
    // threads would hang the join below instead of failing an expectation.
    std::thread worker([&] {
        while (!token.isCancelled()) std::this_thread::yield();
        seen = true;
    });
    token.cancel();
    // The second call must change nothing: a flag that toggled would be clear again, and the
    // worker could spin for ever.
    token.cancel();
    worker.join();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(token.isCancelled());
}

// A reader must never see half of one update: the worker always writes the two counters together.
TEST(OperationProgressTracker, UpdatesBecomeVisibleTogether) {
    OperationProgressTracker tracker;
    EXPECT_EQ(tracker.snapshot(), OperationProgress());
    EXPECT_EQ(tracker.snapshot().phase, OperationProgress::Phase::preparing);
    constexpr std::int64_t kSteps = 20'000;
    std::thread worker([&] {
        // Phase and total are set once, ahead of the steps. Later updates touch only the fields
        // they name, so both values must survive 20,000 further updates.
        tracker.update([&](OperationProgress& p) {
            p.phase = OperationProgress::Phase::working;
            p.totalItems = kSteps;
        });
        for (std::int64_t i = 1; i <= kSteps; ++i) {
            // Step 7, for example, writes 70 bytes and the path "/item/7" in one update, which
            // gives the reader two relations to check.
            tracker.update([i](OperationProgress& p) {
                p.completedItems = i;
                p.completedBytes = i * 10;
                p.currentPath = "/item/" + std::to_string(i);
            });
        }
        tracker.update([](OperationProgress& p) { p.phase = OperationProgress::Phase::finished; });
    });
    OperationProgress last;
    // The reader polls without waiting and may miss steps, so it checks only that each snapshot
    // agrees with itself. Before the first step the byte check still holds, as 0 equals 0 * 10.
    do {
        last = tracker.snapshot();
        ASSERT_EQ(last.completedBytes, last.completedItems * 10);
        // No step writes "/item/0", so the path is compared only from the first item on.
        if (last.completedItems > 0) {
            ASSERT_EQ(last.currentPath, "/item/" + std::to_string(last.completedItems));
        }
    } while (last.phase != OperationProgress::Phase::finished);
    worker.join();
    // Finishing is an update of its own after the last step, so a snapshot that shows it must also
    // hold the full count.
    EXPECT_EQ(last.completedItems, kSteps);
    EXPECT_EQ(last.totalItems, kSteps);
}

// An engine run for one step of another: its bytes add to what the outer one had done, its
// current item shows, and the outer items, totals and phase stay the outer engine's own.
TEST(OperationProgressTracker, AnInnerTrackerShowsItsBytesInTheOuterOne) {
    auto outer = std::make_shared<OperationProgressTracker>();
    outer->update([](OperationProgress& p) {
        p.phase = OperationProgress::Phase::working;
        p.completedItems = 3;
        p.totalItems = 10;
        p.completedBytes = 1000;
        p.totalBytes = 5000;
    });
    auto inner = OperationProgressTracker::forwardingTo(outer);
    // The finished phase and the 1 of 1 items are set to differ from the outer values, so a leak
    // of either would show below.
    inner->update([](OperationProgress& p) {
        p.phase = OperationProgress::Phase::finished;
        p.completedItems = 1;
        p.totalItems = 1;
        p.completedBytes = 200;
        p.currentPath = "/a/big";
    });
    auto innermost = OperationProgressTracker::forwardingTo(inner);  // one more level, for a later step
    // No path is set at this level, so the one from the level above must stay visible.
    innermost->update([](OperationProgress& p) { p.completedBytes = 50; });
    const auto seen = outer->snapshot();
    // 1000 from the outer tracker, 200 from the inner and 50 from the innermost: bytes are summed
    // through both levels.
    EXPECT_EQ(seen.completedBytes, 1250);
    EXPECT_EQ(seen.currentPath, "/a/big");
    EXPECT_EQ(seen.completedItems, 3);
    EXPECT_EQ(seen.totalItems, 10);
    EXPECT_EQ(seen.totalBytes, 5000);
    EXPECT_EQ(seen.phase, OperationProgress::Phase::working);
}

TEST(OperationProgress, EqualOnlyWhenEveryFieldIs) {
    OperationProgress a, b;
    EXPECT_EQ(a, b);
    b.totalItems = 0;
    EXPECT_NE(a, b);  // absent is not zero
    // Going back to a copy before each change leaves one field different; otherwise an earlier
    // difference would satisfy the later checks.
    b = a;
    b.totalBytes = 0;
    EXPECT_NE(a, b);
    b = a;
    b.currentPath = "";
    EXPECT_NE(a, b);
    b = a;
    b.phase = OperationProgress::Phase::working;
    EXPECT_NE(a, b);
}

TEST(ConflictChoice, RawValuesRoundTripAndAreCaseSensitive) {
    struct Case {
        ConflictChoice choice;
        const char* raw;
        bool safeForSameItem;
    } cases[] = {
        {ConflictChoice::skip, "skip", true},
        {ConflictChoice::keepBoth, "keepBoth", true},
        {ConflictChoice::cancel, "cancel", true},
        {ConflictChoice::replace, "replace", false},
        {ConflictChoice::replaceIfOlder, "replaceIfOlder", false},
        {ConflictChoice::replaceIfDifferent, "replaceIfDifferent", false},
        {ConflictChoice::renameExisting, "renameExisting", false},
        {ConflictChoice::merge, "merge", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toRaw(c.choice), c.raw);
        EXPECT_EQ(conflictChoiceFromRaw(c.raw), c.choice);
        EXPECT_EQ(isSafeForSameItem(c.choice), c.safeForSameItem) << c.raw;
    }
    // Matching is exact: another letter case, a stray space or an unknown word gives no choice
    // rather than a default one.
    for (const char* unknown : {"Skip", "keepboth", "", " skip", "skip ", "askMe"})
        EXPECT_EQ(conflictChoiceFromRaw(unknown), std::nullopt) << unknown;
}

TEST(ConflictDecision, DefaultsToThisConflictOnly) {
    ConflictDecision d(ConflictChoice::replace);
    EXPECT_FALSE(d.applyToRemaining);
    EXPECT_EQ(d, ConflictDecision(ConflictChoice::replace, false));
    EXPECT_NE(d, ConflictDecision(ConflictChoice::replace, true));
}

TEST(OperationReport, CompleteSuccessIgnoresSkipsButNotFailuresCancelOrAbort) {
    OperationReport empty;
    EXPECT_TRUE(empty.isCompleteSuccess());

    OperationReport skippedOnly;
    skippedOnly.skipped = {"/a", "/b"};
    EXPECT_TRUE(skippedOnly.isCompleteSuccess());

    OperationReport cancelled;
    cancelled.cancelled = true;
    EXPECT_FALSE(cancelled.isCompleteSuccess());

    OperationReport aborted;
    // A reason to abort is enough by itself, with no failure listed.
    aborted.abortReason = "Not enough free space.";
    EXPECT_FALSE(aborted.isCompleteSuccess());

    OperationReport failed;
    // One completed item does not outweigh the failure beside it.
    failed.completed = {{"/a", "/b"}};
    failed.failures.emplace_back("/c", FileOperationError::itemMissing("/c"));
    EXPECT_FALSE(failed.isCompleteSuccess());
}

TEST(ItemFailure, MessageIsTheErrorsOwnSentence) {
    // The sentence expected below is English, so the language is set before any message is asked
    // for.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    ItemFailure f("/d/report.txt", FileOperationError::system(EACCES, SystemAction::copy, "/d/report.txt"));
    EXPECT_EQ(f.message(), "Couldn’t copy “report.txt”: Permission denied.");
    EXPECT_TRUE(f.isPermissionDenied());
    auto* typed = f.errorAs<FileOperationError>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(*typed, FileOperationError::system(EACCES, SystemAction::copy, "/d/report.txt"));
    // A type that does not match gives null, even though this error was built from a system error
    // number.
    EXPECT_EQ(f.errorAs<SystemError>(), nullptr);

    // Whatever an engine caught keeps its own text and type.
    ItemFailure platform("/d/x", std::filesystem::filesystem_error("open", std::make_error_code(std::errc::permission_denied)));
    EXPECT_TRUE(platform.isPermissionDenied());
    EXPECT_NE(platform.message().find("Permission denied"), std::string::npos);
    // filesystem_error derives from system_error, so the lookup also finds an error through its
    // base class.
    EXPECT_NE(platform.errorAs<std::system_error>(), nullptr);
}
