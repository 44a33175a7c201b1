#include "app/shell/MainMenu.h"

#include "app/access/FolderAccess.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/commands/MenuFillers.h"
#include "app/kit/Mnemonics.h"
#include "app/settings/PreferencesNotifier.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace varomel::app::MainMenu {

namespace {

QString tr(const std::string& text) { return QString::fromStdString(text); }

// Bare keys that text fields and lists need for themselves. The menu shows them, but only the
// file panes act on them (they send the same command), so typing Return or Tab in a text
// field never becomes a file command.
bool isPaneKey(const QKeySequence& key) {
    if (key.count() != 1 || key[0].keyboardModifiers() != Qt::NoModifier) return false;
    Qt::Key k = key[0].key();
    return k == Qt::Key_Return || k == Qt::Key_Tab || k == Qt::Key_Space || (k >= Qt::Key_F3 && k <= Qt::Key_F8);
}

enum class Keys { main, function, both };

// One item of the table: its title and key from the table's row (the function key in the
// Commands menu; both where the function key bar's key works everywhere).
QAction* item(QMenu* menu, QLatin1String id, Keys keys = Keys::main, int tag = 0) {
    const Command* row = Commands::find(id, tag);
    const QKeySequence main = Commands::linuxKey(row->key);
    const QKeySequence function = Commands::linuxKey(row->functionKey);
    const QKeySequence key = keys == Keys::function ? function : main;
    QAction* action = CommandRouter::instance().addCommand(menu, tr(Commands::title(*row)), id, key, tag);
    if (keys == Keys::both) action->setShortcuts({main, function});
    if (isPaneKey(key)) action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

// Stands between two groups of items in a list given to items().
constexpr QLatin1String separator{""};

// Items in the order given, each with its main key.
void items(QMenu* menu, std::initializer_list<QLatin1String> ids) {
    for (QLatin1String id : ids) {
        if (id.isEmpty()) menu->addSeparator();
        else item(menu, id);
    }
}

QMenu* menuTitled(const std::string& title, QMenu* parent = nullptr) {
    return new QMenu(CommandRouter::menuText(tr(title)), parent);
}

}  // namespace

QMenu* appMenu() {
    auto* m = new QMenu(QStringLiteral("Varomel"));
    items(m, {Commands::orderFrontStandardAboutPanel, separator, Commands::showSettings});
    m->addSeparator();
    item(m, Commands::terminate, Keys::both);
    return m;
}

QMenu* fileMenu() {
    auto* m = menuTitled(L("File"));
    items(m, {Commands::newTab, Commands::newFolder, Commands::newFolderWithSelection, Commands::newTextFile,
              separator, Commands::openSelection, Commands::openWithDefaultApp, Commands::showPackageContents,
              Commands::revealInPane, Commands::quickLook, separator, Commands::duplicateItems, Commands::renameItem,
              Commands::moveToTrash, separator, Commands::saveDocument, Commands::saveDocumentAs, separator,
              Commands::closeTab, Commands::performClose});
    return m;
}

QMenu* editMenu() {
    auto* m = menuTitled(L("Edit"));
    items(m, {Commands::undo, Commands::redo, separator, Commands::cut, Commands::copy, Commands::paste,
              Commands::pasteByMoving, Commands::selectAll, Commands::deselectAll, Commands::invertSelection,
              Commands::selectByPattern, Commands::deselectByPattern, separator, Commands::copyItemNames,
              Commands::copyItemPaths});
    m->addSeparator();
    item(m, Commands::performFindPanelAction, Keys::main, 1);
    item(m, Commands::performFindPanelAction, Keys::main, 2);
    item(m, Commands::findFiles);
    return m;
}

QMenu* viewMenu() {
    auto* m = menuTitled(L("View"));
    items(m, {Commands::toggleSidebar, Commands::toggleAskPanel, separator, Commands::toggleHiddenFiles,
              Commands::toggleKindColumn, Commands::toggleDirectoriesFirst, Commands::toggleComfortableRows,
              Commands::toggleFunctionKeyBar, Commands::runToolbarCustomizationPalette});
    auto* sortBy = menuTitled(L("Sort By"), m);
    items(sortBy, {Commands::sortByName, Commands::sortBySize, Commands::sortByDate, Commands::sortByKind});
    m->addMenu(sortBy);
    m->addSeparator();
    items(m, {Commands::refresh, Commands::swapPanes, Commands::sameFolderInOtherPane, separator,
              Commands::toggleFullScreen});
    return m;
}

QMenu* goMenu() {
    auto* m = menuTitled(L("Go"));
    items(m, {Commands::goBack, Commands::goForward, Commands::goToParent, Commands::switchPane,
              Commands::focusSidebar, separator, Commands::goHome, Commands::goDesktop, Commands::goDocuments,
              Commands::goDownloads, Commands::goApplications});
    if (FolderAccess::isSandboxed()) item(m, Commands::grantFolderAccess);
    m->addSeparator();
    auto* recents = menuTitled(L("Recent Locations"), m);
    fillOnOpening(recents, RecentsMenu::fill);
    m->addMenu(recents);
    m->addSeparator();
    item(m, Commands::goToFolder);
    return m;
}

QMenu* favoritesMenu() {
    auto* m = menuTitled(L("Favorites"));
    // Filled now and after every change, not only when opened: its items carry Ctrl+1…9 and the
    // key of Add Current Folder to Favorites, which must work before anyone opened the menu.
    auto refill = [m] {
        FavoritesMenu::fill(m, true);
        Mnemonics::assign(m);
    };
    fillOnOpening(m, [](QMenu* menu) { FavoritesMenu::fill(menu, true); });
    refill();
    QObject::connect(&PreferencesNotifier::instance(), &PreferencesNotifier::preferencesDidChange, m, refill);
    return m;
}

QMenu* commandsMenu() {
    auto* m = menuTitled(L("Commands"));
    item(m, Commands::ask);
    m->addSeparator();
    // The function key bar's commands, under their function keys.
    for (QLatin1String id : {Commands::viewFile, Commands::editFile, Commands::copyToOtherPane, Commands::moveToOtherPane,
                             Commands::newFolder, Commands::moveToTrash})
        item(m, id, Keys::function);
    m->addSeparator();
    items(m, {Commands::batchRename, Commands::calculateFolderSizes, Commands::showFolderBreakdown,
              Commands::syncFolders});
    auto* rename = menuTitled(L("Rename Presets"), m);
    fillOnOpening(rename, [](QMenu* menu) { PresetsMenu::fill(menu, true); });
    m->addMenu(rename);
    auto* sync = menuTitled(L("Sync Presets"), m);
    fillOnOpening(sync, [](QMenu* menu) { PresetsMenu::fill(menu, false); });
    m->addMenu(sync);
    items(m, {Commands::toggleBreakdownFollowsCursor, separator, Commands::compressItems, Commands::extractArchive});
    return m;
}

QMenu* windowMenu() {
    auto* m = menuTitled(L("Window"));
    items(m, {Commands::performMiniaturize, separator, Commands::previousPaneTab, Commands::nextPaneTab, separator,
              Commands::showMainWindow});
    return m;
}

QMenu* helpMenu() {
    auto* m = menuTitled(L("Help"));
    // F1 and F10 belong to the function key bar; the menu answers them too, so they work in
    // every window.
    item(m, Commands::showKeyboardShortcuts, Keys::both);
    m->addSeparator();
    items(m, {Commands::reportBug, Commands::requestFeature, separator, Commands::showPrivacyPolicy});
    return m;
}

QMenuBar* build() {
    auto* bar = new QMenuBar();
    QAction* application = nullptr;
    for (QMenu* m : {appMenu(), fileMenu(), editMenu(), viewMenu(), goMenu(), favoritesMenu(), commandsMenu(),
                     windowMenu(), helpMenu()}) {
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
