/*
 * Drives the batch rename window through its widgets and checks the preview, the summary, the
 * rename button and the names left on disk. A test writes files to a temporary directory, opens
 * the window over them, types into fields found by object name and reads the preview columns back.
 * Small batches are read straight after the keystroke, while large plans, renames and closing need
 * the event loop and so a wait. Tests that close the window hold it in a QPointer, which turns
 * null once the window is deleted. The host fixture's undo record, refresh count and collected
 * alerts show what a run did.
 */
#include "CellInk.h"
#include "ToolHostFixture.h"

#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameView.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/BatchRenamePreviewModel.h"
#include "app/tools/ToolColors.h"
#include "support/FaultyFileSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::ToolHostFixture;

namespace {

BatchRenameRule renaming(const std::string& nameTemplate) {
    BatchRenameRule rule;
    rule.nameTemplate = nameTemplate;
    return rule;
}

// GoogleTest builds a fresh fixture for each test, so files, undo records and alerts don't carry
// over from one to the next.
struct BatchRenameWindow : ToolHostFixture, ::testing::Test {
    test::TempDir dir;

    // Keeps the given order, which is the order [C] counts in. Each file holds its own name as its
    // content.
    std::vector<Path> files(std::initializer_list<const char*> names) {
        std::vector<Path> out;
        for (const char* n : names) out.push_back(dir.write(n, n));
        return out;
    }
    BatchRenameWindowController* open(const std::vector<Path>& items,
                                      const std::optional<BatchRenameRule>& rule = std::nullopt) {
        return BatchRenameWindowController::show(items, dir.path(), host(), rule);
    }
    // Object names and widget types are a contract with the window: findChild gives null when
    // either differs, and callers use the result unchecked.
    template <typename W>
    static W* child(QWidget* window, const char* name) {
        return window->findChild<W*>(QString::fromLatin1(name));
    }
    // Reads through the table's own model, so rows come in the order the view has them. An empty
    // table gives an empty list.
    static QStringList column(BatchRenameWindowController* w, int c) {
        auto* table = child<QTableView>(w, "preview");
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            out << table->model()->index(r, c).data().toString();
        return out;
    }
    static QString summary(BatchRenameWindowController* w) { return child<QLabel>(w, "summary")->text(); }
    static QPushButton* renameButton(BatchRenameWindowController* w) { return child<QPushButton>(w, "rename"); }
};

TEST_F(BatchRenameWindow, TheDefaultRuleChangesNothingAndOffersNoRename) {
    auto* w = open(files({"a.txt", "b.txt", "c"}));
    EXPECT_EQ(column(w, BatchRenamePreviewModel::status), QStringList({"Unchanged", "Unchanged", "Unchanged"}));
    EXPECT_EQ(column(w, BatchRenamePreviewModel::newName), QStringList({"a.txt", "b.txt", "c"}));
    EXPECT_EQ(summary(w), "0 of 3 items will be renamed.");
    EXPECT_FALSE(renameButton(w)->isEnabled());
}

TEST_F(BatchRenameWindow, EveryKeystrokeOfTheTemplateUpdatesThePreview) {
    auto* w = open(files({"a.txt", "b.txt"}));
    // Three digits make the first counter 001 rather than 1, so the last step below also shows the
    // padding.
    child<QSpinBox>(w, "counterDigits")->setValue(3);
    auto* name = child<QLineEdit>(w, "nameTemplate");
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // An unfinished token is plain text: "x[C" previews as x[C.txt in both rows, and the closing
    // bracket turns it into a counter, giving x001.txt and x002.txt.
    const std::vector<std::pair<char, QStringList>> steps = {
        {'x', {"x.txt", "x.txt"}},        {'[', {"x[.txt", "x[.txt"}}, {'C', {"x[C.txt", "x[C.txt"}},
        {']', {"x001.txt", "x002.txt"}},
    };
    for (const auto& [key, expected] : steps) {
        // One key at a time with no wait after it, so the preview must be up to date before
        // keyClicks returns.
        QTest::keyClicks(name, QString(QLatin1Char(key)));
        EXPECT_EQ(column(w, BatchRenamePreviewModel::newName), expected) << key;
    }
    EXPECT_EQ(summary(w), "2 of 2 items will be renamed.");
    EXPECT_TRUE(renameButton(w)->isEnabled());
}

// The help's example of [DT] is the name [DT] makes today.
TEST_F(BatchRenameWindow, TheHelpShowsTodaysDateAsTheTokenMakesIt) {
    auto* w = open(files({"a.txt"}));
    auto* name = child<QLineEdit>(w, "nameTemplate");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("[DT]"));
    const QStringList made = column(w, BatchRenamePreviewModel::newName);
    ASSERT_EQ(made.size(), 1);
    const QString today = made.front().chopped(4);  // less ".txt"
    bool shown = false;
    // Searches labels at any depth. The full stop after the date makes the whole of it match, not
    // just its beginning.
    for (const QLabel* label : w->findChildren<QLabel*>())
        shown = shown || label->text().contains(QStringLiteral("[DT] today, as ") + today + QLatin1Char('.'));
    EXPECT_TRUE(shown) << today.toStdString();
}

TEST_F(BatchRenameWindow, ConflictsAndBadExpressionsAreRedAndBlockRenaming) {
    auto* w = open(files({"a.txt", "b.txt"}));
    auto* name = child<QLineEdit>(w, "nameTemplate");
    name->selectAll();
    // Both files would become same.txt, so each row is in conflict and the summary counts two
    // problems, one per row.
    QTest::keyClicks(name, "same");
    auto* table = child<QTableView>(w, "preview");
    for (int r = 0; r < 2; ++r) {
        auto status = table->model()->index(r, BatchRenamePreviewModel::status);
        EXPECT_EQ(status.data(Qt::ForegroundRole).value<QColor>(), ToolColors::red());
        EXPECT_FALSE(status.data(Qt::ToolTipRole).toString().isEmpty());
    }
    EXPECT_EQ(summary(w), "2 problems must be fixed before renaming.");
    EXPECT_EQ(child<QLabel>(w, "summary")->palette().color(QPalette::WindowText), ToolColors::red());
    EXPECT_FALSE(renameButton(w)->isEnabled());

    // Going back to [N] removes the name conflict, so what blocks renaming below is the expression
    // alone.
    name->selectAll();
    QTest::keyClicks(name, "[N]");
    // The box is ticked before typing, so "(" is taken as an expression, one whose group is never
    // closed.
    child<QCheckBox>(w, "regularExpression")->click();
    QTest::keyClicks(child<QLineEdit>(w, "find"), "(");
    for (const auto& status : column(w, BatchRenamePreviewModel::status))
        EXPECT_TRUE(status.startsWith("Invalid regular expression")) << status.toStdString();
    EXPECT_FALSE(renameButton(w)->isEnabled());
}

TEST_F(BatchRenameWindow, ALargeBatchIsPlannedInTheBackgroundAndOnlyTheNewestPlanShows) {
    std::vector<Path> items;
    // Goes 200 items past the number planned at once, which moves planning to the background.
    for (std::size_t i = 0; i < BatchRenameModel::plannedAtOnce + 200; ++i)
        items.push_back(dir.write("f" + std::to_string(i) + ".txt"));
    auto* w = open(items);
    ASSERT_EQ(column(w, BatchRenamePreviewModel::newName).size(), static_cast<int>(items.size()));
    QStringList firstNames;
    // Connected after opening, so the list holds just the plans that arrive from the typing below.
    // Each signal adds the first row's new name as the table shows it at that moment.
    QObject::connect(w->model(), &BatchRenameModel::rowsChanged,
                     [&] { firstNames << column(w, BatchRenamePreviewModel::newName).front(); });

    auto* name = child<QLineEdit>(w, "nameTemplate");
    name->selectAll();
    QTest::keyClicks(name, "x");
    EXPECT_TRUE(w->model()->isPlanning());
    QTest::keyClicks(name, "[C]");  // while the plan for "x" is being made
    // Waits up to 20 seconds instead of Qt's default 5, as this batch is large.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->model()->isPlanning(); }, 20000));
    // One entry means the plans for "x", "x[" and "x[C" were dropped and never reached the table.
    // The first item counts from 1 without padding: x1.txt.
    EXPECT_EQ(firstNames, QStringList({"x1.txt"}));
    // A single arg() fills both places, since it replaces every occurrence of the lowest-numbered
    // marker.
    EXPECT_EQ(summary(w), QString("%1 of %1 items will be renamed.").arg(items.size()));
}

TEST_F(BatchRenameWindow, CounterFieldsKeepToTheirRanges) {
    auto* w = open(files({"a"}));
    struct Case {
        const char* name;
        int minimum, maximum;
        QString shownAtMinimum;
    };
    for (const auto& c : {Case{"counterStart", 0, 1'000'000, "Start 0"}, Case{"counterStep", 1, 1'000, "Step 1"},
                          Case{"counterDigits", 1, 10, "Digits 1"}}) {
        auto* box = child<QSpinBox>(w, c.name);
        box->setValue(c.minimum);
        // A step past either end must leave the value where it is, not wrap round to the other
        // end.
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->value(), c.minimum) << c.name;
        EXPECT_EQ(box->text(), c.shownAtMinimum);
        box->setValue(c.maximum);
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(box->value(), c.maximum) << c.name;
    }
    // The loop leaves each box at its maximum, so the rule must now hold those values.
    EXPECT_EQ(w->model()->rule().counterStart, 1'000'000);
    EXPECT_EQ(w->model()->rule().counterDigits, 10);
}

TEST_F(BatchRenameWindow, ReturnRenamesOnceClosesReloadsAndOneUndoRestoresEveryName) {
    auto items = files({"a.txt", "b.txt", "c.txt"});
    BatchRenameRule rule;
    rule.nameTemplate = "[N]-[C]";
    QPointer<BatchRenameWindowController> w = open(items, rule);
    auto* name = child<QLineEdit>(w, "nameTemplate");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    // A second Return must not start another run; the single refresh and single undo record below
    // would show it if it did.
    if (w) QTest::keyClick(name, Qt::Key_Return);  // while the first run goes
    EXPECT_TRUE(!w || !renameButton(w)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));

    EXPECT_EQ(refreshes, 1);
    // [N] is the name without its extension, which is put back after the counter: a.txt with
    // counter 1 gives a-1.txt.
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"a-1.txt", "b-2.txt", "c-3.txt"}));
    EXPECT_EQ(undo.recorded(), 1);
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Batch rename");
    EXPECT_TRUE(automation.alerts.empty());

    undoLast();
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(automation.alerts.empty());
}

// The window closes as its run ends; the alert of what failed must outlive it. Shown for real
// (no answerer), as the user would see it; the folder refuses every rename, as a folder the user
// may not write to does.
TEST_F(BatchRenameWindow, FailuresAreReportedAfterTheWindowHasClosed) {
    auto items = files({"a.txt", "b.txt"});
    auto faulty = test::FaultyFileSystem::make();
    faulty->failCall(FileSystem::Call::rename, 1, EACCES, 0);
    ToolWindowHost shown = host();
    // Default dialogs replace the fixture's, so a real QMessageBox opens instead of an entry in
    // automation.alerts.
    shown.dialogs = Dialogs();
    shown.fileSystem = faulty;
    QPointer<BatchRenameWindowController> w = BatchRenameWindowController::show(items, dir.path(), shown, renaming("[N]-new"));
    w->model()->apply();
    // The window and the job end separately, so both are awaited before looking for the alert.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull() && !jobs->anyRunning(); }));
    QTest::qWait(1);  // deferred deletions

    QMessageBox* alert = nullptr;
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) alert = box;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text().toStdString(), "\u200EBatch rename finished with 2 problems.");
    const std::string body = alert->informativeText().toStdString();
    EXPECT_NE(body.find("0 of 2 items renamed."), std::string::npos) << body;
    for (const char* name : {"a.txt", "b.txt"}) EXPECT_NE(body.find(name), std::string::npos) << body;
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
    alert->close();
}

TEST_F(BatchRenameWindow, NamesThatAreNotUtf8OrHoldControlsKeepTheirBytes) {
    // \x takes every hex digit that follows, so the character after E9 must not be one; here the
    // full stop ends it. A lone E9 byte is not valid UTF-8.
    QPointer<BatchRenameWindowController> w = open(files({"caf\xE9.txt", "two\nlines.txt", "evil\u202Etxt.exe"}));
    auto* name = child<QLineEdit>(w, "nameTemplate");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, QStringLiteral("-[C]"));
    // The preview spells out bytes and controls as visible codes, while the names on disk below
    // keep the raw ones. Counters follow the order given to files(), whereas the disk listing is
    // sorted.
    EXPECT_EQ(column(w, BatchRenamePreviewModel::newName),
              QStringList({"caf‹\\xE9›-1.txt", "two‹U+000A›lines-2.txt", "evil‹U+202E›txt-3.exe"}));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
    EXPECT_EQ(test::namesIn(dir.path()),
              (std::vector<std::string>{"caf\xE9-1.txt", "evil\u202Etxt-3.exe", "two\nlines-2.txt"}));
    EXPECT_TRUE(automation.alerts.empty());
}

TEST_F(BatchRenameWindow, EscapeClosesWithoutRenaming) {
    // Opens with a change pending, a to b, so that Escape has something to discard.
    QPointer<BatchRenameWindowController> w = open(files({"a"}), renaming("b"));
    QTest::keyClick(child<QLineEdit>(w, "nameTemplate"), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
    EXPECT_EQ(undo.recorded(), 0);
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"a"}));
}

// The warnings Qt writes to the terminal while it lives, but for the test platform's own notes
// on what it cannot do.
struct QtWarnings {
    // Static because Qt's message handler is a plain function pointer, so the lambda can't
    // capture. Instances share the list, and a new one empties it.
    static inline QStringList lines;
    QtMessageHandler previous;
    QtWarnings() {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg && !text.startsWith(QLatin1String("This plugin does not support")))
                lines << text;
        });
    }
    ~QtWarnings() { qInstallMessageHandler(previous); }
};

TEST_F(BatchRenameWindow, OpeningAgainReplacesTheWindowAndStartsFromAPresetsRule) {
    // Installed before the first window opens, so it hears everything up to that window's
    // deletion.
    QtWarnings warnings;
    QPointer<BatchRenameWindowController> first = open(files({"a", "b"}));
    BatchRenameRule preset;
    preset.caseChange = BatchRenameRule::CaseChange::upper;
    auto second = files({"c"});
    auto* w = open(second, preset);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_EQ(warnings.lines.join(QLatin1Char('\n')).toStdString(), "");  // the old window goes without a stray call
    EXPECT_EQ(BatchRenameWindowController::current(), w);
    EXPECT_EQ(w->model()->urls(), second);
    EXPECT_EQ(w->model()->rule(), preset);
    EXPECT_EQ(column(w, BatchRenamePreviewModel::newName), QStringList({"C"}));
    EXPECT_EQ(child<QComboBox>(w, "caseChange")->currentText(), "UPPERCASE");
}

TEST_F(BatchRenameWindow, NamesShowControlCharactersAsVisibleCodes) {
    auto* w = open(files({"line\nbreak"}));
    EXPECT_FALSE(column(w, BatchRenamePreviewModel::currentName)[0].contains(QLatin1Char('\n')));
}

TEST_F(BatchRenameWindow, HebrewNamesKeepTheirExtensionsAtTheirEnd) {
    const QStringList names = {QString::fromUtf8("שלום.txt"), QString::fromUtf8("מסמך חשוב.pdf")};
    auto* w = open(files({"שלום.txt", "מסמך חשוב.pdf"}));
    auto* table = child<QTableView>(w, "preview");
    ASSERT_EQ(table->model()->rowCount(), 2);
    // The default rule changes nothing, so both columns show the original names and both are
    // checked.
    for (int row = 0; row < 2; ++row)
        for (int c : {int(BatchRenamePreviewModel::currentName), int(BatchRenamePreviewModel::newName)}) {
            const QModelIndex index = table->model()->index(row, c);
            ASSERT_TRUE(names.contains(index.data().toString())) << index.data().toString().toStdString();
            // Compares the cell's ink with the same text drawn with a forced left-to-right base,
            // in both interface directions. With a right-to-left base, .txt would land at the left
            // of the Hebrew letters and the ink would differ.
            EXPECT_TRUE(test::CellInk::readsLeftToRight(table, index, index.data().toString())) << row << " " << c;
        }
}

}  // namespace
