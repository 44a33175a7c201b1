#include "app/shell/MainMenu.h"

#include "app/access/FolderAccess.h"
#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/commands/MenuFillers.h"
#include "app/kit/Mnemonics.h"
#include "app/kit/PlainText.h"
#include "app/settings/PreferencesNotifier.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace varomel::app::MainMenu {

namespace {

// One item of the table: the window's action for its row, with the row's title and key.
QAction* item(CommandActions& actions, QMenu* menu, QLatin1String id, int tag = 0) {
    return actions.addTo(menu, actions.action(id, tag));
}

// Stands between two groups of items in a list given to items().
constexpr QLatin1String separator{""};

// Items in the order given, each with its main key.
void items(CommandActions& actions, QMenu* menu, std::initializer_list<QLatin1String> ids) {
    for (QLatin1String id : ids) {
        if (id.isEmpty()) menu->addSeparator();
        else item(actions, menu, id);
    }
}

QMenu* menuTitled(const std::string& title, QMenu* parent = nullptr) {
    return new QMenu(CommandRouter::menuText(qs(title)), parent);
}

}  // namespace

QMenu* appMenu(CommandActions& actions) {
    auto* m = new QMenu(QStringLiteral("Varomel"));
    items(actions, m, {Commands::orderFrontStandardAboutPanel, separator, Commands::showSettings});
    m->addSeparator();
    item(actions, m, Commands::terminate);
    return m;
}

QMenu* fileMenu(CommandActions& actions) {
    auto* m = menuTitled(L("File"));
    items(actions, m, {Commands::newTab, Commands::newFolder, Commands::newFolderWithSelection, Commands::newTextFile,
              separator, Commands::openSelection, Commands::openWithDefaultApp, Commands::showPackageContents,
              Commands::revealInPane, Commands::quickLook, separator, Commands::duplicateItems, Commands::renameItem,
              Commands::moveToTrash, separator, Commands::saveDocument, Commands::saveDocumentAs, separator,
              Commands::closeTab, Commands::performClose});
    return m;
}

QMenu* editMenu(CommandActions& actions) {
    auto* m = menuTitled(L("Edit"));
    items(actions, m, {Commands::undo, Commands::redo, separator, Commands::cut, Commands::copy, Commands::paste,
              Commands::pasteByMoving, Commands::selectAll, Commands::deselectAll, Commands::invertSelection,
              Commands::selectByPattern, Commands::deselectByPattern, separator, Commands::copyItemNames,
              Commands::copyItemPaths});
    m->addSeparator();
    item(actions, m, Commands::performFindPanelAction, 1);
    item(actions, m, Commands::performFindPanelAction, 2);
    item(actions, m, Commands::findFiles);
    return m;
}

QMenu* viewMenu(CommandActions& actions) {
    auto* m = menuTitled(L("View"));
    items(actions, m, {Commands::toggleSidebar, Commands::toggleAskPanel, separator, Commands::toggleHiddenFiles,
              Commands::toggleKindColumn, Commands::toggleDirectoriesFirst, Commands::toggleComfortableRows,
              Commands::toggleFunctionKeyBar, Commands::runToolbarCustomizationPalette});
    auto* sortBy = menuTitled(L("Sort By"), m);
    items(actions, sortBy, {Commands::sortByName, Commands::sortBySize, Commands::sortByDate, Commands::sortByKind});
    m->addMenu(sortBy);
    m->addSeparator();
    items(actions, m, {Commands::refresh, Commands::swapPanes, Commands::sameFolderInOtherPane, separator,
              Commands::toggleFullScreen});
    return m;
}

QMenu* goMenu(CommandActions& actions, std::shared_ptr<Settings> settings) {
    auto* m = menuTitled(L("Go"));
    items(actions, m, {Commands::goBack, Commands::goForward, Commands::goToParent, Commands::switchPane,
              Commands::focusSidebar, separator, Commands::goHome, Commands::goDesktop, Commands::goDocuments,
              Commands::goDownloads, Commands::goApplications});
    if (FolderAccess::isSandboxed()) item(actions, m, Commands::grantFolderAccess);
    m->addSeparator();
    auto* recents = menuTitled(L("Recent Locations"), m);
    fillOnOpening(actions.router(), recents,
                  [settings](CommandRouter& r, QMenu* menu) { RecentsMenu::fill(r, menu, *settings); });
    m->addMenu(recents);
    m->addSeparator();
    item(actions, m, Commands::goToFolder);
    return m;
}

QMenu* favoritesMenu(CommandActions& actions, std::shared_ptr<Settings> settings) {
    auto* m = menuTitled(L("Favorites"));
    // Filled now and after every change, not only when opened: its items carry Ctrl+1…9 and the
    // key of Add Current Folder to Favorites, which must work before anyone opened the menu.
    QPointer<QAction> add = actions.action(Commands::addToFavorites);
    auto refill = [router = QPointer<CommandRouter>(&actions.router()), m, add, settings] {
        if (!router) return;
        FavoritesMenu::fill(*router, m, *settings, true, add);
        Mnemonics::assign(m);
    };
    fillOnOpening(actions.router(), m, [add, settings](CommandRouter& r, QMenu* menu) {
        FavoritesMenu::fill(r, menu, *settings, true, add);
    });
    refill();
    QObject::connect(new PreferencesNotifier(settings, m), &PreferencesNotifier::preferencesDidChange, m, refill);
    return m;
}

QMenu* commandsMenu(CommandActions& actions, std::shared_ptr<Settings> settings) {
    auto* m = menuTitled(L("Commands"));
    item(actions, m, Commands::ask);
    m->addSeparator();
    // The function key bar's commands on files, under their function keys.
    for (const Command* row : Commands::withFunctionKeys())
        if (row->owner != CommandOwner::application) actions.addTo(m, actions.functionKeyAction(row->id, row->tag));
    m->addSeparator();
    items(actions, m, {Commands::batchRename, Commands::calculateFolderSizes, Commands::showFolderBreakdown,
              Commands::syncFolders});
    auto* rename = menuTitled(L("Rename Presets"), m);
    fillOnOpening(actions.router(), rename,
                  [settings](CommandRouter& r, QMenu* menu) { PresetsMenu::fill(r, menu, *settings, true); });
    m->addMenu(rename);
    auto* sync = menuTitled(L("Sync Presets"), m);
    fillOnOpening(actions.router(), sync,
                  [settings](CommandRouter& r, QMenu* menu) { PresetsMenu::fill(r, menu, *settings, false); });
    m->addMenu(sync);
    items(actions, m, {Commands::toggleBreakdownFollowsCursor, separator, Commands::compressItems, Commands::extractArchive});
    return m;
}

QMenu* windowMenu(CommandActions& actions) {
    auto* m = menuTitled(L("Window"));
    items(actions, m, {Commands::performMiniaturize, separator, Commands::previousPaneTab, Commands::nextPaneTab, separator,
              Commands::showMainWindow});
    return m;
}

QMenu* helpMenu(CommandActions& actions) {
    auto* m = menuTitled(L("Help"));
    item(actions, m, Commands::showKeyboardShortcuts);
    m->addSeparator();
    items(actions, m, {Commands::reportBug, Commands::requestFeature, separator, Commands::showPrivacyPolicy});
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
