/*
 * Checks the main toolbar through a real window controller: what it shows, when its buttons are
 * enabled, and how a customized arrangement is stored and read back. Each test starts with show(),
 * which gives the two panes their folders, and then reaches the toolbar through the controller.
 * Button states settle either through a direct validate() call or through the event loop, so the
 * tests wait wherever the change should come by itself. The arrangement passes from the customize
 * dialog into the settings, and from there into a newly made or rebuilt toolbar.
 */
#include "WindowTestSupport.h"

#include "app/commands/CommandRouter.h"
#include "app/pane/PaneHeaderView.h"
#include "app/window/MainToolbar.h"
#include "app/window/ToolbarCustomizeDialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

using namespace varomel;
using namespace varomel::test;
using app::MainToolbar;

namespace {

// The toolbar's items from the leading edge, spaces as "|" (flexible) and "_" (fixed).
std::vector<std::string> layout(MainToolbar* toolbar) {
    std::vector<std::string> out;
    for (QAction* action : toolbar->actions()) {
        // The action's own name wins. A nameless action falls back to its widget's name, and if
        // that is empty too it counts as a space, told apart by whether its horizontal policy is
        // Expanding.
        QString name = action->objectName();
        if (auto* widget = toolbar->widgetForAction(action); widget && name.isEmpty()) {
            name = widget->objectName();
            if (name.isEmpty()) name = widget->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? "|" : "_";
        }
        out.push_back(name.toStdString());
    }
    return out;
}

}  // namespace

TEST_F(WindowTest, TheToolbarShowsItsDefaultItemsInOrderWithIconsAndLabels) {
    show(dir.path(), dir.path());
    auto* toolbar = controller->toolbar();
    // These are actions, not stored identifiers: the single item "navigation" appears here as
    // "back" and "forward".
    EXPECT_EQ(layout(toolbar), (std::vector<std::string>{"toggleSidebar", "back", "forward", "|", "copy", "move", "newFolder",
                                                         "trash", "breakdown", "find", "|", "recents", "favorites"}));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    for (const char* id : {"copy", "breakdown", "back"}) {
        QAction* action = toolbar->actionFor(id);
        ASSERT_TRUE(action) << id;
        EXPECT_FALSE(action->icon().isNull()) << id;
        EXPECT_FALSE(action->text().isEmpty()) << id;
    }
    // The key comes from the Linux key table, kept left to right inside the sentence.
    auto shown = [](const QString& text) { return text.toStdString(); };
    EXPECT_EQ(shown(toolbar->actionFor("copy")->toolTip()),
              "Copy the selection to the other pane (\u2068\u200EF5\u200E\u2069)");
    EXPECT_EQ(shown(toolbar->actionFor("breakdown")->toolTip()),
              "Folder breakdown in the other pane (\u2068\u200ECtrl+Alt+B\u200E\u2069)");
    auto* favorites = qobject_cast<QToolButton*>(toolbar->widgetForAction(toolbar->actionFor("favorites")));
    ASSERT_TRUE(favorites);
    // Emitted by hand so that anything filling the menu on opening has run, without popping it up.
    Q_EMIT favorites->menu()->aboutToShow();
    EXPECT_EQ(favorites->menu()->actions().first()->text().remove(QLatin1Char('&')).toStdString(), "No Favorites");
}

TEST_F(WindowTest, ToolbarButtonsFollowTheirCommandsAndRestWhileAFilterIsEdited) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b");
    show(a, b);
    auto* toolbar = controller->toolbar();
    auto* left = controller->leftPane();
    QAction* sidebar = toolbar->actionFor("toggleSidebar");
    QAction* back = toolbar->actionFor("back");
    toolbar->validate();
    EXPECT_TRUE(sidebar->isEnabled());
    EXPECT_FALSE(back->isEnabled());  // nothing to go back to
    left->navigate(b);
    // The spy is attached after navigate(), so this relies on loadFinished arriving later, from
    // the event loop.
    ASSERT_TRUE(QSignalSpy(left, &app::PaneViewController::loadFinished).wait(2000));
    toolbar->validate();
    EXPECT_TRUE(back->isEnabled());

    // Typing in the filter rests the buttons that act on the panes; showing the sidebar stays.
    left->header()->filterField()->setFocus();
    // No validate() here: moving the focus must be enough to update the buttons.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !back->isEnabled(); }, 2000));
    EXPECT_TRUE(sidebar->isEnabled());
    left->focusTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->isEnabled(); }, 2000));

    // A new selection reaches Copy and Move by itself, without anyone asking for a validation.
    QAction* copy = toolbar->actionFor("copy");
    QAction* move = toolbar->actionFor("move");
    dir.write("b/file.txt", "x");
    left->reload(false);
    ASSERT_TRUE(QSignalSpy(left, &app::PaneViewController::loadFinished).wait(2000));
    // Clearing the selection first makes Copy go disabled, so its later enabling can only come
    // from the new selection.
    left->select({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy->isEnabled(); }, 2000));
    left->select({"file.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return copy->isEnabled() && move->isEnabled(); }, 2000));

    const bool wasCollapsed = controller->isSidebarCollapsed();
    sidebar->trigger();
    EXPECT_NE(controller->isSidebarCollapsed(), wasCollapsed);
}

TEST_F(WindowTest, TheToolbarArrangementIsKeptAndUnknownItemsArePassedOver) {
    show(dir.path(), dir.path());
    app::ToolbarCustomizeDialog dialog(MainToolbar::storedItemIdentifiers(*settings));
    QListWidget* list = dialog.list();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QStringLiteral("Copy")) list->item(i)->setCheckState(Qt::Unchecked);
    list->setCurrentRow(0);
    dialog.addSpace();
    // addSpace() puts the space after the current row and makes it current: toggleSidebar, space,
    // navigation. Moving it down by one gives toggleSidebar, navigation, space.
    dialog.moveCurrent(1);  // the space after Back/Forward
    MainToolbar::storeItemIdentifiers(*settings, dialog.identifiers());

    // The old controller goes first, so the toolbar checked below is built from the stored
    // settings and not from live state.
    controller.reset();
    make();
    EXPECT_EQ(controller->toolbar()->shownItemIdentifiers(),
              (std::vector<std::string>{"toggleSidebar", "navigation", "space", "flexibleSpace", "move", "newFolder", "trash",
                                        "breakdown", "find", "flexibleSpace", "recents", "favorites"}));
    EXPECT_EQ(controller->toolbar()->actionFor("copy"), nullptr);

    // Unchecked, Copy waits at the end of the list to be put back.
    app::ToolbarCustomizeDialog again(MainToolbar::storedItemIdentifiers(*settings));
    EXPECT_EQ(again.list()->item(again.list()->count() - 1)->text(), QStringLiteral("Copy"));
    again.restoreDefaults();
    EXPECT_EQ(again.identifiers(), MainToolbar::defaultItemIdentifiers());

    // Written straight to the store, past the dialog, so that an unknown identifier reaches
    // rebuild(). It is dropped and the others keep their order.
    settings->store().setValue(MainToolbar::configurationKey, std::vector<std::string>{"navigation", "launchRocket", "copy"});
    controller->toolbar()->rebuild();
    EXPECT_EQ(controller->toolbar()->shownItemIdentifiers(), (std::vector<std::string>{"navigation", "copy"}));
}
