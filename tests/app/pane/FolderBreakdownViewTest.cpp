/*
 * Checks the folder breakdown from its plain functions up to two live panes: share texts and bars,
 * row order and cell texts first, then measuring, moving between folders, selection and focus. The
 * view measures in the background and its results arrive through the event loop, so a fixture test
 * calls showFolder or goUp, waits for a report or for its end, and then reads rows and labels. A
 * closed gate holds a measurement part way, which lets a test look at the states in between
 * without racing it. The language bundle is shared by the whole process, so a test that changes it
 * sets English again.
 */
#include "PaneTestSupport.h"

#include "app/commands/CommandRouter.h"
#include "app/jobs/ProgressPanel.h"
#include "app/pane/BreakdownTable.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneTabBar.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "support/ScratchMount.h"

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QToolButton>

#include <filesystem>

using namespace varomel;
using namespace varomel::test;
using app::BreakdownTableModel;
using app::FolderBreakdownView;
using app::ShareCell;
using FolderBreakdown::Entry;
using FolderBreakdown::Report;

namespace {

// Builds a finished, visible, plain file; a test that needs a folder, link, volume or hidden item
// sets those flags afterwards.
Entry entry(std::string name, std::int64_t bytes, std::int64_t files = 0) {
    Entry e;
    e.url = Path("/x") / name;
    // Moved from only after the url has been built, since the move may leave name empty.
    e.name = std::move(name);
    e.size.bytes = bytes;
    e.size.files = files;
    e.isComplete = true;
    return e;
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// Reads a cell as text. A role the model has no value for gives an invalid variant, which becomes
// an empty string, so "no tooltip" can be compared like any other text.
QString cell(QAbstractItemModel* model, int row, int column, int role = Qt::DisplayRole) {
    return model->data(model->index(row, column), role).toString();
}

// Two panes with their breakdowns measured through a gated file system, the gate closed.
class BreakdownTest : public PaneTest {
protected:
    BreakdownTest() {
        // The member gate is already set here, as default member initializers run before the
        // constructor's body.
        gate->close();
        // Both panes count into the one counter, so a test sees a beep whichever pane it came
        // from.
        for (auto* system : {&leftSystem, &rightSystem}) system->beep.set([this] { ++beeps; });
    }
    // Lets a measurement still held at the gate run on. This body runs before the base class is
    // torn down, so nothing stays blocked while the panes go away.
    ~BreakdownTest() override { gate->release(); }

    // Without a pane, this and the helpers built on it mean the left one.
    FolderBreakdownView* view(app::PaneViewController* pane = nullptr) const { return (pane ? pane : left)->breakdownView(); }
    QAbstractItemModel* model(app::PaneViewController* pane = nullptr) const { return view(pane)->tableView()->model(); }
    // Returns as soon as there is a report, which may still be incomplete: with the gate closed it
    // is the way to catch a folder that is listed but not yet measured.
    bool waitForRows(FolderBreakdownView* v) {
        return QTest::qWaitFor([&] { return v->report().has_value(); }, 5000);
    }
    // Waits for a complete report, five seconds at most. Tests that show one folder after another
    // count on showFolder and goUp dropping the former report at once; otherwise this would return
    // immediately with the old, complete one.
    bool waitForEnd(FolderBreakdownView* v) {
        return QTest::qWaitFor([&] { return v->report() && v->report()->isComplete; }, 5000);
    }
    std::vector<std::string> rowNames(FolderBreakdownView* v) const { return names(v->rows()); }
    // Selected rows are positions in the present order, so they are turned into names straight
    // away. After a new sort the same number can mean another item, and the tests are about items.
    std::vector<std::string> selectedNames(FolderBreakdownView* v) const {
        std::vector<std::string> out;
        for (int r : v->selectedRows()) out.push_back(v->rows()[size_t(r)].name);
        return out;
    }
    void press(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, app::PaneViewController* pane = nullptr) {
        QTest::keyClick(view(pane)->tableView(), static_cast<Qt::Key>(k), modifiers);
    }

    std::shared_ptr<GatedFileSystem> gate = breakdownDisk;
    int beeps = 0;
};

}  // namespace

// From 10% up a share has no decimals, below that it has one, and halves round up: 0.125 gives 13%
// and 0.0525 gives 5.3%. A share above zero but under 0.1% is written "<0.1%", even 0.000999,
// which rounding would turn into 0.1%.
TEST(BreakdownShare, PercentTextsAndBars) {
    const std::vector<std::pair<double, QString>> texts{
        {0, "0%"},        {0.0001, "<0.1%"}, {0.000999, "<0.1%"}, {0.001, "0.1%"}, {0.0525, "5.3%"},
        {0.1, "10%"},     {0.125, "13%"},    {0.375, "38%"},      {0.994, "99%"},  {1, "100%"}};
    for (const auto& [share, text] : texts) EXPECT_EQ(ShareCell::percentText(share), text) << share;
    // Beside sizes in Arabic-Indic digits, a share is written in them too, with the Arabic signs.
    L10n::setBundle(L10n::Bundle::forLanguage("ar"));
    // The escape after the sign is the Arabic letter mark, an invisible character that keeps the
    // percent sign on its proper side in mixed text. It is part of the expected string.
    EXPECT_EQ(ShareCell::percentText(0.33).toStdString(), "٣٣٪\u061C");
    EXPECT_EQ(ShareCell::percentText(0.0525).toStdString(), "٥٫٣٪\u061C");
    // Set back before anything else runs, as the other tests compare with English texts.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));

    // The track runs from 10 to 110, so a right-to-left bar must end at 110: two points start at
    // 108, and a share of 0.254 is 25.4 points, cut to 25, starting at 85.
    const QRectF track(10, 4, 100, 8);
    // A share of zero has no bar at all, unlike a tiny one, which is widened to two points.
    EXPECT_FALSE(ShareCell::barRect(track, 0, false));
    // A tiny share still shows two points, from the leading edge.
    EXPECT_EQ(ShareCell::barRect(track, 1e-6, false), QRectF(10, 4, 2, 8));
    EXPECT_EQ(ShareCell::barRect(track, 1e-6, true), QRectF(108, 4, 2, 8));
    EXPECT_EQ(ShareCell::barRect(track, 0.254, true), QRectF(85, 4, 25, 8));
    EXPECT_EQ(ShareCell::barRect(track, 1, true), track);
}

// Share orders as size does, since the shares of one folder have a common total. A tie is settled
// by name, and the direction doesn't turn that part round: ascending by size still puts "a" before
// "b".
TEST(BreakdownOrder, ColumnsDirectionsAndTies) {
    // "b" and "a" tie on bytes, "a" and "c" on files; names with digits order by value.
    const std::vector<Entry> entries{entry("b", 100, 3), entry("a", 100, 1), entry("c", 50, 1), entry("d", 200, 2),
                                     entry("file10", 10, 5), entry("file9", 10, 5)};
    struct Case {
        std::string key;
        bool ascending;
        std::vector<std::string> order;
    };
    // file9 comes before file10 because the digits are compared as the numbers 9 and 10; compared
    // letter by letter, "1" would put file10 first.
    const std::vector<Case> cases{
        {"size", false, {"d", "a", "b", "c", "file9", "file10"}},
        {"size", true, {"file9", "file10", "c", "a", "b", "d"}},  // ties stay A to Z either way
        {"share", false, {"d", "a", "b", "c", "file9", "file10"}},
        {"files", false, {"file9", "file10", "b", "d", "a", "c"}},
        {"files", true, {"a", "c", "d", "b", "file9", "file10"}},
        {"name", true, {"a", "b", "c", "d", "file9", "file10"}},
        {"name", false, {"file10", "file9", "d", "c", "b", "a"}},
        {"kind", true, {"file9", "file10", "c", "a", "b", "d"}},  // an unknown key orders by size
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(FolderBreakdownView::sorted(entries, {c.key, c.ascending})), c.order) << c.key << c.ascending;
}

// Feeds the table model by hand, with no view and no disk, one row for each kind of item. The
// sizes add up to 10,000 bytes, so 8,999 is shown as 90%, 1,000 as 10% and the single byte as
// "<0.1%".
TEST(BreakdownCells, TextsOfEachKindOfRow) {
    Report report;
    report.folder = "/x";
    Entry tiny = entry("tiny.txt", 1, 1);
    Entry big = entry("big.bin", 8999, 1);
    Entry folder = entry("Sub", 1000, 1234);
    folder.isDirectory = true;
    folder.size.folders = 5;
    // An unfinished folder has the ellipsis after its size and its file count and is drawn in
    // grey. Its tooltips give the exact numbers without the ellipsis.
    folder.isComplete = false;
    Entry link = entry("link", 0);
    link.isSymbolicLink = true;
    Entry volume = entry("mnt", 0);
    volume.isDirectory = true;
    volume.isOtherVolume = true;
    Entry hidden = entry(".hidden", 0, 1);
    hidden.isHidden = true;
    report.entries = {big, folder, tiny, link, volume, hidden};
    std::optional<Report> shown = report;
    std::vector<Entry> rows = report.entries;
    BreakdownTableModel model;
    // setRows is handed addresses, so rows and shown are declared before the model and outlive it.
    model.setRows(&rows, &shown);

    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(BreakdownTableModel::identifier(2), "breakdown.share");
    const QString grey = QApplication::palette().color(QPalette::PlaceholderText).name();
    // Gives an empty string where the model sets no brush, which can't equal the grey's colour
    // name. Ordinary rows therefore count as not greyed.
    auto foreground = [&](int row) {
        QVariant brush = model.data(model.index(row, 0), Qt::ForegroundRole);
        return brush.isValid() ? qvariant_cast<QBrush>(brush).color().name() : QString();
    };
    struct Row {
        int row;
        QString size, share, files, sizeTip, filesTip;
        bool greyed;
    };
    const QString noTip;
    const std::vector<Row> expected{
        {0, "9 KB", "90%", "", "8,999 bytes", noTip, false},
        {1, "1 KB…", "10%", "1,234…", "1,000 bytes", "1,234 files, 5 folders", true},  // still measured
        {2, "1 byte", "<0.1%", "", "1 byte", noTip, false},
        {3, "Link", "0%", "", noTip, noTip, false},
        {4, "Volume", "0%", "", "Another volume is mounted here; its contents aren’t counted.", "0 files, 0 folders",
         false},
        {5, "0 bytes", "0%", "", "0 bytes", noTip, true},
    };
    // Columns 1, 2 and 3 are size, share and files. The row number is added to each check, since a
    // failure would otherwise not tell which kind of row it was.
    for (const auto& r : expected) {
        EXPECT_EQ(cell(&model, r.row, 1), r.size) << r.row;
        EXPECT_EQ(cell(&model, r.row, 2), r.share) << r.row;
        EXPECT_EQ(cell(&model, r.row, 3), r.files) << r.row;
        EXPECT_EQ(cell(&model, r.row, 1, Qt::ToolTipRole), r.sizeTip) << r.row;
        EXPECT_EQ(cell(&model, r.row, 3, Qt::ToolTipRole), r.filesTip) << r.row;
        EXPECT_EQ(foreground(r.row) == grey, r.greyed) << r.row;
    }
    EXPECT_EQ(cell(&model, 0, 0, Qt::ToolTipRole), "/x/big.bin");
    EXPECT_FALSE(model.data(model.index(1, 2), BreakdownTableModel::CompleteRole).toBool());

    // A folder of nothing at all: every share is 0.
    report.entries = {entry("empty", 0)};
    shown = report;
    rows = report.entries;
    // The folder's total is now 0, so the share can't come from a plain division, which would be 0
    // by 0.
    model.setRows(&rows, &shown);
    EXPECT_EQ(cell(&model, 0, 2), "0%");
}

// The gate is closed here too, yet the measurement ends: in these tests it is the folders with
// "-slow" in their names that keep one waiting.
TEST_F(BreakdownTest, MeasuresAFolderWithItsTotalsAndNote) {
    dir.write("top/big.bin", std::string(800, 'x'));
    dir.write("top/sub/inner.txt", std::string(100, 'y'));
    dir.write("top/.hidden", std::string(50, 'z'));
    std::filesystem::create_directory_symlink(dir / "top/sub", dir / "top/link");
    auto* v = view();
    // The path is given untidily on purpose; the view must report it back as plain "top", without
    // the dot and the slash.
    v->showFolder(dir / "top/./");
    // Read before the event loop has run again, so this is the text showFolder itself sets and not
    // a result.
    EXPECT_EQ(v->summaryLabel()->fullText(), "Measuring…");
    ASSERT_TRUE(waitForEnd(v));

    EXPECT_EQ(*v->folder(), dir / "top");
    EXPECT_EQ(v->titleLabel()->fullText(), "top");
    EXPECT_EQ(v->pathLabel()->fullText().toStdString(), DisplayText::displayPath((dir / "top").native()));
    EXPECT_TRUE(v->upButton()->isEnabled());
    EXPECT_FALSE(v->spinner()->isSpinning());
    // Largest first: 800, 100, 50 and 0 bytes. The link counts nothing of the folder it points to,
    // so the total is 950 bytes in 3 files, and "sub" is the 1 folder.
    EXPECT_EQ(rowNames(v), (std::vector<std::string>{"big.bin", "sub", ".hidden", "link"}));
    EXPECT_EQ(selectedNames(v), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(v->summaryLabel()->fullText().toStdString(),
              L("%@ in %@ and %@", "950 bytes", L("%lld files", 3), L("%lld folders", 1)));
    EXPECT_EQ(v->noteLabel()->fullText(), "Includes hidden items. Links aren’t followed; hard-linked files count once.");
    EXPECT_EQ(cell(model(), 3, 1), "Link");
    EXPECT_EQ(cell(model(), 3, 3), "");

    // Return on a link or a file only beeps; on a folder it drills in.
    v->tableView()->setFocus();
    v->tableView()->selectRow(3);
    press(Qt::Key_Return);
    v->tableView()->selectRow(0);
    press(Qt::Key_Return);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(*v->folder(), dir / "top");
    v->tableView()->selectRow(1);
    // The Enter key of the number pad comes with KeypadModifier, which must not count as a
    // modifier held by the user. Shift must, so this press leaves the folder as it is and the next
    // one, without Shift, opens "sub".
    press(Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);  // not the breakdown's
    EXPECT_EQ(*v->folder(), dir / "top");
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(*v->folder(), dir / "top/sub");
    ASSERT_TRUE(waitForEnd(v));
    EXPECT_EQ(rowNames(v), std::vector<std::string>{"inner.txt"});

    // A folder with nothing in it.
    dir.mkdir("top/empty");
    v->showFolder(dir / "top/empty");
    ASSERT_TRUE(waitForEnd(v));
    EXPECT_TRUE(v->rows().empty());
    EXPECT_EQ(v->summaryLabel()->fullText(), "Empty folder");
    EXPECT_EQ(v->noteLabel()->fullText(), "Includes hidden items. Links aren’t followed; hard-linked files count once.");
}

// Three ways to fail: the folder doesn't exist, it is a file, or opening it is refused. Each must
// end with the message, a note and no rows, not with a spinner that keeps turning.
TEST_F(BreakdownTest, FoldersThatCannotBeMeasured) {
    dir.write("file.txt", "text");
    gate->refuseOpening("locked");
    dir.mkdir("locked");
    for (const Path& folder : {dir / "gone", dir / "file.txt", dir / "locked"}) {
        view()->showFolder(folder);
        // Waits for the spinner, as its stopping is what shows that a measurement ended whether it
        // worked or failed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->spinner()->isSpinning(); }, 5000)) << folder;
        EXPECT_EQ(view()->summaryLabel()->fullText(), "This folder couldn’t be read.") << folder;
        EXPECT_FALSE(view()->noteLabel()->fullText().isEmpty()) << folder;
        EXPECT_TRUE(view()->rows().empty());
        EXPECT_EQ(model()->rowCount(), 0);
    }
}

TEST_F(BreakdownTest, TheRootCannotGoUp) {
    auto* v = view();
    gate->refuseOpening("/");  // nothing of the whole disk is measured
    v->showFolder("/");
    EXPECT_EQ(v->titleLabel()->fullText(), "/");
    EXPECT_FALSE(v->upButton()->isEnabled());
    // Called directly, past the disabled button: the root must stay shown, and nothing may be left
    // waiting to be selected.
    v->goUp();
    EXPECT_EQ(*v->folder(), Path("/"));
    EXPECT_FALSE(v->pendingSelection());
}

// 1,500,000 bytes read 1.5 MB with a megabyte of 1,000,000 bytes; with 1,048,576 they would read
// about 1.43. Row and total must use the same unit.
TEST_F(BreakdownTest, TheTotalIsInTheUnitOfTheRows) {
    dir.write("top/big.bin", std::string(1'500'000, 'x'));
    auto* v = view();
    v->showFolder(dir / "top");
    ASSERT_TRUE(waitForEnd(v));
    EXPECT_EQ(cell(model(), 0, 1), "1.5 MB");
    EXPECT_EQ(v->summaryLabel()->fullText().toStdString(),
              L("%@ in %@ and %@", "1.5 MB", L("%lld files", 1), L("%lld folders", 0)));
}

TEST_F(BreakdownTest, RowsComeBeforeTheSlowFolderIsMeasured) {
    dir.write("top/a-slow/one", std::string(10, 'x'));
    dir.write("top/b/two", std::string(20, 'x'));
    dir.write("top/c.txt", std::string(5, 'x'));
    auto* v = view();
    v->showFolder(dir / "top");
    ASSERT_TRUE(waitForRows(v));
    // Gives a measurement that wrongly ran past the gate time to finish, so the next check would
    // catch it.
    QTest::qWait(100);
    ASSERT_FALSE(v->report()->isComplete);
    EXPECT_EQ(v->rows().size(), 3u);
    const auto listed = rowNames(v);
    // The row is looked up by name, as its place depends on sizes that are still changing.
    const int slow = int(std::find(listed.begin(), listed.end(), "a-slow") - listed.begin());
    EXPECT_EQ(cell(model(), slow, 1), "0 bytes…");
    EXPECT_FALSE(model()->data(model()->index(slow, 2), BreakdownTableModel::CompleteRole).toBool());
    // The 5 bytes are those of c.txt, known from the listing. Neither of the two folders is done,
    // so the count stands at 0 of 2.
    EXPECT_EQ(v->summaryLabel()->fullText().toStdString(),
              L("Measuring… %@ so far (%lld of %lld folders)", "5 bytes", 0, 2));
    EXPECT_TRUE(v->spinner()->isSpinning());

    gate->release();
    ASSERT_TRUE(waitForEnd(v));
    // The rows are put in order again as sizes arrive: b has 20 bytes, a-slow 10 and c.txt 5. That
    // is why a-slow is looked for in row 1 below.
    EXPECT_EQ(rowNames(v), (std::vector<std::string>{"b", "a-slow", "c.txt"}));
    EXPECT_EQ(cell(model(), 1, 1), "10 bytes");
    EXPECT_EQ(v->summaryLabel()->fullText().toStdString(),
              L("%@ in %@ and %@", "35 bytes", L("%lld files", 3), L("%lld folders", 2)));
}

// A result may arrive late, after its folder has been replaced or the breakdown closed. It must
// then change neither the rows nor the labels.
TEST_F(BreakdownTest, ASupersededOrClosedMeasurementShowsNothingMore) {
    dir.write("first/x-slow/f", "1");
    dir.write("first/only-in-first", "1");
    dir.write("second/only-in-second", "22");
    auto* v = view();
    v->showFolder(dir / "first");
    ASSERT_TRUE(waitForRows(v));
    v->showFolder(dir / "second");
    // The second folder has to finish while the first is still held at the gate, so a new
    // measurement may not wait for the one it replaces.
    ASSERT_TRUE(waitForEnd(v));
    const QString summary = v->summaryLabel()->fullText();
    gate->release();  // the first measurement ends now, unseen
    // Keeps the event loop running, so that a late result of the first folder would be delivered
    // here and show up in the checks.
    QTest::qWait(400);
    EXPECT_EQ(rowNames(v), std::vector<std::string>{"only-in-second"});
    EXPECT_EQ(v->summaryLabel()->fullText(), summary);

    // Closing the breakdown stops its measurement: nothing of it arrives afterwards.
    gate->close();
    left->showBreakdown(dir / "first");
    left->closeBreakdown();
    EXPECT_FALSE(v->hasMeasurement());
    EXPECT_FALSE(v->spinner()->isSpinning());
    gate->release();
    QTest::qWait(400);
    EXPECT_FALSE(v->report());
    // Still the text set when the measurement began: closing writes no result, and nothing that
    // comes later replaces it.
    EXPECT_EQ(v->summaryLabel()->fullText(), "Measuring…");
}

// A selection belongs to the item, not to the row number, so it is checked by name after each
// change of order.
TEST_F(BreakdownTest, SelectionFollowsItsItem) {
    dir.write("top/small", "1");
    dir.write("top/large", std::string(300, 'x'));
    dir.write("top/middle", std::string(20, 'x'));
    auto* v = view();
    v->showFolder(dir / "top");
    ASSERT_TRUE(waitForEnd(v));
    v->tableView()->selectRow(2);
    ASSERT_EQ(selectedNames(v), std::vector<std::string>{"small"});
    v->setSort({"name", true});
    EXPECT_EQ(rowNames(v), (std::vector<std::string>{"large", "middle", "small"}));
    EXPECT_EQ(selectedNames(v), std::vector<std::string>{"small"});
    EXPECT_EQ(v->tableView()->horizontalHeader()->sortIndicatorSection(), 0);

    // A click on the Size header sorts by size, largest first; the selection stays with its item.
    QTest::mouseClick(v->tableView()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(v->tableView()->horizontalHeader()->sectionViewportPosition(1) + 10, 5));
    EXPECT_EQ(v->sort(), (FolderBreakdownView::SortDescriptor{"size", false}));
    EXPECT_EQ(rowNames(v), (std::vector<std::string>{"large", "middle", "small"}));
    EXPECT_EQ(selectedNames(v), std::vector<std::string>{"small"});

    // Typing selects by name.
    v->tableView()->setFocus();
    QTest::keyClicks(v->tableView(), "mi");
    EXPECT_EQ(selectedNames(v), std::vector<std::string>{"middle"});
}

// goUp remembers the folder it leaves and selects it once the parent's rows contain it.
// pendingSelection and isWaitingToSelect must both be over as soon as it is found, or once the
// measurement ends without it.
TEST_F(BreakdownTest, GoingUpSelectsTheFolderItCameFrom) {
    dir.write("A/a-slow/f", "1");
    dir.write("A/B/f", "22");
    dir.write("A/c.txt", "333");
    auto* v = view();
    v->showFolder(dir / "A/B");
    ASSERT_TRUE(waitForEnd(v));
    v->goUp();
    // Selected as soon as A is listed, while its first folder is still being measured.
    ASSERT_TRUE(waitForRows(v));
    EXPECT_FALSE(v->report()->isComplete);
    EXPECT_EQ(*v->folder(), dir / "A");
    EXPECT_EQ(selectedNames(v), std::vector<std::string>{"B"});
    EXPECT_FALSE(v->pendingSelection());
    EXPECT_FALSE(v->isWaitingToSelect());
    gate->release();
    ASSERT_TRUE(waitForEnd(v));
    // By now the order is c.txt, B, a-slow with 3, 2 and 1 bytes, and the selection must have
    // stayed with B through the sorting.
    EXPECT_EQ(selectedNames(v), std::vector<std::string>{"B"});

    // The folder it came from is gone: the first row stays selected and the looking ends.
    v->showFolder(dir / "A/B");
    ASSERT_TRUE(waitForEnd(v));
    std::filesystem::remove_all(dir / "A/B");
    v->goUp();
    ASSERT_TRUE(waitForEnd(v));
    // The gate is open since the release above, so A is measured to its end, and only then is the
    // looking given up.
    EXPECT_EQ(v->selectedRows(), std::vector<int>{0});
    EXPECT_FALSE(v->pendingSelection());
    EXPECT_FALSE(v->isWaitingToSelect());
}

// Brings the view into the state of looking for a folder that isn't there, then ends that state in
// different ways: by stop, by showing another folder or the same one again, by closing, and by a
// parent that can't be read.
TEST_F(BreakdownTest, ThePendingSelectionEndsWithItsMeasurement) {
    dir.write("A/a-slow/f", "1");
    dir.mkdir("A/B");
    auto* v = view();
    auto goneUpWhileMeasuring = [&] {
        v->showFolder(dir / "A/B");
        EXPECT_TRUE(waitForEnd(v));
        std::filesystem::remove_all(dir / "A/B");  // never found, so the view keeps looking
        // a-slow holds the measurement of A at the gate, which keeps the view looking long enough
        // for the checks.
        v->goUp();
        EXPECT_TRUE(waitForRows(v));
        EXPECT_TRUE(v->pendingSelection());
        EXPECT_TRUE(v->isWaitingToSelect());
        // Put back for the next round, which starts by measuring A/B. It has to come after the
        // wait for rows, or the listing of A could still find the folder.
        dir.mkdir("A/B");
    };

    goneUpWhileMeasuring();
    v->stop();
    EXPECT_FALSE(v->pendingSelection());
    EXPECT_FALSE(v->isWaitingToSelect());

    goneUpWhileMeasuring();
    v->showFolder(dir / "A");  // shown again
    EXPECT_FALSE(v->pendingSelection());
    EXPECT_FALSE(v->isWaitingToSelect());
    // Ends the measurement just started, which a-slow would hold as well.
    v->stop();

    goneUpWhileMeasuring();
    left->showBreakdown(dir / "A/B");
    ASSERT_TRUE(waitForEnd(v));
    left->closeBreakdown();
    EXPECT_FALSE(v->isWaitingToSelect());

    // A parent that cannot be read ends the looking as well.
    v->showFolder(dir / "A/B");
    ASSERT_TRUE(waitForEnd(v));
    // Refused only now, when A/B has been measured; the refusal is meant for going up to A.
    gate->refuseOpening("A");
    v->goUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->spinner()->isSpinning(); }, 5000));
    EXPECT_EQ(v->summaryLabel()->fullText(), "This folder couldn’t be read.");
    EXPECT_FALSE(v->pendingSelection());
    EXPECT_FALSE(v->isWaitingToSelect());
}

// A volume mounted inside the measured folder is listed, but it is neither counted nor opened.
// Mounting needs rights the process may lack, and then the test is skipped, not failed.
TEST_F(BreakdownTest, AMountPointIsNotEntered) {
    dir.write("top/file", "1");
    ScratchMount mount(dir / "top/mnt");
    if (!mount.mounted()) GTEST_SKIP() << "this process may not mount";
    auto* v = view();
    v->showFolder(dir / "top");
    ASSERT_TRUE(waitForEnd(v));
    const auto rows = rowNames(v);
    const int row = int(std::find(rows.begin(), rows.end(), "mnt") - rows.begin());
    // Guards the lookup: if "mnt" isn't listed, find gives the end and row equals the number of
    // rows, which the calls below must not be given.
    ASSERT_LT(row, int(rows.size()));
    EXPECT_EQ(cell(model(), row, 1), "Volume");
    EXPECT_EQ(cell(model(), row, 3), "");
    v->tableView()->selectRow(row);
    v->openSelected();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(*v->folder(), dir / "top");
}

// While the breakdown is shown it stands in for the pane's list, header and status line, and the
// pane reports no selected or focused item. The focus moves into it only if the pane's own list
// had it, so showing it in the other pane doesn't pull the user away.
TEST_F(BreakdownTest, ThePaneSwitchesItsViewsAndFocus) {
    dir.write("top/f", "1");
    go(dir.path());
    go(dir.path(), right);
    left->tableView()->setFocus();
    ASSERT_TRUE(left->tableView()->hasFocus());

    // Shown in the other pane: the focus stays where it is.
    right->showBreakdown(dir / "top");
    EXPECT_TRUE(left->tableView()->hasFocus());
    EXPECT_TRUE(right->breakdownView()->isVisible());
    EXPECT_FALSE(right->tableView()->isVisible());
    EXPECT_FALSE(right->header()->isVisible());
    EXPECT_FALSE(right->statusView()->isVisible());
    // The pane hands out the breakdown's table as the view for keys, so code that focuses a pane
    // reaches what is visible.
    EXPECT_EQ(right->keyView(), right->breakdownView()->tableView());
    EXPECT_TRUE(right->selectedItems().empty());
    EXPECT_FALSE(right->focusedItem());
    // Closed with its button while this pane has the focus: the focus stays here.
    right->breakdownView()->closeButton()->click();
    EXPECT_FALSE(right->breakdownView()->isVisible());
    EXPECT_TRUE(right->tableView()->isVisible());
    EXPECT_TRUE(left->tableView()->hasFocus());

    // Shown in the pane whose list has the focus: the breakdown's table takes it, and Escape gives
    // it back to the list.
    left->showBreakdown(dir / "top");
    EXPECT_TRUE(left->breakdownView()->tableView()->hasFocus());
    ASSERT_TRUE(waitForEnd(view()));
    // Forgets what the steps above recorded, so the list compared below holds the key presses
    // alone.
    fake.activations.clear();
    for (auto modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        press(modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        // The first press has activated the right pane; left is made the active one again so that
        // Shift+Tab also has the right pane to go to.
        fake.active = left;
    }
    press(Qt::Key_Tab, Qt::ControlModifier);
    // Two entries for three presses: Tab and Shift+Tab each go to the other pane, and Ctrl+Tab
    // isn't taken as a switch.
    EXPECT_EQ(fake.activations, (std::vector<std::pair<app::PaneViewController*, bool>>{{right, true}, {right, true}}));
    left->breakdownView()->tableView()->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(left->breakdownView()->isVisible());
    EXPECT_TRUE(left->tableView()->hasFocus());

    // Going elsewhere in the pane closes the breakdown; a reload does not.
    left->showBreakdown(dir / "top");
    waitLoads([&] { left->reload(false); });
    EXPECT_TRUE(left->breakdownView()->isVisible());
    go(dir / "top");
    EXPECT_FALSE(left->breakdownView()->isVisible());
    EXPECT_FALSE(view()->hasMeasurement());
}

// The button follows the setting, wherever that is changed. The checks come straight after the
// change, with no wait, so the button must be updated within the call.
TEST_F(BreakdownTest, FollowButtonShowsTheSetting) {
    auto* button = view()->followButton();
    settings->setBreakdownFollowsCursor(true);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->toolTip(), "Following the cursor in the other pane. Click to keep this folder.");
    settings->setBreakdownFollowsCursor(false);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->toolTip(), "Showing a fixed folder. Click to follow the cursor in the other pane.");
}

// The folder's name keeps the header's room: the path beside it gives way first, and only a pane
// too narrow for the name itself shortens the name.
TEST_F(BreakdownTest, ANarrowHeaderShortensThePathBeforeTheName) {
    const std::string name = "Quarterly Projects";
    dir.mkdir("a rather long folder name above the measured one/" + name);
    app::CommandRouter router;
    // A view of its own, outside any pane, so resize alone decides its width. The router is
    // declared first and so outlives the view that is given it.
    FolderBreakdownView v(router, settings, {gate, FolderBreakdownView::System::defaults().beep});
    v.showFolder(dir / "a rather long folder name above the measured one" / name);
    v.show();
    const QString title = QString::fromStdString(name);
    const int nameWidth = v.titleLabel()->sizeHint().width();
    // An estimate of what the header needs besides its texts: three buttons as wide as this one,
    // and 60 points more.
    const int buttons = 3 * v.followButton()->width() + 60;  // the icon, spacing and margins with them
    struct Case {
        int width;
        bool nameWhole;
    };
    // Room for the name and 40 points to spare keeps it whole, as do 450 points; room for half of
    // the name must shorten it. The path is too long for any of the three.
    for (const Case& c : {Case{nameWidth + buttons + 40, true}, Case{450, true}, Case{nameWidth / 2 + buttons, false}}) {
        v.resize(c.width, 300);
        // Lets the layout and the shortening of the labels happen before their texts are read.
        QApplication::processEvents();
        const QString shown = v.titleLabel()->text();
        EXPECT_EQ(shown == title, c.nameWhole) << c.width << ": " << shown.toStdString();
        EXPECT_LE(v.titleLabel()->fontMetrics().horizontalAdvance(shown), v.titleLabel()->width()) << c.width;
        // The path must show an ellipsis or have vanished, even where the name is whole; that
        // proves the path gave way first.
        EXPECT_TRUE(v.pathLabel()->text().contains(QChar(0x2026)) || v.pathLabel()->text().isEmpty()) << c.width;
    }
}

// A size reads the same in the list, the status line, the breakdown and the progress window, in
// the unit and the grouping of the interface language.
TEST_F(BreakdownTest, ASizeReadsAlikeInTheListTheStatusLineTheBreakdownAndTheProgress) {
    constexpr std::int64_t each = 2'097'152'000;
    const Path top = dir.mkdir("top");
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        std::filesystem::resize_file(dir.write(std::string("top/") + name, ""), each);  // sparse
    struct Case {
        const char* language;
        std::string one, all;
    } cases[] = {{"en", "2.1 GB", "6.29 GB"}, {"de", "2,1 GB", "6,29 GB"}, {"ru", "2,1 ГБ", "6,29 ГБ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the pane and the breakdown are filled, so their texts are made in this
        // language.
        L10n::setBundle(L10n::Bundle::forLanguage(c.language));
        go(top);
        const int row = rowNamed("a.bin");
        EXPECT_EQ(left->model()->data(left->model()->index(row, app::ColumnID::indexOf(SortColumn::size)), Qt::DisplayRole).toString().toStdString(),
                  c.one);
        left->tableView()->selectRows({row});
        EXPECT_EQ(status(left), L("%lld of %lld selected, %@", 1, 3, c.one));

        auto* v = view();
        v->showFolder(top);
        ASSERT_TRUE(waitForEnd(v));
        for (int r = 0; r < 3; ++r) EXPECT_EQ(cell(model(), r, 1).toStdString(), c.one);
        EXPECT_EQ(v->summaryLabel()->fullText().toStdString(),
                  L("%@ in %@ and %@", c.all, L("%lld files", 3), L("%lld folders", 0)));

        // Filled in by hand, since the text can be checked without running a copy: one file of
        // three is done, so the same two sizes appear as in the row and in the total.
        OperationProgress progress;
        progress.phase = OperationProgress::Phase::working;
        progress.completedItems = 1;
        progress.totalItems = 3;
        progress.completedBytes = each;
        progress.totalBytes = 3 * each;
        EXPECT_EQ(app::ProgressPanel::statusText(progress), L("%lld of %lld items", 1, 3) + " — " + L("%@ of %@", c.one, c.all));
    }
    // Leaves the shared bundle in English for whatever test runs next.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}
