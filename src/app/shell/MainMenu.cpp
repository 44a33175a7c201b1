#include "app/shell/MainMenu.h"

#include "app/access/FolderAccess.h"
#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/commands/MenuLetters.h"
#include "app/commands/MenuFillers.h"
#include "app/kit/Mnemonics.h"
#include "app/kit/PlainText.h"
#include "app/settings/PreferencesNotifier.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace varomel::app::MainMenu {

namespace {

// One item of the layout: a row of the table, or a separator, with the letter it keeps as its
// mnemonic in English (Alt+E, then I opens Invert Selection whatever is added to Edit later); the
// other languages' letters are in MenuLetters. A new item takes a letter still free here, so no
// other item moves.
struct Item {
    QLatin1String id;
    char letter = 0;
    int tag = 0;
};

// Stands between two groups of items in a list given to items().
constexpr Item separator{QLatin1String(""), 0};

// The window's action for the row, with the row's title and key.
QAction* item(CommandActions& actions, QMenu* menu, const Item& layout) {
    QAction* action = actions.addTo(menu, actions.action(layout.id, layout.tag));
    MenuLetters::keep(action, MenuLetters::titleOf(menu), MenuLetters::itemKey(layout.id, layout.tag), layout.letter);
    return action;
}

// Items in the order given, each with its main key.
void items(CommandActions& actions, QMenu* menu, std::initializer_list<Item> layout) {
    for (const Item& entry : layout) {
        if (entry.id.isEmpty()) menu->addSeparator();
        else item(actions, menu, entry);
    }
}

// A menu titled `english` in the interface language, in `parent` or else in the menu bar.
QMenu* menuTitled(const char* english, char letter, QMenu* parent = nullptr) {
    auto* menu = new QMenu(CommandRouter::menuText(qs(L(english))), parent);
    MenuLetters::setTitle(menu, english);
    MenuLetters::keep(menu->menuAction(), MenuLetters::titleOf(parent), MenuLetters::menuKey(english), letter);
    return menu;
}

}  // namespace

QMenu* appMenu(CommandActions& actions) {
    auto* m = new QMenu(QStringLiteral("Varomel"));
    MenuLetters::setTitle(m, "Varomel");
    MenuLetters::keep(m->menuAction(), "", MenuLetters::menuKey("Varomel"), 'r');
    items(actions, m, {{Commands::orderFrontStandardAboutPanel, 'A'}, separator, {Commands::showSettings, 'S'}});
    m->addSeparator();
    item(actions, m, {Commands::terminate, 'Q'});
    return m;
}

QMenu* fileMenu(CommandActions& actions) {
    auto* m = menuTitled("File", 'F');
    items(actions, m,
          {{Commands::newTab, 'N'}, {Commands::newFolder, 'F'}, {Commands::newFolderWithSelection, 'w'},
           {Commands::newTextFile, 'T'}, separator, {Commands::openSelection, 'O'}, {Commands::openWithDefaultApp, 'A'},
           {Commands::showPackageContents, 'P'}, {Commands::revealInPane, 'i'}, {Commands::quickLook, 'r'}, separator,
           {Commands::duplicateItems, 'D'}, {Commands::renameItem, 'e'}, {Commands::moveToTrash, 'M'}, separator,
           {Commands::saveDocument, 'v'}, {Commands::saveDocumentAs, 'S'}, separator, {Commands::closeTab, 'C'},
           {Commands::performClose, 'l'}});
    return m;
}

QMenu* editMenu(CommandActions& actions) {
    auto* m = menuTitled("Edit", 'E');
    items(actions, m,
          {{Commands::undo, 'U'}, {Commands::redo, 'R'}, separator, {Commands::cut, 'C'}, {Commands::copy, 'o'},
           {Commands::paste, 'P'}, {Commands::pasteByMoving, 'M'}, {Commands::selectAll, 'S'},
           {Commands::deselectAll, 'D'}, {Commands::invertSelection, 'I'}, {Commands::selectByPattern, 'b'},
           {Commands::deselectByPattern, 'e'}, separator, {Commands::copyItemNames, 'N'},
           {Commands::copyItemPaths, 'y'}, separator, {Commands::performFindPanelAction, 'F', 1},
           {Commands::performFindPanelAction, 'x', 2}, {Commands::findFiles, 'l'}});
    return m;
}

QMenu* viewMenu(CommandActions& actions) {
    auto* m = menuTitled("View", 'V');
    items(actions, m,
          {{Commands::toggleSidebar, 'S'}, {Commands::toggleAskPanel, 'A'}, separator, {Commands::toggleHiddenFiles, 'H'},
           {Commands::toggleKindColumn, 'K'}, {Commands::toggleDirectoriesFirst, 'F'},
           {Commands::toggleComfortableRows, 'T'}, {Commands::toggleFunctionKeyBar, 'B'},
           {Commands::runToolbarCustomizationPalette, 'C'}});
    auto* sortBy = menuTitled("Sort By", 'o', m);
    items(actions, sortBy,
          {{Commands::sortByName, 'N'}, {Commands::sortBySize, 'S'}, {Commands::sortByDate, 'D'}, {Commands::sortByKind, 'K'}});
    m->addMenu(sortBy);
    m->addSeparator();
    items(actions, m,
          {{Commands::refresh, 'R'}, {Commands::swapPanes, 'P'}, {Commands::sameFolderInOtherPane, 'i'}, separator,
           {Commands::toggleFullScreen, 'E'}});
    return m;
}

QMenu* goMenu(CommandActions& actions, std::shared_ptr<Settings> settings) {
    auto* m = menuTitled("Go", 'G');
    items(actions, m,
          {{Commands::goBack, 'B'}, {Commands::goForward, 'F'}, {Commands::goToParent, 'E'}, {Commands::switchPane, 'S'},
           {Commands::focusSidebar, 'i'}, separator, {Commands::goHome, 'H'}, {Commands::goDesktop, 'D'},
           {Commands::goDocuments, 'o'}, {Commands::goDownloads, 'w'}, {Commands::goApplications, 'A'}});
    if (FolderAccess::isSandboxed()) item(actions, m, {Commands::grantFolderAccess});
    m->addSeparator();
    auto* recents = menuTitled("Recent Locations", 'R', m);
    fillOnOpening(actions.router(), recents,
                  [settings](CommandRouter& r, QMenu* menu) { RecentsMenu::fill(r, menu, *settings); });
    m->addMenu(recents);
    m->addSeparator();
    item(actions, m, {Commands::goToFolder, 'G'});
    return m;
}

QMenu* favoritesMenu(CommandActions& actions, std::shared_ptr<Settings> settings) {
    auto* m = menuTitled("Favorites", 'a');
    // Filled now and after every change, not only when opened: its items carry Ctrl+1…9 and the
    // key of Add Current Folder to Favorites, which must work before anyone opened the menu.
    QPointer<QAction> add = actions.action(Commands::addToFavorites);
    MenuLetters::keep(add, "Favorites", MenuLetters::itemKey(Commands::addToFavorites, 0), 'A');
    auto refill = [router = QPointer<CommandRouter>(&actions.router()), m, add, settings] {
        if (!router) return;
        FavoritesMenu::fill(*router, m, *settings, true, add);
        Mnemonics::assign(m);
    };
    fillOnOpening(actions.router(), m, [add, settings](CommandRouter& r, QMenu* menu) {
        FavoritesMenu::fill(r, menu, *settings, true, add);
    });
    refill();
    QObject::connect(new PreferencesNotifier(settings, m), &PreferencesNotifier::preferencesDidChange, m,
                     [refill](const QString& key) {
                         if (key == QLatin1String(Preferences::favoriteLocationsKey)) refill();
                     });
    return m;
}

QMenu* commandsMenu(CommandActions& actions, std::shared_ptr<Settings> settings) {
    auto* m = menuTitled("Commands", 'C');
    item(actions, m, {Commands::ask, 'A'});
    m->addSeparator();
    // The function key bar's commands on files, under their function keys; a key added to the bar
    // later takes a free letter.
    const std::initializer_list<Item> functionKeyLetters{{Commands::viewFile, 'V'},        {Commands::editFile, 'E'},
                                                         {Commands::copyToOtherPane, 'C'}, {Commands::moveToOtherPane, 'M'},
                                                         {Commands::newFolder, 'N'},       {Commands::moveToTrash, 't'}};
    for (const Command* row : Commands::withFunctionKeys()) {
        if (row->owner == CommandOwner::application) continue;
        QAction* action = actions.addTo(m, actions.functionKeyAction(row->id, row->tag));
        char letter = 0;
        for (const Item& kept : functionKeyLetters)
            if (kept.id == row->id) letter = kept.letter;
        MenuLetters::keep(action, "Commands", MenuLetters::itemKey(row->id, row->tag), letter);
    }
    m->addSeparator();
    items(actions, m,
          {{Commands::batchRename, 'B'}, {Commands::calculateFolderSizes, 'l'}, {Commands::showFolderBreakdown, 'F'},
           {Commands::syncFolders, 'S'}});
    auto* rename = menuTitled("Rename Presets", 'R', m);
    fillOnOpening(actions.router(), rename,
                  [settings](CommandRouter& r, QMenu* menu) { PresetsMenu::fill(r, menu, *settings, true); });
    m->addMenu(rename);
    auto* sync = menuTitled("Sync Presets", 'P', m);
    fillOnOpening(actions.router(), sync,
                  [settings](CommandRouter& r, QMenu* menu) { PresetsMenu::fill(r, menu, *settings, false); });
    m->addMenu(sync);
    items(actions, m,
          {{Commands::toggleBreakdownFollowsCursor, 'k'}, separator, {Commands::compressItems, 'Z'},
           {Commands::extractArchive, 'O'}});
    return m;
}

QMenu* windowMenu(CommandActions& actions) {
    auto* m = menuTitled("Window", 'W');
    items(actions, m,
          {{Commands::performMiniaturize, 'M'}, separator, {Commands::previousPaneTab, 'S'}, {Commands::nextPaneTab, 'N'},
           separator, {Commands::showMainWindow, 'W'}});
    return m;
}

QMenu* helpMenu(CommandActions& actions) {
    auto* m = menuTitled("Help", 'H');
    item(actions, m, {Commands::showKeyboardShortcuts, 'V'});
    m->addSeparator();
    items(actions, m, {{Commands::reportBug, 'R'}, {Commands::requestFeature, 'a'}, separator, {Commands::showPrivacyPolicy, 'P'}});
    return m;
}

QMenuBar* build(CommandActions& actions, std::shared_ptr<Settings> settings) {
    auto* bar = new QMenuBar();
    QAction* application = nullptr;
    for (QMenu* m : {appMenu(actions), fileMenu(actions), editMenu(actions), viewMenu(actions), goMenu(actions, settings),
                     favoritesMenu(actions, settings), commandsMenu(actions, settings), windowMenu(actions), helpMenu(actions)}) {
        m->setParent(bar, m->windowFlags());
        QAction* title = bar->addMenu(m);
        if (!application) application = title;
        // Items get theirs each time the menu opens, after their titles were validated; the
        // first marks are set now so that the keys work at once.
        Mnemonics::assign(m);
    }
    Mnemonics::assign(bar, application);
    return bar;
}

}  // namespace varomel::app::MainMenu
