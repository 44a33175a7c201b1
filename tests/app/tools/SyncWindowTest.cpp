/*
 * Drives the sync window as a user would, by clicks and keys on widgets found by their object
 * names, and checks the result against both the widgets and the model behind them. A test opens
 * the window over two small folders, compares, waits for the model to be idle and then reads the
 * table. There is one current window at a time, so tests that open several close the last or let
 * it be replaced. Language and layout direction belong to the whole application, and tests that
 * change them set them back. The later tests check text order and column widths in several
 * languages.
 */
#include "CellInk.h"
#include "ToolHostFixture.h"

#include "app/jobs/Jobs.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncTableModel.h"
#include "app/tools/SyncView.h"
#include "app/tools/SyncWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "support/RightToLeftLayout.h"
#include "support/RtlGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::ToolHostFixture;

namespace {


// The two folders differ in two ways: new.txt is missing on the right, and kind is a folder on the
// left but a file on the right. A comparison thus gives one addition and one conflict.
struct SyncWindow : ToolHostFixture, ::testing::Test {
    test::TempDir dir;
    Path left = dir.mkdir("left-side");
    Path right = dir.mkdir("right-side");

    SyncWindow() {
        dir.write("left-side/new.txt", "new");
        dir.mkdir("left-side/kind");
        dir.write("right-side/kind", "a file");
    }
    // Runs before the members and the host fixture are destroyed, so no job is still working in
    // the temporary folder when it goes.
    ~SyncWindow() override { jobs->stopAll(); }

    // show() returns the model, or null where a busy window stays in place; the window itself is
    // then taken from current().
    SyncWindowController* open() {
        SyncModel* model = SyncWindowController::show(left, right, host());
        EXPECT_NE(model, nullptr);
        return SyncWindowController::current();
    }
    // Finds a widget by type and object name. The result is null if either does not match, so
    // renaming a widget in the window breaks the tests that look for it.
    template <typename W>
    static W* child(QWidget* window, const char* name) {
        return window->findChild<W*>(QString::fromLatin1(name));
    }
    static void waitIdle(SyncModel* m) { ASSERT_TRUE(QTest::qWaitFor([&] { return !m->isBusy(); }, 20000)); }
    static QString cell(SyncWindowController* w, int row, int column, int role = Qt::DisplayRole) {
        auto* table = child<QTableView>(w, "rows");
        return table->model()->index(row, column).data(role).toString();
    }
    // The position among the model's rows serves as the row of the table too, so both have to keep
    // the same order. Returns -1 for a path without a row.
    static int rowOf(SyncWindowController* w, const std::string& path) {
        const auto& rows = w->model()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id() == path) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(SyncWindow, WhileBusyTheOptionsAndThePresetButtonAreOff) {
    auto* w = open();
    auto* exclude = child<QLineEdit>(w, "exclude");
    auto* preset = child<QPushButton>(w, "savePreset");
    EXPECT_TRUE(exclude->isEnabled() && preset->isEnabled());
    w->model()->compare();
    // Read straight after compare(), before any event is handled: the controls must be off at
    // once, not when the job reports back.
    EXPECT_FALSE(exclude->isEnabled());
    EXPECT_FALSE(child<QToolButton>(w, "bothWays")->isEnabled());
    EXPECT_FALSE(preset->isEnabled());
    // isVisibleTo() asks whether the button would show with its window, so the answer does not
    // depend on the window being on the screen.
    EXPECT_TRUE(child<QPushButton>(w, "stop")->isVisibleTo(w));
    EXPECT_FALSE(child<QPushButton>(w, "compare")->isVisibleTo(w));
    waitIdle(w->model());
    EXPECT_TRUE(exclude->isEnabled() && preset->isEnabled());
}

// All keys go to the exclusion field, so Return and Escape must work while the user is typing
// there. Return first compares; once there is a result, Sync is the default button and the next
// Return starts it.
TEST_F(SyncWindow, ReturnComparesThenSyncsAndEscapeStops) {
    auto* w = open();
    auto* field = child<QLineEdit>(w, "exclude");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(w->model()->isComparing());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(w->model()->isComparing());
    EXPECT_EQ(w->model()->status(), "Comparing stopped.");
    EXPECT_TRUE(w->isVisible());

    QTest::keyClick(field, Qt::Key_Return);
    waitIdle(w->model());
    ASSERT_TRUE(w->model()->compared());
    EXPECT_TRUE(child<QPushButton>(w, "sync")->isDefault());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(w->model()->isRunning());
    waitIdle(w->model());
    EXPECT_EQ(test::contents(right / "new.txt"), "new");

    // With nothing to stop, Escape closes the window.
    QPointer<SyncWindowController> idle = w;
    QTest::keyClick(field, Qt::Key_Escape);
    // Closing may delete the window at once or later, so both a null pointer and a hidden window
    // pass.
    EXPECT_TRUE(idle.isNull() || !idle->isVisible());
    EXPECT_EQ(SyncWindowController::current(), nullptr);
}

// A folder and a folder inside it cannot be synced: the window says so at once, and Compare,
// which could only refuse again, is off, by its button and by Return.
TEST_F(SyncWindow, AFolderAndItsChildLeaveCompareOff) {
    // Replaces the fixture's right folder with one inside the left, before the window is opened.
    right = dir.mkdir("left-side/kind/inner");
    SyncWindowController* w = open();
    ASSERT_NE(w, nullptr);
    auto* compare = child<QPushButton>(w, "compare");
    EXPECT_FALSE(compare->isEnabled());
    // Kept to show that Return leaves the explanation standing instead of starting a comparison
    // that would replace it.
    const std::string refusal = w->model()->status();
    QTest::keyClick(child<QLineEdit>(w, "exclude"), Qt::Key_Return);
    EXPECT_FALSE(w->model()->isComparing());
    EXPECT_EQ(w->model()->status(), refusal);
    w->close();
}

// A comparison changes no files, so closing may stop it. A sync does change them, so close()
// returns false and the window stays until the run has ended.
TEST_F(SyncWindow, ClosingIsRefusedDuringASyncAndStopsAComparison) {
    // Large enough that the sync is still running when the window is asked to close.
    ASSERT_TRUE(test::writeSparseFile(left / "big", 256LL << 20, 1 << 16));
    QPointer<SyncWindowController> w = open();
    // A guarded pointer, because the model outlives its closed window for a while and is then
    // deleted.
    QPointer<SyncModel> model = w->model();
    model->compare();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(model->status(), "Comparing stopped.");
    EXPECT_EQ(SyncWindowController::current(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isNull(); }));  // it goes once its job is back

    w = open();
    model = w->model();
    model->compare();
    waitIdle(model);
    model->sync();
    ASSERT_TRUE(model->isRunning());
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    jobs->stopAll();
    EXPECT_TRUE(w->close());
}

TEST_F(SyncWindow, OpeningAgainFrontsABusyWindowAndReplacesAnIdleOne) {
    QPointer<SyncWindowController> first = open();
    first->model()->compare();
    // The null result tells the caller that no new window was opened; the busy one keeps its own
    // folders, as the check of left() shows.
    EXPECT_EQ(SyncWindowController::show(dir.mkdir("elsewhere"), right, host()), nullptr);
    EXPECT_EQ(SyncWindowController::current(), first);
    EXPECT_EQ(first->model()->left(), left);
    waitIdle(first->model());

    auto* second = SyncWindowController::show(left, right, host());
    ASSERT_NE(second, nullptr);
    // The second model starts without rows although the first had compared the same folders:
    // results are not carried over.
    EXPECT_TRUE(second->rows().empty());
    // The replaced window is deleted through the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
}

TEST_F(SyncWindow, BothWaysTurnsOrphansOffAndDisablesTheSwitch) {
    auto* w = open();
    auto* orphans = child<QCheckBox>(w, "trashOrphans");
    orphans->click();
    EXPECT_TRUE(w->model()->options().trashOrphans);
    child<QToolButton>(w, "bothWays")->click();
    EXPECT_FALSE(orphans->isChecked());
    EXPECT_FALSE(orphans->isEnabled());
    child<QToolButton>(w, "rightToLeft")->click();
    EXPECT_TRUE(orphans->isEnabled());
    // Leaving both ways makes the switch usable again but does not bring back the earlier tick, so
    // trashing has to be chosen anew.
    EXPECT_FALSE(orphans->isChecked());
}

TEST_F(SyncWindow, RowsShowTheirActionsSidesAndTicks) {
    auto* w = open();
    w->model()->compare();
    waitIdle(w->model());
    const int add = rowOf(w, "new.txt");
    const int conflict = rowOf(w, "kind");
    ASSERT_GE(add, 0);
    ASSERT_GE(conflict, 0);
    EXPECT_EQ(cell(w, add, SyncTableModel::action), "Add → right");
    EXPECT_EQ(cell(w, add, SyncTableModel::rightSide), "—");
    // "new" is 3 bytes long. Two spaces part the size from the date, which is why the conflict's
    // folder cell, with no size, must contain no double space.
    EXPECT_TRUE(cell(w, add, SyncTableModel::leftSide).startsWith("3 bytes  "));
    // The slash marks a folder in the display; the row's id stays "kind".
    EXPECT_EQ(cell(w, conflict, SyncTableModel::item), "kind/");
    EXPECT_FALSE(cell(w, conflict, SyncTableModel::leftSide).contains("  "));  // a folder shows no size
    EXPECT_EQ(cell(w, conflict, SyncTableModel::action), "Conflict");
    EXPECT_FALSE(cell(w, conflict, SyncTableModel::tick, Qt::ToolTipRole).isEmpty());
    // No value at all for the check state, rather than an unchecked one, means that the view draws
    // no box to tick.
    EXPECT_FALSE(w->findChild<QTableView*>()->model()->index(conflict, SyncTableModel::tick).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(child<QLabel>(w, "summary")->text(), "1 to add, 0 to update, 1 conflict (skipped)");

    auto* table = child<QTableView>(w, "rows");
    // This was the one row that could be carried out, so unticking it leaves nothing to sync and
    // turns the button off. Check All brings it back without ticking the conflict.
    table->model()->setData(table->model()->index(add, SyncTableModel::tick), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(child<QPushButton>(w, "sync")->isEnabled());
    child<QPushButton>(w, "checkAll")->click();
    EXPECT_TRUE(child<QPushButton>(w, "sync")->isEnabled());
}

TEST_F(SyncWindow, HebrewNamesKeepTheirExtensionsAtTheirEnd) {
    dir.write("left-side/שלום.txt", "x");
    dir.write("left-side/מסמך חשוב.pdf", "x");
    // A path keeps its parts in order, the folder first, though both are right-to-left words.
    dir.write("left-side/תיקייה/קובץ.txt", "x");
    // With the folder on both sides, the difference is the file inside it, so the row carries the
    // whole path.
    dir.mkdir("right-side/תיקייה");
    auto* w = open();
    w->model()->compare();
    waitIdle(w->model());
    auto* table = child<QTableView>(w, "rows");
    for (const char* name : {"שלום.txt", "מסמך חשוב.pdf", "תיקייה/קובץ.txt"}) {
        const int row = rowOf(w, name);
        ASSERT_GE(row, 0) << name;
        const QModelIndex index = table->model()->index(row, SyncTableModel::item);
        // The model hands out the plain name without direction marks; the order is checked below
        // in what the table paints.
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(name));
        // Read left to right part by part: each part as one run, then the next.
        QString parts = QString::fromUtf8(name);
        // The left-to-right mark after the slash keeps the two Hebrew words from joining into one
        // right-to-left run, which would show the file before its folder.
        parts.replace(QLatin1Char('/'), QStringLiteral("/\u200E"));
        EXPECT_TRUE(test::CellInk::readsLeftToRight(table, index, parts)) << name;
    }
}

// Under right to left a size stays one piece, its number beside its unit, never ordered apart by
// the text around it; the exclusion examples keep their "*" in front.
TEST_F(SyncWindow, SizesAndPatternsReadAsTypedRightToLeft) {
    // 1,451,008 bytes. The same number is formatted below, so the expected text follows the
    // language's own unit and digits.
    constexpr std::int64_t bytes = 1417 * 1024;
    dir.write("left-side/big.bin", std::string(bytes, 'x'));
    test::RtlGuard rtl(true);
    for (const char* language : {"he", "ar"}) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        auto* w = open();
        w->model()->compare();
        waitIdle(w->model());
        const QString text = cell(w, rowOf(w, "big.bin"), SyncTableModel::leftSide);
        // The unit is of the language's own script, and reads after its number as the language does.
        const QString size = QString::fromStdString(DisplayText::byteCount(bytes));
        // U+2068 and U+2069 open and close a directional isolate: the text between them is ordered
        // on its own, whatever stands around it.
        EXPECT_TRUE(text.contains(QChar(0x2068) + size + QChar(0x2069))) << language << ": " << text.toStdString();
        // And the exclusion field's examples read as they are typed.
        const QString placeholder = child<QLineEdit>(w, "exclude")->placeholderText();
        EXPECT_TRUE(test::readsAsTypedRightToLeft(placeholder, QStringLiteral("*.tmp; node_modules"))) << language << ": " << placeholder.toStdString();
        // The window has to be gone before the next language, so that open() builds a new one with
        // its texts in that language.
        w->close();
        jobs->stopAll();
        QApplication::processEvents();
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

// The mirrored layout puts the left folder on the right of the window, so labels, column titles
// and arrows name the side the user sees. An addition from the left folder thus reads "Add ←
// left", while the model's left path stays the same.
TEST_F(SyncWindow, RightToLeftSwapsOnlyTheWordsForSides) {
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    auto* w = open();
    w->model()->compare();
    waitIdle(w->model());
    EXPECT_EQ(child<QLabel>(w, "leftFolderLabel")->text(), "Right:");
    EXPECT_EQ(child<QLabel>(w, "rightFolderLabel")->text(), "Left:");
    EXPECT_TRUE(child<QLabel>(w, "leftFolder")->toolTip().contains("left-side"));
    EXPECT_EQ(cell(w, rowOf(w, "new.txt"), SyncTableModel::action), "Add ← left");
    auto* header = child<QTableView>(w, "rows")->model();
    EXPECT_EQ(header->headerData(SyncTableModel::leftSide, Qt::Horizontal).toString(), "Right");
    EXPECT_EQ(child<QToolButton>(w, "leftToRight")->text(), "Right → Left");
    EXPECT_EQ(w->model()->left(), left);
    // The direction is application-wide and would carry over into later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace

// In every language at the window's usual 900 points the switches stay inside the window, and
// sizes and dates in the Left and Right columns are never cut: the Item column gives way.
TEST_F(SyncWindow, EveryLanguageFitsItsSwitchesAndShowsWholeSizesAndDates) {
    // The long name stands on both sides with different sizes, 210000 bytes against 5, so both
    // side columns have a size and a date to show while the Item column asks for more room.
    dir.write("left-side/a-long-name-that-could-take-all-the-room-of-the-table.txt", std::string(210000, 'x'));
    dir.write("right-side/a-long-name-that-could-take-all-the-room-of-the-table.txt", "older");
    for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru"}) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        auto* w = open();
        w->resize(900, 520);
        // The class's own static show() hides the one of QWidget, hence the cast.
        static_cast<QWidget*>(w)->show();
        w->model()->compare();
        waitIdle(w->model());
        // Lets pending layout and column changes take effect before anything is measured.
        QApplication::processEvents();
        for (auto* box : w->findChildren<QCheckBox*>()) {
            const QRect shown(box->mapTo(w, QPoint(0, 0)), box->size());
            EXPECT_TRUE(w->rect().contains(shown)) << language << ": “" << box->text().toStdString() << "” at "
                                                   << shown.x() << "+" << shown.width() << " of " << w->width();
            // Lying inside the window is not enough: a box narrower than its size hint would have
            // its text cut.
            EXPECT_GE(box->width(), box->sizeHint().width()) << language << ": " << box->text().toStdString();
        }
        auto* table = child<QTableView>(w, "rows");
        for (int column : {int(SyncTableModel::action), int(SyncTableModel::leftSide), int(SyncTableModel::rightSide)})
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex index = table->model()->index(row, column);
                // The size hint is the width the cell's whole text needs, so a narrower column
                // would shorten it.
                EXPECT_GE(table->columnWidth(column), table->sizeHintForIndex(index).width())
                    << language << ": “" << index.data().toString().toStdString() << "” is cut";
            }
        w->close();
        jobs->stopAll();
        QApplication::processEvents();
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}
