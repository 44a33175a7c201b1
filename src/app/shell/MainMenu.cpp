#include "app/shell/MainMenu.h"

#include "app/access/FolderAccess.h"
#include "app/settings/PreferencesNotifier.h"
#include "app/shell/CommandRouter.h"
#include "app/shell/MenuFillers.h"
#include "app/shell/Mnemonics.h"
#include "core/help/KeyTable.h"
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

// One item: its title (already localised), command id, key as designed ("⇧⌘N") and tag.
void item(QMenu* menu, const std::string& title, const char* id, const char* designKey = nullptr, int tag = 0) {
    QKeySequence key;
    if (designKey) key = QKeySequence(QString::fromStdString(KeyTable::linuxKey(designKey)), QKeySequence::PortableText);
    QAction* action = CommandRouter::instance().addCommand(menu, tr(title), QString::fromLatin1(id), key, tag);
    if (isPaneKey(key)) action->setShortcutContext(Qt::WidgetShortcut);
}

QMenu* menuTitled(const std::string& title, QMenu* parent = nullptr) {
    return new QMenu(CommandRouter::menuText(tr(title)), parent);
}

}  // namespace

QMenu* appMenu() {
    auto* m = new QMenu(QStringLiteral("Varomel"));
    item(m, L("About %@", "Varomel"), "orderFrontStandardAboutPanel:");
    m->addSeparator();
    item(m, L("Settings…"), "showSettings:", "⌘,");
    m->addSeparator();
    item(m, L("Quit %@", "Varomel"), "terminate:", "⌘Q");
    m->actions().last()->setShortcuts({m->actions().last()->shortcut(), QKeySequence(Qt::Key_F10)});
    return m;
}

QMenu* fileMenu() {
    auto* m = menuTitled(L("File"));
    item(m, L("New Tab"), "newTab:", "⌘T");
    item(m, L("New Folder…"), "newFolder:", "⇧⌘N");
    item(m, L("New Folder with Selection…"), "newFolderWithSelection:", "⌃⌘N");
    item(m, L("New Text File…"), "newTextFile:", "⌥⌘N");
    m->addSeparator();
    item(m, L("Open"), "openSelection:", "↩");
    item(m, L("Open With Default Application"), "openWithDefaultApp:", "⌘O");
    item(m, L("Show Package Contents"), "showPackageContents:", "⌥⌘↓");
    item(m, L("Reveal in Pane"), "revealInPane:", "⌥⌘R");
    item(m, L("Preview"), "quickLook:", "⌘Y");
    m->addSeparator();
    item(m, L("Duplicate"), "duplicateItems:", "⌘D");
    item(m, L("Rename…"), "renameItem:", "⇧F6");
    item(m, L("Move to Trash"), "moveToTrash:", "⌘⌫");
    m->addSeparator();
    item(m, L("Save"), "saveDocument:", "⌘S");
    item(m, L("Save As…"), "saveDocumentAs:", "⇧⌘S");
    m->addSeparator();
    item(m, L("Close Tab"), "closeTab:", "⌘W");
    item(m, L("Close Window"), "performClose:", "⇧⌘W");
    return m;
}

QMenu* editMenu() {
    auto* m = menuTitled(L("Edit"));
    item(m, L("Undo"), "undo:", "⌘Z");
    item(m, L("Redo"), "redo:", "⇧⌘Z");
    m->addSeparator();
    item(m, L("Cut"), "cut:", "⌘X");
    item(m, L("Copy"), "copy:", "⌘C");
    item(m, L("Paste"), "paste:", "⌘V");
    item(m, L("Move Item Here"), "pasteByMoving:", "⌥⌘V");
    item(m, L("Select All"), "selectAll:", "⌘A");
    item(m, L("Deselect All"), "deselectAll:", "⌥⌘A");
    item(m, L("Invert Selection"), "invertSelection:", "⌥⌘I");
    item(m, L("Select by Pattern…"), "selectByPattern:", "⌘=");
    item(m, L("Deselect by Pattern…"), "deselectByPattern:", "⌘-");
    m->addSeparator();
    item(m, L("Copy Item Name"), "copyItemNames:", "⇧⌘C");
    item(m, L("Copy Item Path"), "copyItemPaths:", "⌥⌘C");
    m->addSeparator();
    item(m, L("Find…"), "performFindPanelAction:", "⌘F", 1);
    item(m, L("Find Next"), "performFindPanelAction:", "⌘G", 2);
    item(m, L("Find Files…"), "findFiles:", "⇧⌘F");
    return m;
}

QMenu* viewMenu() {
    auto* m = menuTitled(L("View"));
    item(m, L("Show Sidebar"), "toggleSidebar:", "⌃⌘S");
    item(m, L("Show Ask"), "toggleAskPanel:");
    m->addSeparator();
    item(m, L("Show Hidden Files"), "toggleHiddenFiles:", "⇧⌘.");
    item(m, L("Show Kind Column"), "toggleKindColumn:");
    item(m, L("Folders First"), "toggleDirectoriesFirst:");
    item(m, L("Taller Rows"), "toggleComfortableRows:");
    item(m, L("Hide Function Key Bar"), "toggleFunctionKeyBar:");
    item(m, L("Customize Toolbar…"), "runToolbarCustomizationPalette:");
    auto* sortBy = menuTitled(L("Sort By"), m);
    item(sortBy, L("Name"), "sortByName:", "⌃⌘1");
    item(sortBy, L("Size"), "sortBySize:", "⌃⌘2");
    item(sortBy, L("Date Modified"), "sortByDate:", "⌃⌘3");
    item(sortBy, L("Kind"), "sortByKind:", "⌃⌘4");
    m->addMenu(sortBy);
    m->addSeparator();
    item(m, L("Refresh"), "refresh:", "⌘R");
    item(m, L("Swap Panes"), "swapPanes:", "⌘U");
    item(m, L("Same Folder in Other Pane"), "sameFolderInOtherPane:", "⌥⌘U");
    m->addSeparator();
    item(m, L("Enter Full Screen"), "toggleFullScreen:", "⌃⌘F");
    return m;
}

QMenu* goMenu() {
    auto* m = menuTitled(L("Go"));
    item(m, L("Back"), "goBack:", "⌘[");
    item(m, L("Forward"), "goForward:", "⌘]");
    item(m, L("Enclosing Folder"), "goToParent:", "⌘↑");
    item(m, L("Switch to Other Pane"), "switchPane:", "⇥");
    item(m, L("Sidebar"), "focusSidebar:", "⌥⌘S");
    m->addSeparator();
    item(m, L("Home"), "goHome:", "⇧⌘H");
    item(m, L("Desktop"), "goDesktop:", "⇧⌘D");
    item(m, L("Documents"), "goDocuments:", "⇧⌘O");
    item(m, L("Downloads"), "goDownloads:", "⌥⌘L");
    item(m, L("Applications"), "goApplications:", "⇧⌘A");
    if (FolderAccess::isSandboxed()) item(m, L("Grant Folder Access…"), "grantFolderAccess:");
    m->addSeparator();
    auto* recents = menuTitled(L("Recent Locations"), m);
    fillOnOpening(recents, RecentsMenu::fill);
    m->addMenu(recents);
    m->addSeparator();
    item(m, L("Go to Folder…"), "goToFolder:", "⇧⌘G");
    return m;
}

QMenu* favoritesMenu() {
    auto* m = menuTitled(L("Favorites"));
    // Filled now and after every change, not only when opened: its items carry Ctrl+1…9 and
    // Ctrl+B, which must work before anyone opened the menu.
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
    item(m, L("Ask…"), "ask:", "⌘K");
    m->addSeparator();
    item(m, L("View File"), "viewFile:", "F3");
    item(m, L("Edit File"), "editFile:", "F4");
    item(m, L("Copy to Other Pane…"), "copyToOtherPane:", "F5");
    item(m, L("Move/Rename to Other Pane…"), "moveToOtherPane:", "F6");
    item(m, L("New Folder…"), "newFolder:", "F7");
    item(m, L("Move to Trash"), "moveToTrash:", "F8");
    m->addSeparator();
    item(m, L("Batch Rename…"), "batchRename:", "⌃⌘M");
    item(m, L("Calculate Folder Sizes"), "calculateFolderSizes:", "⌥⇧↩");
    item(m, L("Folder Breakdown in Other Pane"), "showFolderBreakdown:", "⌥⌘B");
    item(m, L("Sync Folders…"), "syncFolders:", "⌥⌘Y");
    auto* rename = menuTitled(L("Rename Presets"), m);
    fillOnOpening(rename, [](QMenu* menu) { PresetsMenu::fill(menu, true); });
    m->addMenu(rename);
    auto* sync = menuTitled(L("Sync Presets"), m);
    fillOnOpening(sync, [](QMenu* menu) { PresetsMenu::fill(menu, false); });
    m->addMenu(sync);
    item(m, L("Breakdown Follows Cursor"), "toggleBreakdownFollowsCursor:");
    m->addSeparator();
    item(m, L("Compress to ZIP in Other Pane…"), "compressItems:", "⇧F9");
    item(m, L("Extract ZIP to Other Pane"), "extractArchive:", "⌥F9");
    return m;
}

QMenu* windowMenu() {
    auto* m = menuTitled(L("Window"));
    item(m, L("Minimize"), "performMiniaturize:", "⌘M");
    m->addSeparator();
    item(m, L("Show Previous Tab"), "previousPaneTab:", "⌃⇧⇥");
    item(m, L("Show Next Tab"), "nextPaneTab:", "⌃⇥");
    m->addSeparator();
    item(m, L("Main Window"), "showMainWindow:", "⌘1");
    return m;
}

QMenu* helpMenu() {
    auto* m = menuTitled(L("Help"));
    item(m, L("Varomel Keyboard Shortcuts"), "showKeyboardShortcuts:", "⌘?");
    // F1 and F10 belong to the function key bar; the menu answers them too, so they work in
    // every window.
    m->actions().last()->setShortcuts({m->actions().last()->shortcut(), QKeySequence(Qt::Key_F1)});
    m->addSeparator();
    item(m, L("Report a Bug…"), "reportBug:");
    item(m, L("Request a Feature…"), "requestFeature:");
    m->addSeparator();
    item(m, L("Privacy Policy"), "showPrivacyPolicy:");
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
