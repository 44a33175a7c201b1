/*
 * Checks the words ErrorPresenter puts in front of the user when a file operation or a navigation
 * goes wrong. An OperationReport or an error goes in, and an alert with a headline and a body
 * comes out, or no alert when there is nothing to tell. The texts follow the L10n bundle and the
 * reading direction in DisplayText, both shared state, so tests that change them set them back
 * right after building the text. The last test goes through Dialogs with a DialogAutomation, which
 * records the headlines.
 */
#include "app/errors/ErrorPresenter.h"
#include "app/kit/DialogAutomation.h"
#include "app/kit/Dialogs.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

using namespace varomel;
using namespace varomel::app;

namespace {

// SetUp puts English in place before each test, whatever ran earlier. There is no TearDown, so a
// test that switches the language restores it itself.
class ErrorPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setBundle(L10n::Bundle::forLanguage("en")); }
};

// The failure that missingLine(i) describes: for 3, the item is /src/f3 and its line names “f3”.
ItemFailure missing(int i) {
    return ItemFailure("/src/f" + std::to_string(i), FileOperationError::itemMissing("/src/f" + std::to_string(i)));
}

// EACCES makes this a refusal of permission, the kind of failure that adds the explanation below
// to the alert.
ItemFailure refused(const char* name) {
    return ItemFailure(Path("/src") / name, FileOperationError::system(EACCES, SystemAction::read, Path("/src") / name));
}

const std::string explanation =
    "Your user account may not be allowed to use this location. Check the owner and the permissions of the item and "
    "of the folders that contain it (in its properties, or with “ls -l” in a terminal). Removable and network "
    "volumes may also be mounted read-only or for another user: check the options they were mounted with.";

std::string missingLine(int i) {
    return "\u2022 “f" + std::to_string(i) + "” no longer exists. It may have been moved or deleted by another application.";
}

TEST_F(ErrorPresenterTest, ReportWithNineFailuresAnAbortReasonAndARefusal) {
    OperationReport report;
    report.completed = {{"/src/a", "/dst/a"}, {"/src/b", "/dst/b"}};
    report.skipped = {"/src/s"};
    for (int i = 1; i <= 8; ++i) report.failures.push_back(missing(i));
    report.failures.push_back(refused("locked"));  // the ninth: beyond the listed eight, still explained
    report.abortReason = "The destination volume was disconnected.";

    auto alert = ErrorPresenter::reportAlert(report, "Copy");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->headline, "Copy stopped before finishing.");
    // The body runs from the reason for stopping through the counts to the failures. Of nine
    // failures eight get a line, which leaves "…and 1 more."; the explanation follows after an
    // empty line.
    std::string expected = "The destination volume was disconnected.\nCompleted: 2. Skipped: 1. Failed: 9.\n";
    for (int i = 1; i <= 8; ++i) expected += missingLine(i) + "\n";
    expected += "…and 1 more.\n\n" + explanation;
    EXPECT_EQ(alert->body, expected);
}

TEST_F(ErrorPresenterTest, WhatRaisesAnAlertAndWhatDoesNot) {
    OperationReport skippedOnly;
    skippedOnly.skipped = {"/a"};
    // Skipping or cancelling alone raises no alert.
    EXPECT_FALSE(ErrorPresenter::reportAlert(skippedOnly, "Copy"));
    OperationReport cancelledOnly;
    cancelledOnly.cancelled = true;
    EXPECT_FALSE(ErrorPresenter::reportAlert(cancelledOnly, "Copy"));

    OperationReport cancelledWithFailures;
    cancelledWithFailures.cancelled = true;
    for (int i = 1; i <= 8; ++i) cancelledWithFailures.failures.push_back(missing(i));
    auto alert = ErrorPresenter::reportAlert(cancelledWithFailures, "Move");
    ASSERT_TRUE(alert);
    // Cancelling does not change the headline, which counts the failures; the body mentions it on
    // a line after the counts.
    EXPECT_EQ(alert->headline, "Move finished with 8 problems.");
    std::string expected = "Completed: 0. Skipped: 0. Failed: 8.\nThe operation was cancelled.";
    for (int i = 1; i <= 8; ++i) expected += "\n" + missingLine(i);
    EXPECT_EQ(alert->body, expected);  // exactly eight: no overflow line, no explanation

    OperationReport abortedOnly;
    // A reason for stopping is enough for an alert, even with no failure in the report.
    abortedOnly.abortReason = "Not enough space.";
    alert = ErrorPresenter::reportAlert(abortedOnly, "Copy");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->body, "Not enough space.\nCompleted: 0. Skipped: 0. Failed: 0.");

    // Work done as asked, with something the user should know of it.
    OperationReport noted;
    // All 3 of 3 items are done, so the note alone raises this alert, and the headline speaks of
    // no problems.
    noted.tally = {OperationReport::Tally::Work::extracted, 3, 3};
    noted.notes = {"The archive came after other data."};
    alert = ErrorPresenter::reportAlert(noted, "Extraction");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->headline, "Extraction finished.");
    EXPECT_EQ(alert->body, "The archive came after other data.\n3 of 3 items extracted.");
}

// A folder copied in part is no completed item, yet most of it is there: the report counts the
// items the engine dealt with, in the words of the work, whenever the engine counted them.
TEST_F(ErrorPresenterTest, ACountedReportSaysHowManyItemsOfTheWorkWereDone) {
    using Work = OperationReport::Tally::Work;
    struct Case {
        Work work;
        std::int64_t done, total;
        std::size_t skipped;
        const char* english;
        const char* hebrew;
    } cases[] = {
        {Work::copied, 7, 19, 0, "7 of 19 items copied.", "הועתקו: 7 מתוך 19 פריטים."},
        {Work::moved, 0, 1, 0, "0 of 1 item moved.", "הועברו: 0 מתוך 1 פריט."},
        {Work::renamed, 3, 5, 1, "3 of 5 items renamed. Skipped: 1.", "שמם שונה: 3 מתוך 5 פריטים. דולגו: 1."},
        {Work::trashed, 2, 4, 0, "2 of 4 items moved to the Trash.", "הועברו לאשפה: 2 מתוך 4 פריטים."},
        {Work::extracted, 6, 7, 0, "6 of 7 items extracted.", "חולצו: 6 מתוך 7 פריטים."},
        {Work::archived, 0, 12, 0, "0 of 12 items added to the archive.", "נוספו לארכיון: 0 מתוך 12 פריטים."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        OperationReport report;
        report.tally = {c.work, c.done, c.total};
        // One completed pair in every case, whatever the tally says: "7 of 19" must come from the
        // tally, not from the length of this list.
        report.completed = {{"/src/a", "/dst/a"}};
        // With none skipped the sentence about skipping is left out; the case with one skipped
        // ends in "Skipped: 1."
        report.skipped.resize(c.skipped, "/src/s");
        // Without a failure this report would have nothing to raise an alert for.
        report.failures.push_back(missing(1));
        auto alert = ErrorPresenter::reportAlert(report, "Copy");
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->body, std::string(c.english) + "\n" + missingLine(1));
        L10n::setBundle(L10n::Bundle::forLanguage("he"));
        alert = ErrorPresenter::reportAlert(report, "Copy");
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        ASSERT_TRUE(alert);
        // Only the first line, the one with the counts, is compared in Hebrew; the line of the
        // failure follows the line break.
        EXPECT_EQ(alert->body.substr(0, alert->body.find('\n')), c.hebrew);
    }
}

// Right to left, the command inside the sentence still reads "ls -l", not "l- ls": it stands
// isolated, left to right.
TEST_F(ErrorPresenterTest, TheCommandInThePermissionAdviceReadsLeftToRightInHebrew) {
    L10n::setBundle(L10n::Bundle::forLanguage("he"));
    // The direction is set apart from the bundle, so a Hebrew interface needs both, and both are
    // put back before the check.
    DisplayText::setInterfaceIsRightToLeft(true);
    const std::string advice = ErrorPresenter::permissionExplanation();
    DisplayText::setInterfaceIsRightToLeft(false);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    // U+2068 opens an isolated run that takes its direction from its first strong letter, here the
    // "l" of "ls", and U+2069 closes it.
    EXPECT_NE(advice.find("\u2068ls -l\u2069"), std::string::npos) << advice;
}

TEST_F(ErrorPresenterTest, TheSystemsReasonReadsInTheInterfaceLanguage) {
    const struct {
        const char* language;
        int code;
        const char* reason;
    } cases[] = {
        {"de", EACCES, "Keine Berechtigung"},
        {"de", ENOSPC, "Kein Platz mehr auf dem Gerät"},
        {"he", EACCES, "ההרשאה נדחתה"},
        {"he", EROFS, "מערכת קבצים לקריאה בלבד"},
        {"en", ENOSPC, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.code));
        L10n::setBundle(L10n::Bundle::forLanguage(c.language));
        OperationReport report;
        report.failures.push_back(ItemFailure("/src/inro.txt", FileOperationError::system(c.code, SystemAction::copy, "/src/inro.txt")));
        // L("Copy") is translated at the call, so the report has to be presented before English is
        // set again.
        auto alert = ErrorPresenter::reportAlert(report, L("Copy"));
        // Restored before the ASSERT, which leaves the test at once when it fails and would leave
        // the other language set.
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->body.find(c.reason), std::string::npos) << alert->body;
        if (std::string(c.language) != "en") {
            // All three English reasons are looked for in each translated case, not just the one
            // that belongs to its code.
            for (const char* english : {"Permission denied", "No space left", "Read-only file system"})
                EXPECT_EQ(alert->body.find(english), std::string::npos) << alert->body;
        }
    }
}

TEST_F(ErrorPresenterTest, FailureMessagesCannotHideOrReorderText) {
    OperationReport report;
    // U+202E reverses the display of what follows, so this name would look like "evilexe.jpg", and
    // the line break would split the message. Both must appear as visible codes instead.
    report.failures.push_back(ItemFailure("/x", FileOperationError::itemExists("evil\u202Egpj.exe\n")));
    auto alert = ErrorPresenter::reportAlert(report, "Copy");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->body.find("\u202E"), std::string::npos);
    EXPECT_NE(alert->body.find("‹U+202E›"), std::string::npos);
    EXPECT_NE(alert->body.find("‹U+000A›"), std::string::npos);
}

TEST_F(ErrorPresenterTest, NavigationAlertNamesTheFolderOrTheWholePath) {
    std::system_error plain(std::make_error_code(std::errc::no_such_file_or_directory), "gone");
    auto alert = ErrorPresenter::navigationAlert(plain, "/home/u/Photos");
    EXPECT_EQ(alert.headline, "“Photos” couldn’t be opened.");
    // An error that is not about permission is passed on in its own words.
    EXPECT_EQ(alert.body, plain.what());

    // The root has no last component to name, so the headline shows the path itself.
    EXPECT_EQ(ErrorPresenter::navigationAlert(plain, "/").headline, "“/” couldn’t be opened.");

    auto refusal = FileOperationError::system(EPERM, SystemAction::read, "/root/secret");
    // EPERM counts as a refusal just as EACCES does. The slash at the end must not leave the name
    // in the headline empty, while the body shows the path as given.
    alert = ErrorPresenter::navigationAlert(refusal, "/root/secret/");
    EXPECT_EQ(alert.headline, "Varomel doesn’t have permission to open “secret”.");
    EXPECT_EQ(alert.body, "/root/secret/\n\n" + explanation);
}

TEST_F(ErrorPresenterTest, AnAnswererRecordsHeadlinesInOrderAndEveryCallerContinues) {
    // Declared before the dialogs that take its address, so it is destroyed after them.
    DialogAutomation automation;
    Dialogs dialogs(&automation);
    int continued = 0;
    auto next = [&] { ++continued; };
    ErrorPresenter::presentMessage(dialogs, "One", "detail", nullptr, next);
    OperationReport success;
    // A successful report shows no alert but must still call next, or a caller waiting to go on
    // would stop here.
    ErrorPresenter::presentReport(dialogs, success, "Copy", nullptr, next);  // nothing to show
    OperationReport failed;
    failed.failures.push_back(missing(1));
    ErrorPresenter::presentReport(dialogs, failed, "Copy", nullptr, next);
    ErrorPresenter::presentError(dialogs, FileOperationError::itemExists("x"), "Two", nullptr, next);
    EXPECT_EQ(automation.alerts, (std::vector<std::string>{"One", "Copy finished with 1 problem.", "Two"}));
    // Four calls, three alerts: each call continues exactly once, with or without something shown.
    EXPECT_EQ(continued, 4);
}

}  // namespace
