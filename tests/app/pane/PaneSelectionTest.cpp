#include "PaneTestSupport.h"

#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

using namespace varomel;
using namespace varomel::test;

namespace {

TEST_F(PaneTest, StatusLineCountsItemsSelectionSizesAndTheFilter) {
    Path folder = dir.mkdir("f");
    dir.write("f/one.txt", std::string(1000, 'x'));
    dir.write("f/two.txt", std::string(3000, 'y'));
    dir.write("f/three.md", "z");
    dir.write("f/sub/inner", std::string(9000, 'i'));
    go(folder);
    EXPECT_EQ(status(left), "4 items");

    // ".." and two files: ".." counts neither as a row nor as selected.
    left->tableView()->selectRows({0, rowNamed("one.txt"), rowNamed("two.txt")});
    EXPECT_EQ(left->selectedItems().size(), 2u);
    EXPECT_EQ(status(left), "2 of 4 selected, 4 KB");

    // A folder counts 0 bytes until it is measured, then its size.
    left->tableView()->selectRows({rowNamed("one.txt"), rowNamed("sub")});
    EXPECT_EQ(status(left), "2 of 4 selected, 1 KB");
    left->sizes().measure(left->selectedItems());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->sizes().isMeasuring(); }, 5000));
    EXPECT_EQ(status(left), "2 of 4 selected, 10 KB");

    left->deselectAll();
    left->header()->filterField()->setText("*.txt");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "one.txt", "two.txt"}));
    EXPECT_EQ(status(left), "2 items (filtered from 4)");
    left->header()->filterField()->setText("nothing matches this");
    EXPECT_EQ(status(left), "0 items (filtered from 4)");
}

TEST_F(PaneTest, SelectingByNamePatternAndInversion) {
    Path folder = dir.mkdir("f");
    for (const char* name : {"notes.txt", "NOTES2.TXT", "photo.jpg", "readme"}) dir.write(std::string("f/") + name);
    go(folder);

    left->tableView()->selectAll();
    left->invertSelection();
    EXPECT_TRUE(left->selectedItems().empty());
    left->invertSelection();  // everything but ".."
    EXPECT_EQ(selected(), (std::vector<std::string>{"notes.txt", "NOTES2.TXT", "photo.jpg", "readme"}));

    left->selectMatching(WildcardPattern("*.txt"), false);
    EXPECT_EQ(selected(), (std::vector<std::string>{"photo.jpg", "readme"}));
    left->deselectAll();
    left->selectMatching(WildcardPattern("*.TXT"), true);
    EXPECT_EQ(selected(), (std::vector<std::string>{"notes.txt", "NOTES2.TXT"}));
    left->selectMatching(WildcardPattern("read*"), true);  // added to what is selected
    EXPECT_EQ(selected(), (std::vector<std::string>{"notes.txt", "NOTES2.TXT", "readme"}));

    left->select({"photo.jpg", "no such name"});
    EXPECT_EQ(selected(), std::vector<std::string>{"photo.jpg"});
    // The lone row under the cursor is no choice a pattern adds to; a pattern that matches
    // nothing leaves it.
    left->selectMatching(WildcardPattern("*.zip"), true);
    EXPECT_EQ(selected(), std::vector<std::string>{"photo.jpg"});
    left->selectMatching(WildcardPattern("*.txt"), true);
    EXPECT_EQ(selected(), (std::vector<std::string>{"notes.txt", "NOTES2.TXT"}));
    EXPECT_EQ(status(left).rfind("2 of 4 selected", 0), 0u) << status(left);
    left->select({"photo.jpg"});
    left->header()->filterField()->setText("*.txt");
    left->select({"photo.jpg"});  // listed in the folder but hidden by the filter
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(status(left), "2 items (filtered from 4)");
}

TEST_F(PaneTest, FilterFieldAndListKeys) {
    Path folder = dir.mkdir("f");
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.md"}) dir.write(std::string("f/") + name);
    go(folder);
    QLineEdit* field = left->header()->filterField();
    window->activateWindow();

    // Return and Down Arrow go to the list and leave the filter as it is.
    for (auto k : {Qt::Key_Return, Qt::Key_Down}) {
        left->focusFilter();
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClicks(field, ".txt");
        QTest::keyClick(field, k);
        EXPECT_TRUE(left->tableView()->hasFocus()) << k;
        EXPECT_EQ(left->activeTab().filter, ".txt");
        field->clear();
    }

    // Escape in the field empties it and stays there; in an empty field it goes to the list.
    left->focusFilter();
    QTest::keyClicks(field, "gam");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "gamma.md"}));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(rowNames().size(), 4u);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(left->tableView()->hasFocus());

    // Escape in the list clears the filter and keeps the selection; without a filter it does nothing.
    field->setText("a");
    left->tableView()->selectRows({rowNamed("beta.txt")});
    key(Qt::Key_Escape);
    EXPECT_TRUE(left->activeTab().filter.empty());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(rowNames().size(), 4u);
    EXPECT_EQ(selected(), std::vector<std::string>{"beta.txt"});
    key(Qt::Key_Escape);
    EXPECT_EQ(selected(), std::vector<std::string>{"beta.txt"});
}

TEST_F(PaneTest, ANoticeLastsWhileThePaneStaysInItsFolder) {
    Path photos = dir.mkdir("place/Photos");
    dir.write("place/other");
    go(photos);
    std::filesystem::remove_all(photos);
    waitLoads([&] { left->reload(false); }, 2);
    EXPECT_EQ(left->directory(), dir / "place");
    EXPECT_EQ(status(left), "“Photos” is no longer available. · 1 item");
    left->tableView()->selectRows({rowNamed("other")});
    EXPECT_EQ(status(left), "“Photos” is no longer available. · 1 of 1 selected, 0 bytes");

    go(dir.path());
    EXPECT_EQ(status(left).find("Photos"), std::string::npos);
    go(dir / "place");
    EXPECT_EQ(status(left), "1 item");
}

// The selection as the selection model holds it: its ranges, and the names of the rows they cover.
struct HeldSelection {
    qsizetype ranges = 0;
    std::set<std::string> names;
};

HeldSelection held(app::PaneViewController* pane) {
    HeldSelection out;
    const QItemSelection selection = pane->tableView()->selectionModel()->selection();
    out.ranges = selection.size();
    for (const auto& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r) out.names.insert(pane->row(r).name);
    return out;
}

// Thousands of rows selected in a listing sorted by size, an order of its own: the count, the
// folders, the bytes and the first row are those of the rows selected, ".." among them or not.
TEST_F(PaneTest, ASummaryOfThousandsOfRowsCountsTheRowsSelected) {
    Path folder = dir.mkdir("many");
    for (int i = 0; i < 6000; ++i) {
        const std::string name = "many/item-" + std::to_string((i * 7919) % 6000);
        if (i % 29 == 0) dir.mkdir(name);
        else dir.write(name, std::string(static_cast<std::size_t>((i * 31) % 97), 'x'));
    }
    go(folder);
    left->setSort(SortColumn::size);
    ASSERT_EQ(left->rowCount(), 6001);
    struct Selection {
        bool parentRow;
        int from, to;  // a block of rows
        int lone;      // and one row apart, or -1
    };
    for (const Selection& selection : {Selection{true, 100, 5000, -1}, Selection{false, 5900, 6000, 7},
                                       Selection{false, 1, 6000, -1}, Selection{false, 3, 5999, 1}}) {
        std::vector<int> rows;
        if (selection.parentRow) rows.push_back(0);
        for (int r = selection.from; r <= selection.to; ++r) rows.push_back(r);
        if (selection.lone >= 0) rows.push_back(selection.lone);
        left->tableView()->selectRows(rows);
        long long count = 0, folders = 0;
        std::int64_t bytes = 0;
        int first = -1;
        for (int r : rows) {
            const FileItem& item = left->row(r);
            if (item.isParentLink) continue;
            ++count;
            folders += item.isDirectory ? 1 : 0;
            bytes += item.size.value_or(0);
            if (first < 0 || r < first) first = r;
        }
        const auto& summary = left->selectionSummary();
        EXPECT_EQ(summary.count, count) << selection.from;
        EXPECT_EQ(summary.folders, folders) << selection.from;
        EXPECT_EQ(summary.bytes, bytes) << selection.from;
        EXPECT_EQ(summary.firstRow, first) << selection.from;
    }
}

// 20,000 files whose dates run in another order than their names, 100 of them with names that
// are not UTF-8. Every selection below is a few blocks of rows, and must be held as a few ranges.
TEST_F(PaneTest, ManyRowsStaySelectedAsAFewRangesThroughSortInvertPatternFilterAndReload) {
    Path folder = dir.mkdir("big");
    std::set<std::string> all, logs;
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (int i = 0; i < 20000; ++i) {
        char name[32];
        if (i < 15000) std::snprintf(name, sizeof name, "doc-%05d.txt", i);
        else if (i < 19900) std::snprintf(name, sizeof name, "log-%05d.log", i);
        else std::snprintf(name, sizeof name, "raw-\xff\xfe%03d.bin", i - 19900);
        all.insert(name);
        if (i >= 15000 && i < 19900) logs.insert(name);
        const Path file = dir.write("big/" + std::string(name));
        std::filesystem::last_write_time(file, base + std::chrono::seconds((i * 7919) % 20000));
    }
    go(folder);
    ASSERT_EQ(left->rowCount(), 20001);

    left->tableView()->selectAll();
    left->setSort(SortColumn::date);
    auto now = held(left);
    EXPECT_LE(now.ranges, 2);
    EXPECT_EQ(now.names, all);
    EXPECT_EQ(status(left).rfind("20000 of 20000 selected, ", 0), 0u) << status(left);

    const std::string kept = "log-15000.log";
    left->select({kept});
    left->invertSelection();
    now = held(left);
    EXPECT_LE(now.ranges, 2);
    std::set<std::string> others = all;
    others.erase(kept);
    EXPECT_EQ(now.names, others);

    left->setSort(SortColumn::name);
    left->deselectAll();
    left->selectMatching(WildcardPattern("*.LOG"), true);
    now = held(left);
    EXPECT_LE(now.ranges, 2);
    EXPECT_EQ(now.names, logs);

    // Typing a filter keeps the selected items that stay shown; those it hides drop out.
    left->tableView()->selectAll();
    left->header()->filterField()->setText("log-");
    now = held(left);
    EXPECT_EQ(now.ranges, 1);
    EXPECT_EQ(now.names, logs);
    left->header()->filterField()->clear();
    EXPECT_EQ(held(left).names, logs);

    // The folder changes under a full selection: what is still there stays selected, what came
    // is not, and the quiet reload keeps the selection in a few ranges.
    left->tableView()->selectAll();
    for (const char* gone : {"doc-00010.txt", "log-17000.log", "raw-\xff\xfe" "050.bin"}) {
        std::filesystem::remove(folder / gone);
        all.erase(gone);
    }
    for (const char* added : {"doc-00500a.txt", "log-18000a.log", "raw-\xff\xfe" "050a.bin"}) dir.write(std::string("big/") + added);
    waitLoads([&] { left->reload(true); });
    ASSERT_EQ(left->rowCount(), 20001);
    now = held(left);
    EXPECT_LE(now.ranges, 4);
    EXPECT_EQ(now.names, all);
}

}  // namespace
