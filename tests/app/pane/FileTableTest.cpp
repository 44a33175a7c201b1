/*
 * Exercises a pane's file list: keys, sorting, cell contents, accessible names and the context
 * menu. The PaneTest cases create entries in a test folder, load it with go, drive the table with
 * simulated input, and read the result back from the model, the selection and the fixture's
 * records of opened files and activated panes. The plain TEST cases hand made-up times and
 * FileItem values straight to the date text, the icon cache and the menu builder, without a pane.
 * Several checks depend on the state the step before them left, such as the cursor row or the
 * current sort, so their order matters.
 */
#include "PaneTestSupport.h"

#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/pane/ContextMenu.h"
#include "app/pane/FileListCells.h"
#include "app/pane/PaneHeaderView.h"
#include "core/localization/DisplayText.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>

#include <chrono>

using namespace varomel;
using namespace varomel::test;
namespace ColumnID = app::ColumnID;
namespace OpenWith = app::OpenWith;

namespace {

// An invalid value also comes out as an empty string, so the tests ask isValid directly where a
// cell must supply nothing at all.
QString cell(app::PaneViewController* pane, int row, SortColumn column, int role = Qt::DisplayRole) {
    return pane->model()->data(pane->model()->index(row, ColumnID::indexOf(column)), role).toString();
}

// The titles of a menu's items, "-" for separators, submenus as "title>[…]".
std::vector<std::string> titles(const QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) out.push_back("-");
        else if (action->menu()) out.push_back(action->text().toStdString() + ">" + std::to_string(action->menu()->actions().size()));
        else out.push_back(action->text().toStdString());
    }
    return out;
}

// Builds an item under /data from its name alone, with nothing on disk. The favourites in the menu
// test use the same folder, so item("fav1", true) is the favourite /data/fav1.
FileItem item(std::string name, bool folder = false) {
    FileItem i;
    // The path is built before the name is moved away.
    i.setUrl(Path("/data") / name);
    i.name = std::move(name);
    i.isDirectory = folder;
    return i;
}

}  // namespace

TEST_F(PaneTest, KeysOfTheList) {
    dir.mkdir("alpha");
    dir.mkdir("beta");
    for (const char* name : {"apple.txt", "banana.txt", "notes.txt", "zebra.txt"}) dir.write(name);
    go(dir.path());
    left->setFocus();
    left->tableView()->setFocus();
    // ".." comes first, then the folders, then the files, each group by name. The row numbers and
    // the Home and End checks below rely on this order.
    const std::vector<std::string> all{"..", "alpha", "beta", "apple.txt", "banana.txt", "notes.txt", "zebra.txt"};
    ASSERT_EQ(rowNames(), all);

    // Type-to-select by name; ".." cannot be reached by typing.
    left->tableView()->selectRows({3});
    // Typed without a pause, the two letters make one search for "no".
    QTest::keyClicks(left->tableView(), "no");
    EXPECT_EQ(selected(), std::vector<std::string>{"notes.txt"});
    // Waiting out the input interval starts a new search. Without it the dot would extend the old
    // one to "no." and prove nothing about "..".
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(left->tableView(), ".");
    EXPECT_EQ(selected(), std::vector<std::string>{"notes.txt"});

    // Home, End, Page Up and Page Down move the cursor; with Shift they extend from it.
    key(Qt::Key_Home);
    EXPECT_EQ(selected(), std::vector<std::string>{".."});
    // Home left the cursor on "..", so extending to the end takes in all seven rows.
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(selected(), all);
    key(Qt::Key_Home, Qt::ShiftModifier | Qt::AltModifier);  // not Shift alone: moves
    EXPECT_EQ(selected(), std::vector<std::string>{".."});
    // Six rows lie below the cursor, no more than one page here, so Page Down stops at the last of
    // them.
    key(Qt::Key_PageDown);
    EXPECT_EQ(selected(), std::vector<std::string>{"zebra.txt"});
    key(Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(selected(), std::vector<std::string>{".."});

    // Tab and Shift-Tab go to the other pane; Ctrl-Tab does not.
    for (auto modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        fake.activations.clear();
        // Qt reports Shift-Tab as a key of its own, Key_Backtab.
        key(modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        ASSERT_EQ(fake.activations.size(), 1u);
        EXPECT_EQ(fake.activations[0], std::make_pair(right, true));
        // Makes the left pane active again, so the second pass starts from the same state as the
        // first.
        fake.active = left;
    }
    fake.activations.clear();
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(fake.activations.empty());

    // Escape reaches the pane whatever is held: it clears the filter.
    left->header()->filterField()->setText("a");
    key(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(left->activeTab().filter.empty());

    // Return and Enter open; Ctrl-Return is not the list's.
    left->tableView()->selectRows({rowNamed("notes.txt"), rowNamed("zebra.txt"), rowNamed("alpha")});
    key(Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<Path>{dir / "notes.txt", dir / "zebra.txt"}));
    key(Qt::Key_Return, Qt::ControlModifier);
    // Still the two files of the plain Return before it.
    EXPECT_EQ(opened.size(), 2u);
    left->tableView()->selectRows({rowNamed("beta")});
    // Entering a folder loads its listing, so the key is sent inside waitLoads and the directory
    // is read after that.
    waitLoads([&] { key(Qt::Key_Enter, Qt::KeypadModifier); });
    EXPECT_EQ(left->directory(), dir / "beta");
    waitLoads([&] { key(Qt::Key_Return); });  // ".." is selected in an empty folder: go up
    EXPECT_EQ(left->directory(), dir.path());
    // Going up selects the folder that was just left.
    EXPECT_EQ(selected(), std::vector<std::string>{"beta"});
}

// Integer division counts whole rows: a viewport of ten rows and a bit gives 10, and the page is
// 9. With room for a single row the same sum gives 0, and paging would not move the cursor at all;
// that is what the lower bound of 1 prevents.
TEST_F(PaneTest, APageIsOneRowLessThanFitsAndAtLeastOne) {
    auto* table = left->tableView();
    const int row = table->verticalHeader()->defaultSectionSize();
    left->resize(450, 100 + 10 * row);
    QApplication::processEvents();
    EXPECT_EQ(table->pageRows(), table->viewport()->height() / row - 1);
    left->resize(450, 60);
    // Sets the table's own height to its header and one row, since sizing the pane alone does not
    // say how much of it the list gets.
    table->resize(table->width(), table->horizontalHeader()->height() + row);
    QApplication::processEvents();
    EXPECT_EQ(table->pageRows(), 1);
}

TEST_F(PaneTest, SortCommandsAndHeaderClicks) {
    // Largest first gives the same rows as sorting by name: large, medium, small. The rows alone
    // could not tell the two apart, so the sort of the tab is compared too.
    dir.write("small", std::string(10, 'x'));
    dir.write("large", std::string(1000, 'x'));
    dir.write("medium", std::string(100, 'x'));
    go(dir.path());
    left->tableView()->selectRows({rowNamed("medium")});
    auto names = [&] {
        auto all = rowNames();
        // Drops the leading ".." row, which the tests below check on its own; the list must not be
        // empty here.
        return std::vector<std::string>(all.begin() + 1, all.end());
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"large", "medium", "small"}));

    left->setSort(SortColumn::size);  // a new column: size and date start largest and newest first
    EXPECT_EQ(left->activeTab().sort, (SortSpec{SortColumn::size, false}));
    EXPECT_EQ(names(), (std::vector<std::string>{"large", "medium", "small"}));
    // Asking for the current column again flips its order.
    left->setSort(SortColumn::size);
    EXPECT_EQ(names(), (std::vector<std::string>{"small", "medium", "large"}));
    left->setSort(SortColumn::name);
    EXPECT_EQ(left->activeTab().sort, (SortSpec{SortColumn::name, true}));
    EXPECT_EQ(selected(), std::vector<std::string>{"medium"});  // the same item stays selected
    EXPECT_EQ(rowNames().front(), "..");                        // whatever the order

    // A header click on a new column sorts it ascending; a second click flips it.
    auto* header = left->tableView()->horizontalHeader();
    auto click = [&](int section) {
        // The click goes to the header's viewport, which receives its mouse events. Ten pixels in,
        // it misses the section's edge, where a press would start a resize.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    };
    click(ColumnID::indexOf(SortColumn::size));
    EXPECT_EQ(left->activeTab().sort, (SortSpec{SortColumn::size, true}));
    EXPECT_EQ(names(), (std::vector<std::string>{"small", "medium", "large"}));
    click(ColumnID::indexOf(SortColumn::size));
    EXPECT_EQ(left->activeTab().sort, (SortSpec{SortColumn::size, false}));
    // The arrow in the header has to agree with the sort kept in the tab.
    EXPECT_EQ(header->sortIndicatorSection(), ColumnID::indexOf(SortColumn::size));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(PaneTest, CellsOfTheColumns) {
    dir.mkdir("measured");
    dir.mkdir("unmeasured");
    dir.write(".hidden", "abc");
    dir.write("data.bin", std::string(1234567, 'x'));
    // Set before the folder is loaded, as the checks below need a row for .hidden.
    settings->store().setValue(Preferences::showHiddenFilesKey, true);
    go(dir.path());
    // The measured size is put straight into the tab's map, keyed by path. It equals the size of
    // data.bin, so the empty folder and the file must read alike, while "unmeasured" has no entry
    // and shows "Folder".
    left->activeTab().folderSizes[dir / "measured"] = 1234567;

    // The ".." row: "Up" in Size, nothing in Date and Kind, no tool tip on its name.
    EXPECT_EQ(cell(left, 0, SortColumn::size), "Up");
    EXPECT_EQ(cell(left, 0, SortColumn::date), "");
    EXPECT_EQ(cell(left, 0, SortColumn::kind), "");
    EXPECT_FALSE(left->model()->data(left->model()->index(0, 0), Qt::ToolTipRole).isValid());

    const int measured = rowNamed("measured"), unmeasured = rowNamed("unmeasured"), file = rowNamed("data.bin");
    EXPECT_EQ(cell(left, measured, SortColumn::size), "1.2 MB");
    // The cell rounds the size; the tool tip keeps the exact count.
    EXPECT_EQ(cell(left, measured, SortColumn::size, Qt::ToolTipRole), "1,234,567 bytes");
    EXPECT_EQ(cell(left, unmeasured, SortColumn::size), "Folder");
    EXPECT_FALSE(left->model()->data(left->model()->index(unmeasured, 1), Qt::ToolTipRole).isValid());
    EXPECT_EQ(cell(left, file, SortColumn::size), "1.2 MB");
    EXPECT_EQ(cell(left, file, SortColumn::name, Qt::ToolTipRole).toStdString(), (dir / "data.bin").native());

    // A hidden item is drawn in the secondary colour and its icon faded.
    const int hidden = rowNamed(".hidden");
    const QColor secondary = QApplication::palette().color(QPalette::PlaceholderText);
    for (int column = 0; column < ColumnID::count; ++column) {
        auto brush = left->model()->data(left->model()->index(hidden, column), Qt::ForegroundRole);
        ASSERT_TRUE(brush.isValid());
        EXPECT_EQ(qvariant_cast<QBrush>(brush).color(), secondary);
    }
    // An ordinary item supplies no brush, which leaves its colour to the view.
    EXPECT_FALSE(left->model()->data(left->model()->index(file, 0), Qt::ForegroundRole).isValid());
    QImage faded = qvariant_cast<QIcon>(left->model()->data(left->model()->index(hidden, 0), Qt::DecorationRole)).pixmap(16).toImage();
    // The same row's icon straight from the cache, unfaded, is the measure for the model's one.
    QImage plain = app::IconCache::icon(left->row(hidden)).pixmap(16).toImage();
    // The strongest alpha of each image is compared, so the test does not depend on the icon's
    // shape or its transparent edges.
    int maxFaded = 0, maxPlain = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            maxFaded = std::max(maxFaded, qAlpha(faded.pixel(x, y)));
            maxPlain = std::max(maxPlain, qAlpha(plain.pixel(x, y)));
        }
    // For a plain icon that is fully opaque somewhere, 255 * 0.55 is 140.25, so a strongest alpha
    // from 138 to 143 passes.
    EXPECT_NEAR(maxFaded, maxPlain * 0.55, 3);

    // The Kind column is hidden until the setting shows it.
    EXPECT_TRUE(left->tableView()->isColumnHidden(ColumnID::indexOf(SortColumn::kind)));
}

TEST(FileListCells, DatesAndIcons) {
    using namespace std::chrono;
    const Date now = system_clock::now();
    EXPECT_EQ(app::DateText::shortText(std::nullopt, now), "");
    // The times of day near midnight fall on another day: pick a noon to measure from.
    const auto noonToday = floor<days>(now) + hours(12);
    const QString recent = app::DateText::shortText(noonToday - minutes(1), noonToday);
    EXPECT_FALSE(recent.contains(QLatin1Char('/'))) << recent.toStdString();
    EXPECT_TRUE(app::DateText::shortText(noonToday - hours(24), noonToday).startsWith(QStringLiteral("Yesterday ")));
    // 400 days back is neither today nor yesterday, so the text takes its third form.
    const QString old = app::DateText::shortText(noonToday - days(400), noonToday);
    EXPECT_TRUE(old.contains(QLatin1Char(' ')) && !old.startsWith(QStringLiteral("Yesterday")));
    EXPECT_FALSE(app::DateText::full(noonToday).isEmpty());

    // Files share one icon per extension in any letter case; a folder named like a file has its own.
    const int before = app::IconCache::lookups();
    app::IconCache::icon(item("a.PDF"));
    app::IconCache::icon(item("b.pdf"));
    // Two requests raised the count by one: the second was answered with the icon of the first.
    EXPECT_EQ(app::IconCache::lookups(), before + 1);
    app::IconCache::icon(item("c.pdf", true));
    EXPECT_EQ(app::IconCache::lookups(), before + 2);
}

TEST_F(PaneTest, NamesThatCouldHideOrReorderTextShowTheirVisibleForm) {
    // A line break, a right-to-left override that would make the second name show as "rloexe.txt",
    // and a byte that is not valid UTF-8.
    const std::vector<std::string> names{"line\nbreak", "rlo\u202Etxt.exe", std::string("bad\xFFname")};
    // Folders and not files, so that each can also be entered and its name checked in the path of
    // the header.
    for (const auto& name : names) dir.mkdir(name);
    go(dir.path());
    for (const auto& name : names) {
        // The row is found by the real name; only what is shown changes its form.
        const int row = rowNamed(name);
        ASSERT_NE(row, -1);
        const std::string visible = DisplayText::visibleName(name);
        // Were the name returned unchanged, the comparisons below would pass without showing
        // anything.
        EXPECT_NE(visible, name);
        EXPECT_EQ(cell(left, row, SortColumn::name).toStdString(), visible);
        EXPECT_NE(cell(left, row, SortColumn::name, Qt::ToolTipRole).toStdString().find(visible), std::string::npos);
        go(dir / name);
        EXPECT_EQ(left->header()->pathTitles().last().toStdString(), visible);
        EXPECT_NE(left->header()->pathControl()->toolTip().toStdString().find(visible), std::string::npos);
        // Back to the parent, where the next name has its row.
        go(dir.path());
    }
    // A character is spelled by its code point, a byte that is no valid text by its hex value.
    EXPECT_NE(cell(left, rowNamed("line\nbreak"), SortColumn::name).toStdString().find("‹U+000A›"), std::string::npos);
    EXPECT_NE(cell(left, rowNamed(std::string("bad\xFFname")), SortColumn::name).toStdString().find("‹\\xFF›"), std::string::npos);
}

TEST_F(PaneTest, TheLeftListIsAnnouncedByWhereItStands) {
    EXPECT_EQ(left->tableView()->accessibleName(), "Left file list");
    EXPECT_EQ(right->tableView()->accessibleName(), "Right file list");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // A left pane built while the layout is right-to-left stands on the right. Its name is settled
    // during construction: the direction is already put back when it is read.
    app::PaneViewController mirrored(app::PaneViewController::Side::left, settings);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(mirrored.tableView()->accessibleName(), "Right file list");
}

TEST_F(PaneTest, SecondaryClickSelectsTheRowUnlessItIsSelected) {
    for (const char* name : {"a", "b", "c", "d"}) dir.write(name);
    go(dir.path());
    auto* table = left->tableView();
    // A point two pixels below the top of the named row. It is worked out at the time of the call,
    // so the row must be in view.
    auto at = [&](const std::string& name) { return QPoint(5, table->rowViewportPosition(rowNamed(name)) + 2); };
    table->selectRows({rowNamed("a"), rowNamed("b")});
    // The menu belongs to a temporary and is deleted at once; what counts here is what the click
    // did to the selection.
    std::unique_ptr<QMenu>(table->contextMenuAt(at("b")));
    EXPECT_EQ(selected(), (std::vector<std::string>{"a", "b"}));
    std::unique_ptr<QMenu>(table->contextMenuAt(at("d")));
    EXPECT_EQ(selected(), std::vector<std::string>{"d"});
    // Below the rows: the selection stays, and the menu is the folder's, not the selected item's.
    std::unique_ptr<QMenu> below(table->contextMenuAt(QPoint(5, table->viewport()->height() - 2)));
    EXPECT_EQ(selected(), std::vector<std::string>{"d"});
    EXPECT_EQ(titles(below.get()).front(), "New Folder…");
    EXPECT_EQ(titles(below.get()).back(), "Add Current Folder to Favorites");
    // On "..": nothing is a selected item, so the menu is the folder's too.
    std::unique_ptr<QMenu> menu(table->contextMenuAt(at("..")));
    EXPECT_TRUE(left->selectedItems().empty());
    EXPECT_EQ(titles(menu.get()).back(), "Add Current Folder to Favorites");
}

TEST(ContextMenu, CompositionFollowsTheSelection) {
    std::vector<OpenWith::Application> apps;
    // 25 applications are more than the menu lists, so the limit of twenty shows. The first is the
    // default one.
    for (int i = 0; i < 25; ++i) apps.push_back({"app" + std::to_string(i) + ".desktop", "App " + std::to_string(i), "", i == 0});
    // Stands in for the installed applications and knows only .txt files. It ignores the limit it
    // is passed and returns all 25, so the cut to twenty has to come from the menu itself.
    const app::ContextMenu::ApplicationLister applications = [&](const Path& file, std::size_t) {
        return file.extension() == ".txt" ? apps : std::vector<OpenWith::Application>{};
    };
    const std::vector<std::string> head{"Open", "Preview", "Reveal in Pane", "-", "View", "Edit", "-", "Copy",
                                        "Copy Item Name", "Copy Item Path", "-", "Copy to Other Pane…",
                                        "Move to Other Pane…", "Duplicate", "Rename…", "Compress to ZIP in Other Pane…"};
    const std::vector<std::string> tools{"Calculate Folder Sizes", "Folder Breakdown in Other Pane", "Sync Folders…", "-"};
    // Puts a selection's menu together in order: "Open", what follows it, the rest of the head,
    // the extract entry, the tools, the favourites entry, a separator and the trash. With no
    // favourites entry, the separator ending the tools meets the one before "Move to Trash", and
    // both are listed; QMenu draws neighbouring separators as one by default.
    auto expected = [&](std::vector<std::string> afterOpen, std::vector<std::string> extract, std::vector<std::string> favorite) {
        std::vector<std::string> out{head.front()};
        out.insert(out.end(), afterOpen.begin(), afterOpen.end());
        out.insert(out.end(), head.begin() + 1, head.end());
        out.insert(out.end(), extract.begin(), extract.end());
        out.insert(out.end(), tools.begin(), tools.end());
        out.insert(out.end(), favorite.begin(), favorite.end());
        out.push_back("-");
        out.push_back("Move to Trash");
        return out;
    };
    Settings settings;
    settings.setFavorites({"/data/fav1", "/data/fav2", "/data/fav3"});
    struct Case {
        const char* what;
        std::vector<FileItem> selection;
        std::vector<std::string> menu;
    };
    // "Open With" needs a single file that some application opens: notes.txt has it alone but not
    // next to a folder. The favourites entry needs folders alone. It removes when all of them are
    // favourites; one new folder among three turns it into adding, and its number counts the whole
    // selection, 3, not the one that is new.
    const std::vector<Case> cases{
        {"nothing (or only ..)", {},
         {"New Folder…", "New Text File…", "-", "Paste", "Select All", "-", "Folder Breakdown in Other Pane", "Sync Folders…",
          "-", "Add Current Folder to Favorites"}},
        {"one text file", {item("notes.txt")}, expected({"Open With>20"}, {}, {})},
        {"a file no application opens", {item("blob.xyz")}, expected({}, {}, {})},
        {"an archive", {item("Archive.ZIP")}, expected({}, {"Extract ZIP to Other Pane"}, {})},
        {"a folder named like an archive", {item("backup.zip", true)}, expected({}, {"Extract ZIP to Other Pane"}, {"Add to Favorites"})},
        {"a favourite folder", {item("fav1", true)}, expected({}, {}, {"Remove from Favorites"})},
        {"three folders, one new", {item("fav1", true), item("fav2", true), item("new", true)},
         expected({}, {}, {"Add 3 Folders to Favorites"})},
        {"three favourites", {item("fav1", true), item("fav2", true), item("fav3", true)}, expected({}, {}, {"Remove from Favorites"})},
        {"a folder and a file", {item("fav1", true), item("notes.txt")}, expected({}, {}, {})},
    };
    app::CommandRouter router;
    app::CommandActions actions(router);
    for (const auto& c : cases) {
        std::unique_ptr<QMenu> menu(app::ContextMenu::build(actions, c.selection, std::nullopt, applications, settings));
        EXPECT_EQ(titles(menu.get()), c.menu) << c.what;
    }
    // The default application is marked, first, among at most twenty.
    std::unique_ptr<QMenu> menu(app::ContextMenu::build(actions, {item("notes.txt")}, std::nullopt, applications, settings));
    // Index 1 is the entry right after "Open".
    QMenu* openWith = menu->actions()[1]->menu();
    // An action without a submenu gives null, which the lines below would dereference.
    ASSERT_NE(openWith, nullptr);
    EXPECT_EQ(openWith->actions().front()->text(), "App 0 (default)");
    // The entries run from App 0 to App 19, the first twenty in the order given.
    EXPECT_EQ(openWith->actions().back()->text(), "App 19");
    // The text shows the application's name, while the action carries its id.
    EXPECT_EQ(openWith->actions().back()->property("commandObject").toString(), "app19.desktop");
}
