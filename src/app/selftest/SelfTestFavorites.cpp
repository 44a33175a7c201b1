/*
 * Drives the favorites features of a running main window in one coroutine and reports each
 * expectation with check. The helpers turn menus into plain titles or canonical folders, so that
 * mnemonics and links don't get in the way of a comparison. The steps build on one another: the
 * list is emptied, Sub is added by command, looked for in several menus, opened in the right pane
 * and removed again. Settings and pane selections are shared between the steps, so their order
 * can't be changed freely.
 */
#include "app/commands/Commands.h"
#include "app/commands/MenuFillers.h"
#include "app/kit/Mnemonics.h"
#include "app/pane/ContextMenu.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainToolbar.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <memory>
#include <set>

namespace varomel::app::SelfTest {

namespace {

// Expected localized titles go through the same conversion as the menus' own texts, so a mnemonic
// on one side only doesn't make equal titles differ.
std::string plainTitle(const QString& title) { return Mnemonics::plain(title).toStdString(); }

// A null menu gives an empty list, so the result of a failed lookup can be passed in as it is.
std::vector<std::string> titles(const QMenu* menu) {
    std::vector<std::string> out;
    if (menu)
        for (QAction* item : menu->actions())
            if (!item->isSeparator()) out.push_back(plainTitle(item->text()));
    return out;
}

// The file list's context menu for the left pane's selection, as a right-click builds it.
std::vector<std::string> contextTitles(PaneViewController* pane) {
    // The pointer owns the menu. Its titles are copied out as strings before it is destroyed on
    // return, so no action outlives it.
    std::unique_ptr<QMenu> menu(pane->contextMenu(pane->selectedItems(), pane->focusedItem()));
    return titles(menu.get());
}

// The menu of a title bar button, filled as opening it fills it; none when the button is missing.
QMenu* toolbarMenu(MainWindowController* controller, const char* identifier) {
    auto* toolbar = controller->toolbar();
    // findChild matches the object name, so the identifier has to be the one the button was given
    // as its object name.
    auto* button = toolbar ? toolbar->findChild<QToolButton*>(QString::fromLatin1(identifier)) : nullptr;
    QMenu* menu = button ? button->menu() : nullptr;
    // Emitting the signal by hand runs the slots connected to the opening of the menu without
    // putting a popup on the screen.
    if (menu) Q_EMIT menu->aboutToShow();
    return menu;
}

// The folders a menu's items open, links resolved, in menu order.
std::vector<Path> canonicalLocations(const QMenu* menu) {
    std::vector<Path> out;
    if (!menu) return out;
    // Items that carry no folder, such as plain commands, are left out.
    for (QAction* item : menu->actions())
        if (Path folder = locationOf(item); !folder.empty()) out.push_back(PathTools::canonicalPath(folder));
    return out;
}

bool commandOn(const CommandRouter& router, QLatin1String command) {
    // A command for which the router has no answer counts as disabled.
    return commandEnabled(router, command).value_or(false);
}

}  // namespace

Task<> favoriteChecks(Context context) {
    MainWindowController* controller = context.controller;
    PaneViewController* left = context.left;
    PaneViewController* right = context.right;
    const Path leftFolder = context.leftFolder;

    // The later comparison expects exactly one favorite, so whatever the settings held before has
    // to go first.
    context.settings->setFavorites({});
    co_await waitUntil(5, [&] { return paneShows(left, leftFolder); });
    const Path sub = left->directory() / "Sub";
    const Path canonicalSub = PathTools::canonicalPath(sub);

    left->select({"Sub"});
    check(contains(contextTitles(left), plainTitle(QString::fromStdString(L("Add to Favorites")))),
          "Right-click on a folder offers Add to Favorites");
    check(commandOn(controller->router(), Commands::addSelectionToFavorites), "Add to Favorites enabled for a folder");
    // The favorites are read directly below without a wait, so the command has to have changed the
    // settings by the time it returns.
    controller->performCommand(Commands::addSelectionToFavorites, {});
    // The native spellings are only for the message; the canonical ones are compared. Comparing
    // whole lists also catches a duplicate or a leftover entry.
    std::vector<std::string> favoritePaths;
    std::vector<Path> canonicalFavorites;
    for (const auto& folder : context.settings->favorites()) {
        favoritePaths.push_back(folder.native());
        canonicalFavorites.push_back(PathTools::canonicalPath(folder));
    }
    check(canonicalFavorites == std::vector<Path>{canonicalSub},
          "Folder added to Favorites (" + listText(favoritePaths) + " vs " + sub.native() + ")");
    check(contains(contextTitles(left), plainTitle(QString::fromStdString(L("Remove from Favorites")))),
          "Right-click on a favorite offers Remove from Favorites");

    left->select({"a.txt"});
    const auto fileTitles = contextTitles(left);
    check(!contains(fileTitles, plainTitle(QString::fromStdString(L("Add to Favorites")))) &&
              !contains(fileTitles, plainTitle(QString::fromStdString(L("Remove from Favorites")))),
          "No favorites item for a file");
    check(!commandOn(controller->router(), Commands::addSelectionToFavorites), "Add to Favorites disabled for a file");

    // The pane header's star fills its menu this way.
    QMenu star(QString::fromStdString(L("Favorites")));
    // The menu lives until the coroutine ends, which keeps favoriteItem valid for the trigger
    // further down, after several waits.
    FavoritesMenu::fill(controller->router(), &star, *context.settings, true);
    QAction* favoriteItem = nullptr;
    // Matching by folder and not by title means that another item called Sub can't be taken for
    // the favorite.
    for (QAction* item : star.actions())
        if (Path folder = locationOf(item); !folder.empty() && PathTools::canonicalPath(folder) == canonicalSub) {
            favoriteItem = item;
            break;
        }
    const auto starTitles = titles(&star);
    check(favoriteItem && plainTitle(favoriteItem->text()) == "Sub" &&
              contains(starTitles, plainTitle(QString::fromStdString(L("Add Current Folder to Favorites")))),
          "Star button menu lists the favorite and Add Current Folder (" + listText(starTitles) + ")");

    QMenu* barMenu = nullptr;
    if (QMenuBar* bar = controller->window()->menuBar())
        for (QAction* top : bar->actions())
            if (top->menu() && plainTitle(top->text()) == plainTitle(QString::fromStdString(L("Favorites")))) barMenu = top->menu();
    if (barMenu) Q_EMIT barMenu->aboutToShow();
    check(barMenu && contains(titles(barMenu), "Sub"), "Menu bar has a Favorites menu listing the favorite");
    // Completes the show and hide pair, so that slots tied to the closing of the menu run as well.
    if (barMenu) Q_EMIT barMenu->aboutToHide();

    QMenu* titleBarFavorites = toolbarMenu(controller, "favorites");
    check(titleBarFavorites && contains(titles(titleBarFavorites), "Sub"), "Title bar Favorites button lists the favorite");

    QMenu* titleBarRecents = toolbarMenu(controller, "recents");
    const auto titleBarList = canonicalLocations(titleBarRecents);
    QMenu headerRecents(QString::fromStdString(L("Recent Locations")));
    RecentsMenu::fill(controller->router(), &headerRecents, *context.settings);
    // The two lists must agree in order as well as in content, because vectors are compared
    // element by element.
    check(right->header()->recentsButton()->parentWidget() && canonicalLocations(&headerRecents) == titleBarList,
          "Pane header arrow lists the recent locations");
    // Here order and extra entries don't matter: with recents A and B, a menu of B, A, C passes
    // and a menu of A alone fails. An empty menu fails from the start, even when there are no
    // recents to look for.
    std::set<Path> offered(titleBarList.begin(), titleBarList.end());
    bool allOffered = !titleBarList.empty();
    for (const auto& folder : context.settings->recents()) allOffered = allOffered && offered.count(PathTools::canonicalPath(folder));
    check(allOffered, "Title bar Recent button lists recent locations (" + listText(titles(titleBarRecents)) + ")");

    // The right pane is made active before the trigger, because the folder is expected to open
    // there.
    controller->activate(right, true);
    if (favoriteItem) favoriteItem->trigger();
    check(co_await waitUntil(5, [&] { return PathTools::canonicalPath(right->directory()) == canonicalSub; }),
          "Choosing a favorite opens it in that pane");
    check(right->header()->showsFavorite(), "Star is filled in a favorite folder");

    // The last selection in the left pane was a.txt, so Sub has to be selected again before the
    // command can remove it.
    controller->activate(left, true);
    left->select({"Sub"});
    controller->performCommand(Commands::removeSelectionFromFavorites, {});
    check(context.settings->favorites().empty(), "Remove from Favorites");
    // The right pane is still in Sub, so its star has to follow the change in the settings without
    // any navigation.
    check(!right->header()->showsFavorite(), "Star cleared after removing the favorite");
    co_await waitUntil(5, [&] { return paneShows(left, leftFolder); });
}

}  // namespace varomel::app::SelfTest
