#include "PaneTestSupport.h"

#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"

#include <QLabel>
#include <QLineEdit>

using namespace varomel;
using namespace varomel::test;

namespace {

std::string status(app::PaneViewController* pane) { return pane->statusView()->selectionLabel()->text().toStdString(); }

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
    left->calculateFolderSizes(left->selectedItems());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->isMeasuring(); }, 5000));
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

}  // namespace
