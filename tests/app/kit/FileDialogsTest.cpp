/*
 * Tests the dialogs for copying, moving, trashing, name conflicts and text prompts in three ways.
 * With a DialogAutomation the answers come from queues and no window is needed; the static
 * transferAlert, trashAlert and conflictAlert build a dialog that is inspected and then deleted by
 * the test; a plain Dialogs opens a real dialog that the test finds, clicks and closes. Callbacks
 * have run by the time the click or call returns, so results are checked straight away. Tests that
 * close a real dialog end by flushing deferred deletions. Language and direction are process-wide,
 * so a test that changes them sets them back.
 */
#include "app/kit/AlertDialog.h"
#include "app/kit/DialogAutomation.h"
#include "app/kit/Dialogs.h"
#include "app/kit/SelectingTextField.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"
#include "support/Files.h"
#include "support/RightToLeftLayout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextDocumentFragment>

#include <functional>
#include <tuple>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using namespace std::chrono_literals;

namespace {

// The item lies directly in /home/u/src, the folder the tests pass as the source, so the paths a
// dialog shows can be written out in the expectations.
FileItem file(const std::string& name, bool folder = false) {
    FileItem item;
    item.setUrl(Path("/home/u/src") / name);
    item.name = name;
    item.isDirectory = folder;
    return item;
}

// Names count from 1, so files(7) ends with "f7" and a dialog that stops at six names must not
// show it.
std::vector<FileItem> files(int count) {
    std::vector<FileItem> items;
    for (int i = 1; i <= count; ++i) items.push_back(file("f" + std::to_string(i)));
    return items;
}

// Titles come in index order, so comparing the result checks the order of the buttons as well as
// which ones are there.
std::vector<std::string> buttonTitles(const AlertDialog* dialog) {
    std::vector<std::string> titles;
    for (int i = 0; i < dialog->buttonCount(); ++i) titles.push_back(dialog->button(i)->text().toStdString());
    return titles;
}

// The text without the marks that keep each line in the interface's direction.
std::string plain(const QString& text) {
    // Only the left-to-right mark U+200E is removed here, so this suits texts built while the
    // interface runs left to right.
    return Dialogs::withoutIsolation(QString(text).remove(QChar(0x200E)).toStdString());
}

// The source is the larger and the later one: 2048 bytes against 1024, and 1,700,000,000 s against
// 1,600,000,000 s. Tests rely on this for "2 KB", "1 KB" and the sentence about which is newer.
NameConflict conflict() {
    NameConflict c;
    c.source = "/home/u/src/report.txt";
    c.existing = "/home/u/dst/report.txt";
    c.sourceItem = {NameConflict::Item::Kind::file, 2048, std::chrono::system_clock::time_point(1'700'000'000s)};
    c.existingItem = {NameConflict::Item::Kind::file, 1024, std::chrono::system_clock::time_point(1'600'000'000s)};
    return c;
}

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected titles and sentences are English literals, so the bundle must be set before
        // any dialog is built.
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        settings->registerDefaults();
    }
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    DialogAutomation automation;
};

TEST_F(FileDialogsTest, AnswererWithEmptyQueuesGivesEachDialogsSafeDefaultAndLogsIt) {
    Dialogs dialogs(&automation);
    // Two levels of optional: the outer one tells whether the callback ran, the inner one whether
    // the answer was a request or a cancel.
    std::optional<std::optional<TransferRequest>> transfer;
    dialogs.confirmTransfer(TransferAction::copy, {file("a.txt")}, "/home/u/src", "/home/u/dst/a.txt", *settings,
                            [&](std::optional<TransferRequest> r) { transfer = r; });
    ASSERT_TRUE(transfer && *transfer);
    // With nothing queued the suggested destination is accepted, and the other fields keep the
    // values of a default TransferRequest.
    EXPECT_EQ(**transfer, (TransferRequest{.destination = "/home/u/dst/a.txt"}));

    std::optional<bool> trash;
    dialogs.confirmTrash({file("a.txt")}, [&](bool yes) { trash = yes; });
    EXPECT_EQ(trash, true);

    std::optional<ConflictDecision> decision;
    // An answered conflict has no dialog to hand back, so the result is null; without an answerer
    // the same call returns the dialog it opened.
    EXPECT_EQ(dialogs.resolveConflict(conflict(), TransferAction::copy, [&](ConflictDecision d) { decision = d; }), nullptr);
    EXPECT_EQ(decision, ConflictDecision(ConflictChoice::skip));

    std::optional<std::optional<std::string>> text;
    dialogs.askText("Name", "", "x", "OK", false, [&](std::optional<std::string> t) { text = t; });
    ASSERT_TRUE(text.has_value());
    // The callback ran, but with no text: an unprepared prompt counts as cancelled, unlike the
    // transfer and Trash questions above, which go ahead.
    EXPECT_FALSE(text->has_value());

    EXPECT_EQ(automation.prompts,
              (std::vector<std::string>{"Copy “a.txt”", "Trash", "Conflict: report.txt", "Name"}));
    // The key has no stored value, so answering the transfer did not write a conflict policy.
    EXPECT_FALSE(settings->store().value(Preferences::transferConflictPolicyKey));
}

TEST_F(FileDialogsTest, AnswererTakesPreparedTransferAnswersAndAQueuedCancel) {
    // The loop below asks twice. The first transfer takes "/elsewhere" with the queued policy and
    // merge choice; the second takes the nullopt, which cancels it.
    automation.textResponses = {std::string("/elsewhere"), std::nullopt};
    automation.transferPolicyResponses = {ConflictChoice::skip};
    automation.mergeFoldersResponses = {true};
    Dialogs dialogs(&automation);
    std::vector<std::optional<TransferRequest>> answers;
    for (int i = 0; i < 2; ++i)
        dialogs.confirmTransfer(TransferAction::move, files(2), "/home/u/src", "/home/u/dst", *settings,
                                [&](std::optional<TransferRequest> r) { answers.push_back(r); });
    ASSERT_EQ(answers.size(), 2u);
    // Never to be remembered: an answerer's choices are not the user's.
    EXPECT_EQ(answers[0],
              (TransferRequest{.destination = "/elsewhere", .conflictPolicy = ConflictChoice::skip, .mergeFolders = true}));
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(automation.prompts[0], "Move 2 items");
}

TEST_F(FileDialogsTest, TransferDialogListsUpToSixNamesAndPreselectsAFilesStem) {
    struct Case {
        // A single item is not listed, six are listed in full, and seven give f1 to f6 followed by
        // "…and 1 more".
        int count;
        bool listsNames;
        std::optional<std::string> more;
    } cases[] = {{1, false, std::nullopt}, {6, true, std::nullopt}, {7, true, "  …and 1 more"}};
    for (const auto& c : cases) {
        auto alert = Dialogs::transferAlert(TransferAction::copy, files(c.count), "/home/u/src", "/home/u/dst", *settings);
        auto text = plain(alert.dialog->informativeText());
        EXPECT_EQ(text.find("From: /home/u/src") == 0, true) << text;
        // The two leading spaces and the newline match a whole list line, so a path or a longer
        // name containing "f1" does not count.
        EXPECT_EQ(text.find("  f1\n") != std::string::npos, c.listsNames) << text;
        EXPECT_EQ(text.find("  f7") != std::string::npos, false) << text;
        // Without an expected "more" line both sides are false, so this checks the text only in
        // the case of seven.
        EXPECT_EQ(c.more && text.find(*c.more) != std::string::npos, c.more.has_value()) << text;
        // The caller owns a dialog built this way and has to delete it.
        delete alert.dialog;
    }

    auto one = Dialogs::transferAlert(TransferAction::copy, {file("report.txt")}, "/home/u/src",
                                      "/home/u/dst/report.txt", *settings);
    EXPECT_EQ(one.dialog->message(), QStringLiteral("\u200ECopy “report.txt”"));
    ASSERT_TRUE(one.field->initialSelection);
    // The field holds the whole destination path, so the range starts after "/home/u/dst/", which
    // is 12 characters, and covers the 6 of "report", leaving ".txt" out.
    EXPECT_EQ(*one.field->initialSelection, (SelectingTextField::Range{12, 6}));  // "report"
    delete one.dialog;

    auto folder = Dialogs::transferAlert(TransferAction::move, {file("docs", true)}, "/home/u/src",
                                         "/home/u/dst/docs", *settings);
    // A folder's name has no extension to protect, so no part of it is preselected.
    EXPECT_FALSE(folder.field->initialSelection);
    EXPECT_EQ(buttonTitles(folder.dialog), (std::vector<std::string>{"Move", "Cancel"}));
    delete folder.dialog;
}

// The mask example is typed left to right; in a right-to-left sentence its "*" would move in
// front of it ("*.abc").
TEST_F(FileDialogsTest, TheMaskExampleReadsAsTypedRightToLeft) {
    // The earlier direction is kept and restored at the end, since it applies to the whole
    // process.
    const bool wasRightToLeft = DisplayText::interfaceIsRightToLeft();
    DisplayText::setInterfaceIsRightToLeft(true);
    for (const char* language : {"he", "ar"})
        for (auto kind : {TransferAction::copy, TransferAction::move}) {
            L10n::setBundle(L10n::Bundle::forLanguage(language));
            auto alert = Dialogs::transferAlert(kind, files(2), "/home/u/src", "/home/u/dst", *settings);
            const QString text = alert.dialog->informativeText();
            // Only the part after the last newline is checked, because reading order is worked out
            // line by line.
            const QString lastLine = text.mid(text.lastIndexOf(u'\n') + 1);
            EXPECT_TRUE(test::readsAsTypedRightToLeft(lastLine, QStringLiteral("abc.*"))) << language << ": " << lastLine.toStdString();
            delete alert.dialog;
        }
    DisplayText::setInterfaceIsRightToLeft(wasRightToLeft);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

// The dialog opens on the stored choices and answers with the ones made, storing nothing itself:
// keeping them is its caller's.
TEST_F(FileDialogsTest, TheDialogOpensOnTheStoredChoicesAndAnswersWithTheOnesMade) {
    // Builds a new dialog on each call, copies out what its controls show, and deletes it before
    // returning, so each call reads the settings as they are at that moment.
    auto opened = [this] {
        auto alert = Dialogs::transferAlert(TransferAction::copy, files(2), "/home/u/src", "/home/u/dst", *settings);
        std::pair shown{alert.policy->currentText().toStdString(), alert.merge->isChecked()};
        delete alert.dialog;
        return shown;
    };
    EXPECT_EQ(opened(), std::pair(std::string("Ask Me"), true));  // merging is on unless turned off

    // Confirm a real dialog with "Skip" chosen and merging turned off.
    Dialogs dialogs;
    std::optional<TransferRequest> answer;
    dialogs.confirmTransfer(TransferAction::copy, files(2), "/home/u/src", "/home/u/dst", *settings,
                            [&](std::optional<TransferRequest> r) { answer = r; });
    AlertDialog* shown = nullptr;
    // confirmTransfer does not return its dialog, so it is looked up among the top-level widgets.
    // The visibility test keeps out dialogs that were built but not shown.
    for (auto* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<AlertDialog*>(w); a && a->isVisible()) shown = a;
    ASSERT_TRUE(shown);
    // Index 2 is "Skip" in the policy list, as the answer checked below confirms.
    shown->findChild<QComboBox*>()->setCurrentIndex(2);
    shown->findChild<QCheckBox*>()->setChecked(false);
    shown->button(0)->click();
    ASSERT_TRUE(answer);
    // A choice made in a real dialog comes back with remember set; one given by an answerer does
    // not.
    EXPECT_EQ(*answer, (TransferRequest{.destination = "/home/u/dst",
                                        .conflictPolicy = ConflictChoice::skip,
                                        .mergeFolders = false,
                                        .remember = true}));
    // Even with remember set in the answer, a new dialog still opens on the old choices until the
    // two settings below are written.
    EXPECT_EQ(opened(), std::pair(std::string("Ask Me"), true));

    settings->setTransferConflictPolicy(ConflictChoice::skip);
    settings->store().setValue(Preferences::mergeFoldersKey, false);
    EXPECT_EQ(opened(), std::pair(std::string("Skip"), false));

    // A stored value that matches no policy falls back to asking.
    settings->store().setValue(Preferences::transferConflictPolicyKey, std::string("bogus"));
    EXPECT_EQ(opened().first, "Ask Me");
    // Runs pending deferred deletions now, because the test does not return to an event loop that
    // would handle them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FileDialogsTest, TrashQuestionShowsUpToEightPaths) {
    auto one = Dialogs::trashAlert({file("a.txt")});
    EXPECT_EQ(plain(one->message()), "Move “a.txt” to the Trash?");
    // A single item is shown by its full path alone, with a blank line before the explanation.
    EXPECT_EQ(plain(one->informativeText()),
              "/home/u/src/a.txt\n\nUndo puts them back where they were. Until the Trash is emptied, they can also be restored from it.");
    delete one;
    auto nine = Dialogs::trashAlert(files(9));
    auto text = plain(nine->informativeText());
    EXPECT_EQ(plain(nine->message()), "Move 9 items to the Trash?");
    // Nine items show eight paths and count the ninth, and a blank line closes the list.
    EXPECT_NE(text.find("/home/u/src/f8\n…and 1 more\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("f9"), std::string::npos);
    EXPECT_EQ(buttonTitles(nine), (std::vector<std::string>{"Move to Trash", "Cancel"}));
    delete nine;
}

// A name may take all 255 bytes a file system allows, in any script or in bytes that are not
// UTF-8; each dialog that quotes it stays within the screen, shows both ends of the name with "…"
// between them, and has the whole name, as the panes show it, in a tooltip.
TEST_F(FileDialogsTest, NamesOf255BytesAreShortenedInTheMiddleWithTheWholeNameInATooltip) {
    // Repeats the piece only while it still fits whole within n bytes, so a character of several
    // bytes is never cut in half.
    auto times = [](const std::string& piece, std::size_t n) {
        std::string out;
        while (out.size() + piece.size() <= n) out += piece;
        return out;
    };
    // Sizes are in bytes. Latin is 251 + 4 = 255; a Hebrew letter takes two bytes, so 125 letters
    // and ".txt" make 254; the five-byte piece with a lone E9 byte fits 50 times, also 254.
    const std::vector<std::pair<const char*, std::string>> names{
        {"Latin", times("x", 251) + ".txt"},
        {"Hebrew", times("ש", 250) + ".txt"},
        {"not UTF-8", times("caf\xE9-", 250) + ".txt"},
    };
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    // The tooltips are read as HTML, so they are turned into plain text first. The zero-width
    // spaces are dropped because they would break up the name being searched for.
    auto tip = [](const QWidget* label) {
        return QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText().remove(QChar(0x200B)).toStdString();
    };
    for (const auto& [script, name] : names) {
        ASSERT_LE(name.size(), 255u);
        const std::string whole = DisplayText::visibleName(name);
        // The last eight bytes are ".txt" and the four before it, which is two whole Hebrew
        // letters, so the cut falls between characters.
        const std::string end = DisplayText::visibleName(name.substr(name.size() - 8));
        NameConflict clash = conflict();
        clash.source = "/home/u/src/" + name;
        clash.existing = "/home/u/dst/" + name;
        // The dialogs are kept as functions so that each is built, measured and deleted in turn.
        // They capture by reference and must run within this pass of the loop, while name and
        // clash exist.
        const std::vector<std::pair<std::string, std::function<AlertDialog*()>>> dialogs{
            {"copy one", [&] { return Dialogs::transferAlert(TransferAction::copy, {file(name)}, "/home/u/src", "/home/u/dst", *settings).dialog; }},
            {"move two", [&] { return Dialogs::transferAlert(TransferAction::move, {file(name), file("second.txt")}, "/home/u/src", "/home/u/dst", *settings).dialog; }},
            {"trash one", [&] { return Dialogs::trashAlert({file(name)}); }},
            {"trash two", [&] { return Dialogs::trashAlert({file(name), file("second.txt")}); }},
            {"conflict", [&] { return Dialogs::conflictAlert(clash, TransferAction::copy).dialog; }},
        };
        for (const auto& [which, make] : dialogs) {
            AlertDialog* dialog = make();
            const std::string what = std::string(script) + ", " + which;
            // The size hint is enough to measure the width, so the dialog need not be shown.
            EXPECT_LE(dialog->sizeHint().width(), screen) << what;
            const std::string shown = plain(dialog->message()) + "\n" + plain(dialog->informativeText());
            EXPECT_NE(shown.find("…"), std::string::npos) << what;
            EXPECT_NE(shown.find(end), std::string::npos) << what;  // the extension stays
            // The full name must be missing from the visible text; otherwise the "…" found above
            // could come from somewhere else in the dialog.
            EXPECT_EQ(shown.find(whole), std::string::npos) << what;
            std::string tips;
            // Which label carries the tooltip differs between dialogs, so the tips of all labels
            // are joined and searched together.
            for (const QLabel* l : dialog->findChildren<QLabel*>()) tips += tip(l) + "\n";
            EXPECT_NE(Dialogs::withoutIsolation(tips).find(whole), std::string::npos) << what;
            delete dialog;
        }
    }
}

TEST_F(FileDialogsTest, ConflictButtonsFollowWhatTheConflictAllows) {
    // When source and existing are the same item, the choices that replace or rename the existing
    // one are gone, leaving Keep Both, Skip and Cancel.
    auto same = conflict();
    same.isSameItem = true;
    auto folders = conflict();
    // canMerge puts "Merge" in front of the usual seven buttons; the rest keep their order.
    folders.sourceIsDirectory = folders.existingIsDirectory = folders.canMerge = true;
    struct Case {
        NameConflict conflict;
        std::vector<std::string> buttons;
    } cases[] = {
        {conflict(),
         {"Keep Both", "Replace", "Replace if Older", "Replace if Different", "Rename Existing", "Skip", "Cancel"}},
        {same, {"Keep Both", "Skip", "Cancel"}},
        {folders,
         {"Merge", "Keep Both", "Replace", "Replace if Older", "Replace if Different", "Rename Existing", "Skip",
          "Cancel"}},
    };
    for (const auto& c : cases) {
        auto alert = Dialogs::conflictAlert(c.conflict, TransferAction::copy);
        EXPECT_EQ(buttonTitles(alert.dialog), c.buttons);
        // The choices run parallel to the buttons, one for each, with cancel last, so a button's
        // index also finds its choice.
        ASSERT_EQ(alert.choices.size(), c.buttons.size());
        EXPECT_EQ(alert.choices.back(), ConflictChoice::cancel);
        EXPECT_EQ(alert.dialog->suppression()->text(), QStringLiteral("Apply to all remaining conflicts"));
        delete alert.dialog;
    }
}

// A dialog built to be looked at, and not shown, opens no window at all, not even for a moment:
// a window that flashes open takes the activation from the main window.
TEST_F(FileDialogsTest, BuildingADialogOpensNoWindow) {
    // Installed on the application object, the filter sees events before their receivers do. It
    // notes the class of each window that gets a Show event and returns false, so events are
    // delivered as usual.
    struct ShownWindows : QObject {
        std::vector<std::string> names;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && event->type() == QEvent::Show)
                names.push_back(widget->metaObject()->className());
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    auto alert = Dialogs::conflictAlert(conflict(), TransferAction::copy);
    delete alert.dialog;
    qApp->removeEventFilter(&shown);
    EXPECT_EQ(shown.names, std::vector<std::string>{});
}

TEST_F(FileDialogsTest, ConflictTextsComeFromTheQuestionWithNamesMadeVisible) {
    auto c = conflict();
    // The name holds a right-to-left override, which would reorder the text after it, and a
    // newline, which would split the line. Both must appear as visible codes such as ‹U+202E›.
    c.source = "/nowhere/src/re\u202Eport\n.txt";
    c.existing = "/nowhere/dst/re\u202Eport\n.txt";
    auto alert = Dialogs::conflictAlert(c, TransferAction::move);
    EXPECT_EQ(plain(alert.dialog->message()),
              "An item named “re‹U+202E›port‹U+000A›.txt” already exists in “dst”.");
    auto text = plain(alert.dialog->informativeText());
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // The test stops at "modified " because the date that follows depends on the local time zone.
    EXPECT_EQ(text.rfind("Move from: /nowhere/src/re‹U+202E›port‹U+000A›.txt\n2 KB, modified ", 0), 0u) << text;
    EXPECT_NE(text.find("Existing: /nowhere/dst/re‹U+202E›port‹U+000A›.txt\n1 KB, modified "), std::string::npos);
    EXPECT_NE(text.find("\n\nThe item being moved is newer.\n\n"), std::string::npos) << text;
    delete alert.dialog;

    // Without a date for the existing item there is nothing to compare, so the sentence about
    // which is newer must disappear, and the item is described simply as "Folder".
    c.existingItem.modified.reset();
    c.existingItem.kind = NameConflict::Item::Kind::folder;
    c.existingIsDirectory = true;
    // The first dialog is already deleted, so the variable can be used again for the second.
    alert = Dialogs::conflictAlert(c, TransferAction::copy);
    text = plain(alert.dialog->informativeText());
    EXPECT_EQ(text.find("newer"), std::string::npos) << text;
    EXPECT_NE(text.find("\nFolder\n\nReplace moves"), std::string::npos) << text;
    EXPECT_NE(text.find("Folders are replaced as a whole."), std::string::npos);
    delete alert.dialog;
}

TEST_F(FileDialogsTest, WhichIsNewerIsSaidAtTheMinuteTheDatesAreShownIn) {
    // 1,700,000,000 s is 22:13:20 UTC: the seconds below stay within that minute.
    const auto at = [](std::int64_t seconds) { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
    // 30 s and 1 s past the base are 22:13:50 and 22:13:21, the same minute and so the same date
    // to the reader. 90 s past it is 22:14:50, a later minute, so one side is named as newer.
    struct Case {
        std::int64_t source, existing;
        std::string sentence;
    } cases[] = {
        {1'700'000'030, 1'700'000'001, "Both have the same modification date."},
        {1'700'000'000, 1'700'000'000, "Both have the same modification date."},
        {1'700'000'090, 1'700'000'001, "The item being copied is newer."},
        {1'700'000'001, 1'700'000'090, "The existing item is newer."},
    };
    for (const auto& c : cases) {
        auto clash = conflict();
        clash.sourceItem.modified = at(c.source);
        clash.existingItem.modified = at(c.existing);
        auto alert = Dialogs::conflictAlert(clash, TransferAction::copy);
        const auto text = plain(alert.dialog->informativeText());
        // The blank lines on both sides are part of the search, so the sentence must stand as a
        // paragraph of its own.
        EXPECT_NE(text.find("\n\n" + c.sentence + "\n\n"), std::string::npos) << c.source << " " << c.existing << "\n" << text;
        delete alert.dialog;
    }
}

TEST_F(FileDialogsTest, ConflictAnswerCarriesApplyToAllExceptForCancel) {
    Dialogs dialogs;
    struct Case {
        QString button;
        ConflictDecision expected;
    } cases[] = {{QStringLiteral("Replace"), ConflictDecision(ConflictChoice::replace, true)},
                 {QStringLiteral("Cancel"), ConflictDecision(ConflictChoice::cancel, false)}};
    for (const auto& c : cases) {
        std::optional<ConflictDecision> decision;
        auto* shown = qobject_cast<AlertDialog*>(
            dialogs.resolveConflict(conflict(), TransferAction::copy, [&](ConflictDecision d) { decision = d; }));
        ASSERT_TRUE(shown);
        shown->suppression()->setChecked(true);
        // The loop goes on reading the dialog after the click, so the dialog has to outlive its
        // own closing; it is deleted by the flush at the end of the test.
        for (int i = 0; i < shown->buttonCount(); ++i)
            if (shown->button(i)->text() == c.button) shown->button(i)->click();
        EXPECT_EQ(decision, c.expected);
    }
    std::optional<ConflictDecision> escaped;
    auto* shown = qobject_cast<AlertDialog*>(
        dialogs.resolveConflict(conflict(), TransferAction::copy, [&](ConflictDecision d) { escaped = d; }));
    shown->reject();  // Escape, or the window closed
    EXPECT_EQ(escaped, ConflictDecision(ConflictChoice::cancel));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A prompt that asks for a name or a place warns of nothing; the questions before something is
// replaced or put in the Trash do.
TEST_F(FileDialogsTest, OnlyWarningsCarryTheWarningSign) {
    // isVisibleTo tells whether a label would be visible if the dialog were shown, so this works
    // for dialogs that are only built as well as for open ones.
    auto showsSign = [](const QDialog* dialog) {
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisibleTo(dialog) && !label->pixmap().isNull()) return true;
        return false;
    };
    // askText opens its dialog and returns nothing, so the dialog is fetched as the active modal
    // widget. It stays open after the temporary Dialogs is gone.
    auto prompt = [] {
        Dialogs().askText("Rename", "", "report.txt", "Rename", true, [](std::optional<std::string>) {});
        return qobject_cast<AlertDialog*>(QApplication::activeModalWidget());
    };
    auto labelled = [] {
        Dialogs().askText("Select by Pattern", "Use * and ?", "Select", [](std::optional<std::string>) {});
        return qobject_cast<AlertDialog*>(QApplication::activeModalWidget());
    };
    const std::vector<std::tuple<std::string, std::function<AlertDialog*()>, bool>> cases{
        {"name prompt", prompt, false},
        {"pattern prompt", labelled, false},
        {"copy", [this] { return Dialogs::transferAlert(TransferAction::copy, {file("a.txt")}, "/home/u/src", "/home/u/dst", *settings).dialog; }, false},
        {"trash", [] { return Dialogs::trashAlert({file("a.txt")}); }, true},
        {"conflict", [] { return Dialogs::conflictAlert(conflict(), TransferAction::copy).dialog; }, true},
    };
    for (const auto& [what, make, sign] : cases) {
        AlertDialog* dialog = make();
        ASSERT_TRUE(dialog) << what;
        EXPECT_EQ(showsSign(dialog), sign) << what;
        // The two prompts are open and are closed by rejecting them; the others were only built,
        // so they are deleted directly.
        if (dialog->isVisible()) dialog->reject();
        else delete dialog;
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A prompt for a pattern or a preset's name is the name prompt: its buttons stand in the same
// order, the answer first, and what was typed comes back as typed.
TEST_F(FileDialogsTest, EveryTextPromptIsTheKitsPrompt) {
    std::optional<std::string> answer;
    // This shorter form of askText takes no starting text, so the field holds only what is typed
    // below.
    Dialogs().askText("Select by Pattern", "Use * and ?", "Select", [&](std::optional<std::string> t) { answer = t; });
    auto* dialog = qobject_cast<AlertDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(buttonTitles(dialog), (std::vector<std::string>{"Select", "Cancel"}));
    auto* field = dialog->findChild<SelectingTextField*>();
    ASSERT_TRUE(field);
    // Sends real key events to the field, so the text passes through the same input handling as a
    // person's typing.
    QTest::keyClicks(field, "*.jpg;*.png");
    dialog->button(0)->click();
    EXPECT_EQ(answer, std::optional<std::string>("*.jpg;*.png"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FileDialogsTest, TextPromptSelectsTheStemOnceWhenAsked) {
    // Only the last extension is left out, so "archive.tar.gz" gives 11 for "archive.tar". A name
    // with no dot, or only a leading one, is selected whole. Lengths count characters, not bytes:
    // the Hebrew stem gives 4 although it takes 8 bytes in UTF-8.
    struct Case {
        std::string name;
        SelectingTextField::Range selected;
    } cases[] = {{"archive.tar.gz", {0, 11}}, {"README", {0, 6}}, {".profile", {0, 8}}, {"שלום.txt", {0, 4}}};
    for (const auto& c : cases)
        EXPECT_EQ((SelectingTextField::Range{0, SelectingTextField::stemLength(c.name)}), c.selected) << c.name;

    SelectingTextField field(QStringLiteral("archive.tar.gz"));
    // The range is applied when the field is shown and focused, then cleared, so a later focus
    // does not select the stem again over what the user has done.
    field.initialSelection = SelectingTextField::Range{0, 11};
    field.show();
    field.activateWindow();
    field.setFocus();
    // Showing, activating and focusing can take effect through queued events, so these are
    // processed before the selection is read.
    QApplication::processEvents();
    EXPECT_EQ(field.selectedText(), QStringLiteral("archive.tar"));
    EXPECT_FALSE(field.initialSelection);
}

}  // namespace

// The end of a transfer says its counts on a line each; a short line is never broken before its
// last word ("Skipped:" above "2.") because the box guessed a narrow width for its text.
TEST_F(FileDialogsTest, AnAlertsShortLinesStayWhole) {
    Dialogs().alert("Copy finished.", "1 of 3 items copied. Skipped: 2.\nSkipped by “Skip”: 2.");
    // A plain alert is a QMessageBox rather than the kit's AlertDialog, so the label with the
    // second text is found by the object name Qt gives it.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    // Gives the open box time to finish its layout, because the check below uses the label's
    // actual width.
    QTest::qWait(50);
    // As low as it is laid out on a line of any width: no line broke.
    EXPECT_EQ(informative->heightForWidth(informative->width()), informative->heightForWidth(10000))
        << "laid out " << informative->width() << " px wide";
    box->reject();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
