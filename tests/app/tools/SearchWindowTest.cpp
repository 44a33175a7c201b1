/*
 * Searches real files in a temporary folder, and for a few tests in the home folder, through the
 * one shared search window. A test usually sets the model's fields, calls start and waits in
 * finish, because results come in while events are processed; only then does it read the names,
 * the status or the table. Sizes are filled in later still, so checks on them wait on their own.
 * The fixture supplies the active folder and records what is revealed, and it deletes the window
 * at the end so that each test starts with a new one.
 */
#include "CellInk.h"

#include "app/access/FolderAccess.h"
#include "app/commands/Commands.h"
#include "app/kit/Mnemonics.h"
#include "app/tools/SearchWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/tools/FileTags.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <QMenu>
#include <QPointer>

#include <fstream>

using namespace varomel;
using namespace varomel::app;

namespace {

struct SearchTest : ::testing::Test {
    test::English english;
    test::TempDir dir;
    std::optional<Path> activeFolder;
    std::vector<Path> revealed;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();

    // The callbacks from owner point into this fixture, so the window must go first; the
    // destructor's body runs before the members are destroyed.
    ~SearchTest() override {
        if (auto* window = SearchWindowController::shared()) delete window;
    }

    SearchOwner owner() {
        SearchOwner out(settings);
        // Read when the window asks, not when the owner is made, so a test may set the folder at
        // any time.
        out.activeFolder = [this] { return activeFolder; };
        out.reveal = [this](const Path& item) {
            // Records the item and reports success without any pane behind it.
            revealed.push_back(item);
            return true;
        };
        return out;
    }
    // The model belongs to the window, so the reference is good only until the window is deleted.
    SearchModel& open(const Path& root) { return SearchWindowController::show(root, owner())->model(); }

    // Processes events while it waits, which lets results arrive. It gives false when the search
    // still runs after 20 seconds, so callers assert it.
    static bool finish(SearchModel& model) {
        return QTest::qWaitFor([&] { return !model.isSearching(); }, 20000);
    }
    // Sorted, so a test doesn't depend on the order in which the files were found.
    static std::vector<std::string> names(const SearchModel& model) {
        std::vector<std::string> out;
        for (const auto& item : model.results()) out.push_back(item.name);
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(SearchTest, BlankPatternDoesNothingAndABadFolderIsToldAsTyped) {
    dir.write("a.txt");
    SearchModel& model = open(dir.path());
    const std::string first = model.status();
    // A pattern of nothing but spaces and tabs counts as blank: no search starts and the status
    // stays as it was.
    model.pattern = " \t ";
    model.start();
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(model.status(), first);

    // A path that is missing and one that is a file, not a folder, get the same sentence.
    for (const std::string& typed : {(dir / "missing").native(), (dir / "a.txt").native()}) {
        // Rows found before are gone with the failed search: none stands under its sentence.
        model.root = dir.path().native();
        model.pattern = "a";
        model.start();
        ASSERT_TRUE(finish(model));
        ASSERT_EQ(names(model), std::vector<std::string>{"a.txt"});
        model.root = typed;
        model.start();
        // No wait is needed: the folder is refused within start itself.
        EXPECT_FALSE(model.isSearching());
        EXPECT_EQ(model.status(), L("The folder “%@” doesn’t exist.", typed));
        EXPECT_TRUE(model.results().empty());
        EXPECT_EQ(SearchWindowController::shared()->view().table()->model()->rowCount(), 0);
    }
}

TEST_F(SearchTest, FolderFieldStartingAtHomeOrRelativeIsTakenFromHome) {
    const Path home = FolderAccess::homeDirectory();
    // Only its unique name is used, so the folder made under home doesn't meet one already there.
    test::TempDir scratch;  // a unique name, made under home below
    const std::string name = "find-files-" + scratch.path().filename().native();
    std::filesystem::create_directories(home / name / "inner");
    {
        // The stream closes at the end of this statement, so the file is written before any
        // search.
        std::ofstream(home / name / "inner" / "wanted.txt") << "x";
    }
    SearchModel& model = open(dir.path());
    model.pattern = "wanted";
    // All three mean the same folder: “~/name”, “name” and “name/inner/..” end at name under home.
    // The window was opened on another folder without a match, so a relative path taken from there
    // would find nothing.
    for (const std::string& typed : {"~/" + name, name, name + "/inner/.."}) {
        SCOPED_TRACE(typed);
        model.root = typed;
        model.start();
        ASSERT_TRUE(finish(model));
        EXPECT_EQ(names(model), std::vector<std::string>{"wanted.txt"});
    }
    // The folder lies outside the temporary one, so the test clears it away itself.
    std::filesystem::remove_all(home / name);
}

TEST_F(SearchTest, OnlyTheCurrentSearchReachesRowsAndStatus) {
    for (int i = 0; i < 3000; ++i) dir.write("big/d" + std::to_string(i % 30) + "/file" + std::to_string(i) + ".log");
    dir.write("big/d7/unique-target.txt");
    SearchModel& model = open(dir / "big");
    model.pattern = "file";
    model.start();
    // Started without waiting for the first search, which the new one replaces.
    model.pattern = "unique";
    model.start();
    ASSERT_TRUE(finish(model));
    QTest::qWait(50);  // anything still queued from the first search arrives now, and must be dropped
    EXPECT_EQ(names(model), std::vector<std::string>{"unique-target.txt"});
    // 3,000 logs, 30 folders and the one target make 3,031 items. A match of rfind at position 0
    // means that the status starts with this text.
    EXPECT_EQ(model.status().rfind(L("%lld found in %@ items", 1LL, "3,031"), 0), 0u) << model.status();

    // Stop: at once "Stopped.", then the stopped search's own summary.
    model.pattern = "file";
    model.start();
    model.stop();
    // The search counts as over as soon as stop returns; the summary of what it had found follows
    // later.
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(model.status().rfind("Stopped. ", 0), 0u) << model.status();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.status().find(L("(stopped)")) != std::string::npos; }, 20000));
}

TEST_F(SearchTest, TheResultLimitIsTold) {
    // Five more matches than the limit; exactly the limit is kept, and the status says so.
    for (int i = 0; i < SearchModel::maxResults + 5; ++i) dir.write("many/f" + std::to_string(i));
    SearchModel& model = open(dir / "many");
    model.pattern = "f";
    model.start();
    ASSERT_TRUE(finish(model));
    EXPECT_EQ(static_cast<std::int64_t>(model.results().size()), SearchModel::maxResults);
    EXPECT_NE(model.status().find(" " + L("(result limit reached)")), std::string::npos);
}

TEST_F(SearchTest, ContentsToggleFindsWordsInTextFiles) {
    dir.write("docs/letter.txt", "Dear reader,\nthe Meeting moved.\n");
    // The length is given because the text holds zero bytes: 7 letters and 3 zeros make 10.
    // Without it the string would end at the first zero, and the file would look like plain text.
    dir.write("docs/image.bin", std::string("meeting\0\0\0", 10));
    SearchModel& model = open(dir / "docs");
    auto& view = SearchWindowController::shared()->view();
    ASSERT_TRUE(QTest::qWaitForWindowActive(SearchWindowController::shared()));
    QTest::keyClicks(view.patternField(), "meeting");
    QTest::keyClick(view.patternField(), Qt::Key_Return);
    ASSERT_TRUE(finish(model));
    // The word is in both files but in neither name, so a search by name goes through 2 items and
    // finds none.
    EXPECT_EQ(model.status(), L("%lld found in %@ items", 0LL, "2"));
    // Return after ticking the toggle searches as the Search button would.
    view.contentsToggle()->click();
    QTest::keyClick(view.contentsToggle(), Qt::Key_Return);
    ASSERT_TRUE(finish(model));
    // The lower-case pattern finds “Meeting”, so letter case doesn't count. The file with zero
    // bytes is left out although it holds the word.
    EXPECT_EQ(names(model), std::vector<std::string>{"letter.txt"});
}

TEST_F(SearchTest, TagSearchShowsItsBannerUntilANameSearch) {
    const Path home = FolderAccess::homeDirectory();
    test::TempDir scratch;
    // A tag is looked for in the home folder, so the file has to lie there.
    const Path file = home / ("tagged-" + scratch.path().filename().native() + ".txt");
    std::ofstream(file) << "x";
    // The unique ending keeps files that the user has tagged out of the result.
    const std::string tag = "Varomel Test " + scratch.path().filename().native();
    // Not every file system takes user attributes. Where this one refuses, the file is removed and
    // the test skipped, not failed.
    if (::setxattr(file.c_str(), FileTags::attributeName, tag.data(), tag.size(), 0) != 0) {
        std::filesystem::remove(file);
        GTEST_SKIP() << "the home folder's file system refuses user attributes";
    }
    // Set to a folder other than home, so the check on the field can tell the two apart.
    activeFolder = dir.path();
    auto* window = SearchWindowController::showTag(tag, owner());
    SearchModel& model = window->model();
    // The folder field shows where the tag is looked for, not the pane's folder.
    EXPECT_EQ(model.root, home.native());
    EXPECT_EQ(window->view().rootField()->text().toStdString(), home.native());
    EXPECT_TRUE(window->view().banner()->isVisibleTo(window));
    ASSERT_TRUE(finish(model));
    ASSERT_EQ(model.results().size(), 1u);
    EXPECT_EQ(model.results()[0].url(), file);
    EXPECT_EQ(model.status(), L("%lld items tagged “%@”", 1LL, tag));

    window->model().searchTag(tag + " none");
    ASSERT_TRUE(finish(model));
    EXPECT_EQ(model.status(), L("No files in your home folder are tagged “%@”.", tag + " none"));
    // A tag search that finds nothing is still a tag search, so the banner stays.
    EXPECT_TRUE(window->view().banner()->isVisibleTo(window));

    model.pattern = "anything";
    model.start();
    // Checked right after start: the banner goes when a search by name begins, not when it ends.
    EXPECT_FALSE(window->view().banner()->isVisibleTo(window));
    // Lets the search end before the file is removed; its result doesn't matter here.
    finish(model);
    std::filesystem::remove(file);
}

TEST_F(SearchTest, ColumnHeadersSortTheRowsAndCommandsActOnTheRowsAsShown) {
    // The sizes 300, 10 and 20 put the rows in another order than the names do, so each sort
    // shows.
    dir.write("x-b.txt", std::string(300, 'b'));
    dir.write("X-a.txt", std::string(10, 'a'));
    dir.write("x-c.txt", std::string(20, 'c'));
    SearchModel& model = open(dir.path());
    model.pattern = "x-";
    model.start();
    ASSERT_TRUE(finish(model));
    SearchView& view = SearchWindowController::shared()->view();
    QTableView* table = view.table();
    auto shown = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < table->model()->rowCount(); ++r) out.push_back(table->model()->index(r, 0).data().toString().toStdString());
        return out;
    };
    auto click = [&](int column) {
        QHeaderView* header = table->horizontalHeader();
        // Presses the middle of the section, since a press near its edge would resize the column.
        // The position is in the viewport's coordinates, which is where the click is sent.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    };
    // The sizes are read on a thread, and the rows sort again when they are in.
    click(2);  // Size
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == std::vector<std::string>{"X-a.txt", "x-c.txt", "x-b.txt"}; }, 20000));
    click(2);
    // The sizes are in by now, so the second click turns the order round at once.
    EXPECT_EQ(shown(), (std::vector<std::string>{"x-b.txt", "x-c.txt", "X-a.txt"}));
    click(0);  // Name, letter case aside
    EXPECT_EQ(shown(), (std::vector<std::string>{"X-a.txt", "x-b.txt", "x-c.txt"}));

    // What the user picked in the sorted table is what the command of its menu shows; the menu's
    // item is the window's row, on only while it has rows to act on.
    SearchWindowController* window = SearchWindowController::shared();
    // Named through QWidget because the controller's own show, which takes a folder and an owner,
    // hides the inherited one.
    window->QWidget::show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    table->setFocus();
    // By name the rows are X-a, x-b, x-c, so row 1 is x-b.txt, the file expected to be revealed
    // below.
    table->selectRow(1);
    // The signal is sent directly, in place of a right click, with the middle of the chosen row as
    // its point.
    Q_EMIT table->customContextMenuRequested(table->visualRect(table->model()->index(1, 0)).center());
    QMenu* menu = view.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* reveal = menu->actions().front();
    // The menu's text may carry a keyboard mnemonic, which is taken out before the words are
    // compared.
    EXPECT_EQ(Mnemonics::plain(reveal->text()).toStdString(), "Show in Active Pane");
    EXPECT_TRUE(reveal->isEnabled());
    reveal->trigger();
    menu->close();
    EXPECT_EQ(revealed, std::vector<Path>{dir / "x-b.txt"});
    CommandSender none;
    // An empty list stands for no rows, which turns the command off.
    none.object = QVariantList{};
    EXPECT_FALSE(window->validateCommand(Commands::showInActivePane, none).enabled);
}

// The search leaves sizes for the rows to read: a row shows the size its file has when shown, and
// sorting by size orders the rows by their sizes however many wait to be read.
TEST_F(SearchTest, RowsShowAndSortByTheSizesTheFilesHave) {
    constexpr int kFiles = 700;
    std::vector<std::pair<int, std::string>> bySize;
    for (int k = 0; k < kFiles; ++k) {
        // 701 is prime, so all 700 sizes differ and no ties blur the order. The sizes also jump
        // about: file 53 has 689 bytes and file 54 has 1, as 54 times 13 is 702.
        const int bytes = k * 13 % 701;
        bySize.emplace_back(bytes, "n-" + std::to_string(k));
        dir.write("many/" + bySize.back().second, std::string(static_cast<size_t>(bytes), 'x'));
    }
    // Pairs compare by their first member, so this orders the files by size.
    std::sort(bySize.begin(), bySize.end());
    dir.write("one/grows.txt", "abc");
    SearchModel& model = open(dir / "one");
    model.pattern = "grows";
    model.start();
    ASSERT_TRUE(finish(model));
    // The file grows from 3 to 5,000 bytes after the search has ended, so a size kept from the
    // search would be wrong.
    dir.write("one/grows.txt", std::string(5000, 'x'));
    SearchView& view = SearchWindowController::shared()->view();
    view.show();
    QTableView* table = view.table();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return table->model()->index(0, 2).data().toString().toStdString() == DisplayText::byteCount(5000);
    }, 20000));

    model.root = (dir / "many").native();
    model.pattern = "n-";
    model.start();
    ASSERT_TRUE(finish(model));
    table->sortByColumn(2, Qt::AscendingOrder);
    std::vector<std::string> expected;
    for (const auto& [bytes, name] : bySize) expected.push_back(name);
    auto shown = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < table->model()->rowCount(); ++r) out.push_back(table->model()->index(r, 0).data().toString().toStdString());
        return out;
    };
    // The rows may pass through other orders while sizes are still being read; only the final one
    // has to match.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }, 20000));
}

TEST_F(SearchTest, OneWindowThatKeepsARunningSearchsFolderAndStartsAfreshWhenClosed) {
    for (int i = 0; i < 3000; ++i) dir.write("big/d" + std::to_string(i % 30) + "/f" + std::to_string(i));
    auto* window = SearchWindowController::show(dir / "big", owner());
    window->model().pattern = "f";
    // Changed from its default so that the reset after closing can be seen.
    window->model().includeHidden = true;
    window->model().start();
    // The same window comes back, but its folder stays, since the running search belongs to it.
    EXPECT_EQ(SearchWindowController::show(dir.path(), owner()), window);
    EXPECT_EQ(window->model().root, (dir / "big").native());
    ASSERT_TRUE(finish(window->model()));
    // With the search over, the same call does change the folder.
    SearchWindowController::show(dir.path(), owner());
    EXPECT_EQ(window->view().rootField()->text().toStdString(), dir.path().native());

    // Reveal takes the first selected row in table order.
    window->view().table()->selectRow(5);
    // Adds row 2 to the selection without clearing row 5. Row 5 was picked first but row 2 stands
    // higher, and that is the one revealed.
    window->view().table()->selectionModel()->select(window->view().table()->model()->index(2, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->model().reveal(window->view().selectedRows());
    ASSERT_EQ(revealed.size(), 1u);
    // The table has not been sorted in this test, so its row 2 is the model's result 2.
    EXPECT_EQ(revealed[0], window->model().results()[2].url());

    // The window is closed with a search just started, and the next one must show no trace of it.
    window->model().start();
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SearchWindowController::shared(), nullptr);
    SearchModel& fresh = open(dir.path());
    EXPECT_TRUE(fresh.pattern.empty());
    EXPECT_FALSE(fresh.includeHidden);
    EXPECT_FALSE(fresh.isSearching());
    // The status is back to the opening hint, with no summary from the search that was cut off.
    EXPECT_EQ(fresh.status(), L("Enter a name or pattern such as *.pdf;*.docx"));
}

// Escape stops a running search and leaves the window open; with nothing running it closes the
// window, as it does the other tool windows.
TEST_F(SearchTest, EscapeStopsASearchAndOtherwiseClosesTheWindow) {
    for (int i = 0; i < 3000; ++i) dir.write("big/d" + std::to_string(i % 30) + "/f" + std::to_string(i));
    // Escape may delete the window, so it is held by a pointer that turns null with it.
    QPointer<SearchWindowController> window = SearchWindowController::show(dir / "big", owner());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    window->model().pattern = "f";
    window->model().start();
    // Noted before the key is pressed, because Escape means something else once the search has
    // ended. If it has, the first Escape already closes the window and the second is not sent.
    const bool wasSearching = window->model().isSearching();
    QTest::keyClick(window->view().rootField(), Qt::Key_Escape);
    if (wasSearching) {
        EXPECT_FALSE(window->model().isSearching());
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
        QTest::keyClick(window->view().rootField(), Qt::Key_Escape);
    }
    // A closed window may be gone already or only hidden until its deferred deletion; both count
    // as closed.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SearchWindowController::shared(), nullptr);
}

TEST_F(SearchTest, HebrewNamesAndFoldersKeepTheirExtensionsAtTheirEnd) {
    dir.write("שלום.d/שלום.txt");
    dir.write("שלום.d/מסמך חשוב.pdf");
    SearchModel& model = open(dir.path());
    // The pattern needs a dot, which the folder's own name has too, so three rows come up: the
    // folder and its two files.
    model.pattern = "*.*";
    model.start();
    ASSERT_TRUE(finish(model));
    auto* table = SearchWindowController::shared()->findChild<QTableView*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 3; }));
    // The rows may come in any order, so each name is only looked for in this list.
    const QStringList names = {QString::fromUtf8("שלום.d"), QString::fromUtf8("שלום.txt"), QString::fromUtf8("מסמך חשוב.pdf")};
    const QString folder = QString::fromStdString((dir / "שלום.d").native());
    for (int row = 0; row < 3; ++row) {
        const QModelIndex name = table->model()->index(row, 0), in = table->model()->index(row, 1);
        ASSERT_TRUE(names.contains(name.data().toString())) << name.data().toString().toStdString();
        // In text laid out from right to left, the extension after a Hebrew name would land at its
        // left end.
        EXPECT_TRUE(test::CellInk::readsLeftToRight(table, name, name.data().toString())) << row;
        // The folder's own row is skipped, since it lies in the temporary folder and not in
        // itself.
        if (name.data().toString() == names[0]) continue;
        EXPECT_EQ(in.data().toString(), folder);
        EXPECT_TRUE(test::CellInk::readsLeftToRight(table, in, folder)) << row;
    }
}
