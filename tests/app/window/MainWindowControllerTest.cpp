#include "WindowTestSupport.h"
#include "app/commands/Commands.h"

#include "app/access/FolderAccess.h"
#include "app/commands/CommandRouter.h"
#include "app/pane/PaneStatusView.h"
#include "app/platform/FileClipboard.h"
#include "app/platform/MountTable.h"
#include "app/platform/MountWatcher.h"
#include "app/sidebar/SidebarColumn.h"
#include "app/window/TransferCommands.h"
#include "core/listing/DirectoryReader.h"
#include "core/localization/L10n.h"
#include "core/settings/SessionStore.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <stdexcept>

using namespace varomel;
using namespace varomel::test;
using app::MainWindowController;

namespace {

// The share of the left pane as laid out, with the divider's width beside the panes.
double leftShare(const MainWindowController& c) {
    const int room = c.splitView()->width() - c.splitView()->handleWidth();
    return static_cast<double>(c.leftPane()->width()) / room;
}

SessionState sessionAt(const Path& left, const Path& right, double ratio, bool activeIsRight = false) {
    SessionState state;
    state.left.tabs = {{left.native(), SortSpec{SortColumn::size, false}}};
    state.right.tabs = {{right.native(), SortSpec{}}};
    state.activeIsRight = activeIsRight;
    state.dividerRatio = ratio;
    return state;
}

}  // namespace

// A window handed no settings would work on blank ones that nobody keeps: it is refused instead.
TEST_F(WindowTest, AWindowWithoutTheApplicationsSettingsIsRefused) {
    system.settings = nullptr;
    EXPECT_THROW(make(), std::invalid_argument);
}

TEST_F(WindowTest, FirstLaunchIsCentredWithBothPanesAtHomeAndTheLeftOneActive) {
    make();
    waitBoth([&] { controller->restoreSession(); });
    showWindow();
    QMainWindow* window = controller->window();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 1280×780 where the screen has the room, else the whole screen and not beyond it.
    EXPECT_EQ(window->size(), QSize(1280, 780).boundedTo(screen.size()));
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    EXPECT_EQ(window->minimumSize(), QSize(640, 360));
    EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 2);
    for (auto* pane : {controller->leftPane(), controller->rightPane()}) {
        EXPECT_EQ(pane->tabs().size(), 1u);
        EXPECT_EQ(pane->directory(), app::FolderAccess::homeDirectory());
    }
    EXPECT_EQ(controller->activePane(), controller->leftPane());
    EXPECT_TRUE(controller->leftPane()->isActive());
    EXPECT_FALSE(controller->rightPane()->isActive());
    EXPECT_EQ(QApplication::focusWidget(), controller->leftPane()->tableView());
    EXPECT_EQ(controller->sidebarColumn()->width(), 220);
    EXPECT_NEAR(leftShare(*controller), 0.5, 0.01);
}

// On a screen smaller than the window's own size, the first launch takes the screen and no more:
// the title bar and the function keys can be reached. Run on a screen of 640×480 in a process of
// its own (app.window.TheMainWindowFitsASmallScreen), as the screens are fixed at the start.
TEST_F(WindowTest, DISABLED_FirstLaunchOnASmallScreenStaysWhollyOnIt) {
    // At 11 pt, where two readable panes and the sidebar column are wider than the screen, in
    // Russian, whose button that turns Ask on is wider than that column at its narrowest.
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSizeF(11);
    QApplication::setFont(large);
    L10n::setBundle(L10n::Bundle::forLanguage("ru"));
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(usual);
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
    });
    make();
    waitBoth([&] { controller->restoreSession(); });
    showWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(640, 480));
    QMainWindow* window = controller->window();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(window->frameGeometry()); }, 2000))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
        << "×" << window->frameGeometry().height();
    EXPECT_EQ(window->frameGeometry().size(), screen.size());

    // Ask opens in the sidebar column: the two panes narrow beside it rather than run off the
    // window's edge.
    QTest::qWait(200);
    if (!controller->askColumn()->isAskShown() || controller->isSidebarCollapsed()) {
        ASSERT_TRUE(controller->router().dispatch(app::Commands::toggleAskPanel));
    }
    ASSERT_TRUE(controller->askColumn()->isAskShown());
    auto rightEdge = [&] {
        app::PaneViewController* right = controller->rightPane();
        return right->mapTo(window, QPoint(right->width(), 0)).x();
    };
    QTest::qWait(100);
    EXPECT_FALSE(controller->isSidebarCollapsed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rightEdge() <= window->width(); }, 2000))
        << "the right pane ends at " << rightEdge() << " in a window " << window->width() << " wide";
    EXPECT_EQ(window->frameGeometry().size(), screen.size());

    // The page that asks for consent is read whole in the column: its lines wrap at the column's
    // edge, with no sideways scrolling, and the button stays inside it.
    auto* turnOn = window->findChild<QPushButton*>(QStringLiteral("turnOnAsk"));
    ASSERT_NE(turnOn, nullptr);
    auto* page = turnOn->parentWidget();
    auto* scroll = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }, 2000));
    EXPECT_LE(page->width(), scroll->viewport()->width());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(turnOn->geometry().right(), scroll->viewport()->width());
    // Its button shows its whole label, on more than one line where the column is narrower.
    EXPECT_EQ(turnOn->text().split(QLatin1Char('\n')).join(QLatin1Char(' ')), QString::fromStdString(L("Turn On Ask")));
    QStyleOptionButton option;
    option.initFrom(turnOn);
    option.text = turnOn->text();
    const QRect room = turnOn->style()->subElementRect(QStyle::SE_PushButtonContents, &option, turnOn);
    const QStringList lines = turnOn->text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        EXPECT_LE(turnOn->fontMetrics().horizontalAdvance(line), room.width()) << line.toStdString();
    EXPECT_LE(turnOn->fontMetrics().height() * lines.size(), room.height()) << lines.size() << " lines";
}

TEST_F(WindowTest, ActivatingAPaneFocusesItsBreakdownWhileOneShows) {
    const Path a = dir.mkdir("a");
    dir.write("a/file", "x");
    show(a, a);
    controller->rightPane()->showBreakdown(a);
    controller->activate(controller->rightPane(), true);
    EXPECT_EQ(QApplication::focusWidget(), controller->rightPane()->keyView());
    EXPECT_NE(controller->rightPane()->keyView(), controller->rightPane()->tableView());
    controller->rightPane()->closeBreakdown();
}

TEST_F(WindowTest, ASavedRatioIsClampedAndAppliedOnlyOnTheFirstShow) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b");
    for (auto [saved, shown] : {std::pair{0.05, 0.15}, std::pair{0.95, 0.85}, std::pair{0.3, 0.3}}) {
        SessionStore::save(*settings, sessionAt(a, b, saved));
        make();
        controller->window()->resize(2000, 700);  // wide enough for 15 percent to leave a pane its minimum
        waitBoth([&] { controller->restoreSession(); });
        controller->showWindow();
        EXPECT_NEAR(leftShare(*controller), shown, 0.01) << saved;
        EXPECT_NEAR(controller->dividerRatio(), shown, 0.01) << saved;
        controller->showWindow();  // shown again: back to the middle
        EXPECT_NEAR(leftShare(*controller), 0.5, 0.01) << saved;
        controller.reset();
    }
}

TEST_F(WindowTest, RightToLeftShowsTheRightPaneFirstYetKeepsTheLeftPanesShare) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b");
    SessionStore::save(*settings, sessionAt(a, b, 0.3));
    make(Qt::RightToLeft);
    EXPECT_EQ(controller->visualPanes(), (std::vector<app::PaneViewController*>{controller->rightPane(), controller->leftPane()}));
    EXPECT_EQ(controller->splitView()->widget(0), controller->rightPane());
    waitBoth([&] { controller->restoreSession(); });
    controller->showWindow();
    // The logical left pane stands on the right with 30 percent of the width.
    EXPECT_GT(controller->leftPane()->x(), controller->rightPane()->x());
    EXPECT_NEAR(leftShare(*controller), 0.3, 0.01);
    EXPECT_EQ(controller->leftPane()->layoutDirection(), Qt::RightToLeft);
    // The sidebar column stands at the leading edge: on the right.
    EXPECT_GT(controller->sidebarColumn()->mapTo(controller->window(), QPoint()).x(),
              controller->splitView()->mapTo(controller->window(), QPoint()).x());
    controller->saveSession();
    EXPECT_NEAR(SessionStore::load(*settings)->dividerRatio, 0.3, 0.01);
}

TEST_F(WindowTest, GrowingOrShrinkingTheWindowKeepsTheFirstPanesShare) {
    const Path a = dir.mkdir("a");
    show(a, a);
    controller->window()->resize(1200, 600);
    controller->applyDividerRatio(0.3);
    for (int width : {2000, 1600, 1200}) {
        controller->window()->resize(width, 600);
        QApplication::processEvents();
        EXPECT_NEAR(leftShare(*controller), 0.3, 0.01) << width;
    }
    // Never narrower than a pane's minimum, whatever the share.
    controller->window()->resize(700, 600);
    QApplication::processEvents();
    EXPECT_GE(controller->leftPane()->width(), 220);
    EXPECT_GE(controller->rightPane()->width(), 220);
}

TEST_F(WindowTest, TheSessionComesBackWithTabsSortsActivePaneAndNearestFolders) {
    const Path a = dir.mkdir("a"), gone = dir.path() / "b" / "gone";
    dir.mkdir("b");
    SessionStore::save(*settings, sessionAt(a, gone, 0.4, true));
    make();
    waitBoth([&] { controller->restoreSession(); });
    EXPECT_EQ(controller->leftPane()->directory(), a);
    EXPECT_EQ(controller->leftPane()->activeTab().sort, (SortSpec{SortColumn::size, false}));
    EXPECT_EQ(controller->rightPane()->directory(), dir.path() / "b");  // the nearest folder that exists
    EXPECT_EQ(controller->activePane(), controller->rightPane());
    EXPECT_EQ(controller->pendingDividerRatio(), 0.4);
    controller->showWindow();
    EXPECT_FALSE(controller->pendingDividerRatio());
    EXPECT_EQ(controller->window()->windowTitle().toStdString(), (dir.path() / "b").native() + " — Varomel");

    const SessionState saved = controller->sessionState();
    EXPECT_EQ(saved.left.tabs, (std::vector<TabSession>{{a.native(), SortSpec{SortColumn::size, false}}}));
    EXPECT_EQ(saved.right.tabs.at(0).path, (dir.path() / "b").native());
    EXPECT_TRUE(saved.activeIsRight);
    EXPECT_NEAR(saved.dividerRatio, 0.4, 0.01);
}

TEST_F(WindowTest, FoldersFromTheCommandLineOpenLeftThenRight) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b"), c = dir.mkdir("c");
    const Path file = dir.write("a/file.txt");
    make();
    waitBoth([&] { controller->openFolders({a, b, c}); });
    EXPECT_EQ(controller->leftPane()->directory(), a);
    EXPECT_EQ(controller->rightPane()->directory(), b);

    // A file opens its folder with the file selected; a missing path is said and changes nothing.
    QSignalSpy left(controller->leftPane(), &app::PaneViewController::loadFinished);
    controller->openFolders({file, dir.path() / "missing"});
    ASSERT_TRUE(left.wait(5000));
    EXPECT_EQ(controller->leftPane()->directory(), a);
    EXPECT_EQ(selected(controller->leftPane()), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(controller->rightPane()->directory(), b);
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"“missing” can’t be found."});
}

TEST_F(WindowTest, TheSidebarColumnCollapsesAndComesBack) {
    const Path a = dir.mkdir("a");
    show(a, a);
    auto title = [&] {
        return controller->router().validate(app::Commands::toggleSidebar).title.value_or(QString());
    };
    ASSERT_EQ(controller->sidebarColumn()->width(), 220);
    EXPECT_EQ(title(), QStringLiteral("Hide Sidebar"));
    controller->layoutSplitView()->setSizes({300, 980});
    ASSERT_TRUE(controller->router().dispatch(app::Commands::toggleSidebar));
    EXPECT_TRUE(controller->isSidebarCollapsed());
    EXPECT_EQ(title(), QStringLiteral("Show Sidebar"));
    controller->router().dispatch(app::Commands::toggleSidebar);
    EXPECT_FALSE(controller->isSidebarCollapsed());
    EXPECT_EQ(controller->sidebarColumn()->width(), 300);
}

// The sidebar (and the Ask panel in it) comes back as wide as it was, also after a drag that
// collapsed it, which passes through its smallest width, and after a restart while collapsed.
TEST_F(WindowTest, TheSidebarComesBackAtItsWidthAfterADragOrARestart) {
    const Path a = dir.mkdir("a");
    show(a, a);
    QSplitter* split = controller->layoutSplitView();
    QSplitterHandle* handle = split->handle(1);
    auto drag = [&](int toX) {
        // In the splitter's coordinates: the handle moves under the pointer as it is dragged.
        const QPoint from = handle->geometry().center();
        const QPoint to(toX, from.y());
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            const QPoint global = split->mapToGlobal(at);
            QMouseEvent event(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 8; ++step) send(QEvent::MouseMove, from + (to - from) * step / 8, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    drag(300);
    const int wide = controller->sidebarColumn()->width();
    ASSERT_GT(wide, 280);  // wider than the 220 it starts at, or a lost width would not show
    drag(0);
    ASSERT_TRUE(controller->isSidebarCollapsed());
    ASSERT_TRUE(controller->router().dispatch(app::Commands::ask));
    EXPECT_FALSE(controller->isSidebarCollapsed());
    EXPECT_EQ(controller->sidebarColumn()->width(), wide);

    controller->router().dispatch(app::Commands::toggleSidebar);
    ASSERT_TRUE(controller->isSidebarCollapsed());
    controller->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->window()->isVisible(); }, 2000));
    controller.reset();
    make();
    waitBoth([&] { controller->restoreSession(); });
    controller->showWindow();
    ASSERT_TRUE(controller->isSidebarCollapsed());
    // Room for the panes beside the sidebar at its width.
    controller->window()->resize(1280, 780);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->layoutSplitView()->width() > 1200; }));
    controller->toggleSidebar();
    EXPECT_EQ(controller->sidebarColumn()->width(), wide);
}

TEST_F(WindowTest, ClosingAsksTheEditorsFirstAndSavesTheSessionAndFrames) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b");
    int asked = 0;
    bool answer = false;
    system.confirmCloseEditors = [&](std::function<void(bool)> done) {
        ++asked;
        done(answer);
    };
    show(a, b);
    QSignalSpy closed(controller.get(), &MainWindowController::windowClosed);
    controller->window()->close();
    QTest::qWait(50);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(controller->window()->isVisible());  // an editor's Cancel stops everything
    EXPECT_FALSE(SessionStore::load(*settings));

    answer = true;
    controller->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 2000));
    EXPECT_FALSE(controller->window()->isVisible());
    auto saved = SessionStore::load(*settings);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->left.tabs.at(0).path, a.native());
    EXPECT_EQ(saved->right.tabs.at(0).path, b.native());
    EXPECT_TRUE(settings->store().data("MainWindow"));
    EXPECT_TRUE(settings->store().data("MainWindowSidebar"));

    // The saved frame and sidebar width come back with the next window.
    showWindow();
    controller->window()->resize(800, 500);
    controller->layoutSplitView()->setSizes({260, 539});
    // What the panes' least width left it: their names need more room in a wider font.
    const int given = controller->layoutSplitView()->sizes().value(0);
    ASSERT_GE(given, 240);
    controller->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 2; }, 2000));
    controller.reset();
    make();
    waitBoth([&] { controller->restoreSession(); });
    controller->showWindow();
    EXPECT_EQ(controller->window()->size(), QSize(800, 500));
    // So narrow a window leaves the names room to read only without the sidebar, which gave way;
    // shown again, it comes back at the width it had.
    if (controller->isSidebarCollapsed()) controller->toggleSidebar();
    EXPECT_EQ(controller->sidebarColumn()->width(), given);
}

TEST_F(WindowTest, AFrameSavedOffTheScreenComesBackWhollyOnIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget probe;
    probe.setGeometry(screen.right() - 50, screen.bottom() - 40, 700, 500);  // as the settings kept it
    const QByteArray saved = probe.saveGeometry();
    settings->store().setValue("MainWindow", Data(saved.begin(), saved.end()));
    show(dir.path(), dir.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(controller->window()->frameGeometry()); }, 2000));
}

TEST_F(WindowTest, AnUnmountMovesOnlyThePaneWhoseVolumeLeft) {
    // Which folders the panes read, from the moment the test starts counting.
    struct Reads {
        std::mutex lock;
        std::vector<Path> folders;
        bool counting = false;
    };
    auto reads = std::make_shared<Reads>();
    system.panes.loader.readFolder = [reads](const Path& folder, bool includeHidden) {
        {
            std::lock_guard guard(reads->lock);
            if (reads->counting) reads->folders.push_back(folder);
        }
        return DirectoryReader::read(folder, includeHidden);
    };
    auto readSoFar = [reads] {
        std::lock_guard guard(reads->lock);
        return reads->folders;
    };
    const Path a = dir.mkdir("a");
    const Path photos = dir.mkdir("Stick 1/photos");
    const std::string root = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const std::string usb = "40 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n";
    const std::string stick = "41 22 8:33 / " + dir.path().native() + "/Stick\\0401 rw - vfat /dev/sdc1 rw\n";
    std::string table = root + usb + stick;
    mountTable([&] { return table; });
    show(photos, a);
    auto* watcher = controller->findChild<app::MountWatcher*>();
    ASSERT_TRUE(watcher);
    QSignalSpy changed(watcher, &app::MountWatcher::mountsChanged);
    {
        std::lock_guard guard(reads->lock);
        reads->counting = true;
    }

    // A volume no pane shows goes away, then another comes: neither pane reads its folder again.
    table = root + stick;
    watcher->tableChanged();
    table = root + stick + "42 22 8:49 / /media/other rw - ext4 /dev/sdd1 rw\n";
    watcher->tableChanged();
    ASSERT_EQ(changed.count(), 2);
    QTest::qWait(300);
    EXPECT_TRUE(readSoFar().empty());
    EXPECT_EQ(controller->leftPane()->directory(), photos);

    // The stick the left pane shows is pulled out: that pane moves home and says so; the right
    // pane, on another volume, is left alone.
    std::filesystem::remove_all(dir / "Stick 1");
    table = root;
    QSignalSpy leftLoaded(controller->leftPane(), &app::PaneViewController::loadFinished);
    watcher->tableChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->leftPane()->directory() == dir.path(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftLoaded.count() > 0 && !controller->leftPane()->loader().isLoading(); }, 5000));
    EXPECT_EQ(controller->leftPane()->statusView()->selectionLabel()->text().toStdString().rfind(
                  "“Stick 1” is no longer connected.", 0),
              0u);
    for (const auto& folder : readSoFar()) EXPECT_NE(folder, a);
    EXPECT_EQ(controller->rightPane()->directory(), a);
    EXPECT_TRUE(automation.alerts.empty());
}

TEST(FileClipboard, FilesTravelAsUriListAndTheGnomeFormWithTheirExactBytes) {
    const std::vector<Path> files{"/tmp/caf\xE9 #1.txt", "/home/u/Ünïcode name", "/a/b%c"};
    std::unique_ptr<QMimeData> data(app::FileClipboard::mimeData(files));
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")).toStdString(),
              "file:///tmp/caf%E9%20%231.txt\r\nfile:///home/u/%C3%9Cn%C3%AFcode%20name\r\nfile:///a/b%25c\r\n");
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")).toStdString().substr(0, 5), "copy\n");
    EXPECT_EQ(app::FileClipboard::files(data.get()), files);
    // Other file managers' URI lists are read as well.
    EXPECT_EQ(data->urls().size(), 3);
}

TEST(FileClipboard, OnlyLocalFilesAreRead) {
    struct Case {
        const char* format;
        const char* text;
        std::vector<Path> expected;
    } cases[] = {
        {"x-special/gnome-copied-files", "cut\nfile:///x/a\nfile:///x/b", {"/x/a", "/x/b"}},
        {"text/uri-list", "# comment\r\nfile:///x/a\r\nhttps://example.com/f\r\nfile://otherhost/x\r\nfile://localhost/y\r\n",
         {"/x/a", "/y"}},
        {"text/plain", "/x/a", {}},
        {"text/uri-list", "file:relative\r\n", {}},
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setData(QString::fromLatin1(c.format), QByteArray(c.text));
        EXPECT_EQ(app::FileClipboard::files(&data), c.expected) << c.text;
    }
    EXPECT_TRUE(app::FileClipboard::files(nullptr).empty());
}

TEST_F(WindowTest, CopyPutsTheSelectedItemsOnTheClipboard) {
    const Path a = dir.mkdir("a");
    dir.write("a/one");
    dir.write("a/two");
    dir.write("a/three");
    show(a, a);
    QGuiApplication::clipboard()->setText(QStringLiteral("plain text"));
    EXPECT_TRUE(app::TransferCommands::pasteboardFileURLs().empty());
    selectNames(controller->leftPane(), {"one", "two"});
    ASSERT_TRUE(controller->router().dispatch(app::Commands::copy));
    auto files = app::TransferCommands::pasteboardFileURLs();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<Path>{a / "one", a / "two"}));
}
