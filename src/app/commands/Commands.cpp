#include "app/commands/Commands.h"

#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"

#include <algorithm>
#include <cstring>

namespace varomel::app::Commands {

namespace {

using O = CommandOwner;
using R = CommandRule;

// Titles are localisation keys, looked up by title(), barTitle() and barHelp(); the check of the
// string tables reads them from here too (tests/app/shell/ApplicationShellTest.cpp).
const std::vector<Command>& table() {
    static const std::vector<Command> rows{
        // The application
        {orderFrontStandardAboutPanel, 0, "About %@", nullptr, nullptr, O::application, R::own},
        {showSettings, 0, "Settings…", "⌘,", nullptr, O::application, R::own},
        {terminate, 0, "Quit %@", "⌘Q", "F10", O::application, R::own, "Quit", "Quit %@"},
        {performClose, 0, "Close Window", "⇧⌘W", nullptr, O::application, R::own},
        {performMiniaturize, 0, "Minimize", "⌘M", nullptr, O::application, R::own},
        {toggleFullScreen, 0, "Enter Full Screen", "⌃⌘F", nullptr, O::application, R::own},
        {showMainWindow, 0, "Main Window", "⌘1", nullptr, O::application, R::own},
        {showKeyboardShortcuts, 0, "Varomel Keyboard Shortcuts", "⌘?", "F1", O::application, R::own, "Help", "Keyboard shortcuts"},
        {reportBug, 0, "Report a Bug…", nullptr, nullptr, O::application, R::own},
        {requestFeature, 0, "Request a Feature…", nullptr, nullptr, O::application, R::own},
        {showPrivacyPolicy, 0, "Privacy Policy", nullptr, nullptr, O::application, R::own},
        // The focused list or text field, and the editor
        {cut, 0, "Cut", "⌘X", nullptr, O::focusWidget, R::own},
        {selectAll, 0, "Select All", "⌘A", nullptr, O::focusWidget, R::own},
        {saveDocument, 0, "Save", "⌘S", nullptr, O::editor, R::own},
        {saveDocumentAs, 0, "Save As…", "⇧⌘S", nullptr, O::editor, R::own},
        // The main window
        {openSelection, 0, "Open", "↩", nullptr, O::window, R::own},
        {showPackageContents, 0, "Show Package Contents", "⌥⌘↓", nullptr, O::window, R::own},
        {closeTab, 0, "Close Tab", "⌘W", nullptr, O::window, R::always},
        {copy, 0, "Copy", "⌘C", nullptr, O::window, R::selection},
        {paste, 0, "Paste", "⌘V", nullptr, O::window, R::own},
        {pasteByMoving, 0, "Move Item Here", "⌥⌘V", nullptr, O::window, R::own},
        {toggleSidebar, 0, "Show Sidebar", "⌃⌘S", nullptr, O::window, R::own},
        {sortByName, 0, "Name", "⌃⌘1", nullptr, O::window, R::own},
        {sortBySize, 0, "Size", "⌃⌘2", nullptr, O::window, R::own},
        {sortByDate, 0, "Date Modified", "⌃⌘3", nullptr, O::window, R::own},
        {sortByKind, 0, "Kind", "⌃⌘4", nullptr, O::window, R::own},
        {refresh, 0, "Refresh", "⌘R", nullptr, O::window, R::always},
        {goBack, 0, "Back", "⌘[", nullptr, O::window, R::own},
        {goForward, 0, "Forward", "⌘]", nullptr, O::window, R::own},
        {goToParent, 0, "Enclosing Folder", "⌘↑", nullptr, O::window, R::own},
        {switchPane, 0, "Switch to Other Pane", "⇥", nullptr, O::window, R::unlessEditing},
        {copyToOtherPane, 0, "Copy to Other Pane…", nullptr, "F5", O::window, R::selection, "Copy", "Copy the selection to the other pane"},
        {moveToOtherPane, 0, "Move/Rename to Other Pane…", nullptr, "F6", O::window, R::selection, "Move",
         "Move or rename the selection to the other pane"},
        // Places, tabs and panes
        {newTab, 0, "New Tab", "⌘T", nullptr, O::window, R::always},
        {swapPanes, 0, "Swap Panes", "⌘U", nullptr, O::window, R::always},
        {sameFolderInOtherPane, 0, "Same Folder in Other Pane", "⌥⌘U", nullptr, O::window, R::always},
        {focusSidebar, 0, "Sidebar", "⌥⌘S", nullptr, O::window, R::unlessEditing},
        {goHome, 0, "Home", "⇧⌘H", nullptr, O::window, R::always},
        {goDesktop, 0, "Desktop", "⇧⌘D", nullptr, O::window, R::always},
        {goDocuments, 0, "Documents", "⇧⌘O", nullptr, O::window, R::always},
        {goDownloads, 0, "Downloads", "⌥⌘L", nullptr, O::window, R::always},
        {goApplications, 0, "Applications", "⇧⌘A", nullptr, O::window, R::always},
        {grantFolderAccess, 0, "Grant Folder Access…", nullptr, nullptr, O::window, R::own},
        {goToFolder, 0, "Go to Folder…", "⇧⌘G", nullptr, O::window, R::always},
        {openLocation, 0, nullptr, nullptr, nullptr, O::window, R::always},
        {focusFilter, 0, nullptr, nullptr, nullptr, O::window, R::always},
        {previousPaneTab, 0, "Show Previous Tab", "⌃⇧⇥", nullptr, O::window, R::own},
        {nextPaneTab, 0, "Show Next Tab", "⌃⇥", nullptr, O::window, R::own},
        {runToolbarCustomizationPalette, 0, "Customize Toolbar…", nullptr, nullptr, O::window, R::unlessEditing},
        // Opening, viewing, the selection
        {openWithDefaultApp, 0, "Open With Default Application", "⌘O", nullptr, O::window, R::selection},
        {openWithApplication, 0, nullptr, nullptr, nullptr, O::window, R::selection},
        {revealInPane, 0, "Reveal in Pane", "⌥⌘R", nullptr, O::window, R::selection},
        {quickLook, 0, "Preview", "⌘Y", nullptr, O::window, R::own},
        {viewFile, 0, "View File", nullptr, "F3", O::window, R::own, "View||function key", "View the selected file"},
        {editFile, 0, "Edit File", nullptr, "F4", O::window, R::own, "Edit||function key", "Edit the selected file"},
        {deselectAll, 0, "Deselect All", "⌥⌘A", nullptr, O::window, R::unlessEditing},
        {invertSelection, 0, "Invert Selection", "⌥⌘I", nullptr, O::window, R::unlessEditing},
        {selectByPattern, 0, "Select by Pattern…", "⌘=", nullptr, O::window, R::unlessEditing},
        {deselectByPattern, 0, "Deselect by Pattern…", "⌘-", nullptr, O::window, R::unlessEditing},
        {copyItemNames, 0, "Copy Item Name", "⇧⌘C", nullptr, O::window, R::selection},
        {copyItemPaths, 0, "Copy Item Path", "⌥⌘C", nullptr, O::window, R::unlessEditing},
        {performFindPanelAction, 1, "Find…", "⌘F", nullptr, O::window, R::own},
        {performFindPanelAction, 2, "Find Next", "⌘G", nullptr, O::window, R::own},
        {findFiles, 0, "Find Files…", "⇧⌘F", nullptr, O::window, R::always},
        // New items, rename, Trash, ZIP
        {newFolder, 0, "New Folder…", "⇧⌘N", "F7", O::window, R::unlessEditing, "New Folder", "Create a folder in the active pane"},
        {newFolderWithSelection, 0, "New Folder with Selection…", "⌃⌘N", nullptr, O::window, R::selection},
        {newTextFile, 0, "New Text File…", "⌥⌘N", nullptr, O::window, R::unlessEditing},
        {duplicateItems, 0, "Duplicate", "⌘D", nullptr, O::window, R::selection},
        {renameItem, 0, "Rename…", "⇧F6", nullptr, O::window, R::own},
        {moveToTrash, 0, "Move to Trash", "⌘⌫", "F8", O::window, R::selection, "Trash", "Move the selection to the Trash"},
        {compressItems, 0, "Compress to ZIP in Other Pane…", "⇧F9", nullptr, O::window, R::selection},
        {extractArchive, 0, "Extract ZIP to Other Pane", "⌥F9", nullptr, O::window, R::own},
        // View settings, folder sizes, favourites
        {toggleHiddenFiles, 0, "Show Hidden Files", "⇧⌘.", nullptr, O::window, R::checkmark},
        {toggleKindColumn, 0, "Show Kind Column", nullptr, nullptr, O::window, R::checkmark},
        {toggleDirectoriesFirst, 0, "Folders First", nullptr, nullptr, O::window, R::checkmark},
        {toggleComfortableRows, 0, "Taller Rows", nullptr, nullptr, O::window, R::checkmark},
        {toggleFunctionKeyBar, 0, "Hide Function Key Bar", nullptr, nullptr, O::window, R::own},
        {calculateFolderSizes, 0, "Calculate Folder Sizes", "⌥⇧↩", nullptr, O::window, R::own},
        {addToFavorites, 0, "Add Current Folder to Favorites", "⌘B", nullptr, O::window, R::always},
        {removeFavorite, 0, nullptr, nullptr, nullptr, O::window, R::always},
        {addSelectionToFavorites, 0, nullptr, nullptr, nullptr, O::window, R::own},
        {removeSelectionFromFavorites, 0, "Remove from Favorites", nullptr, nullptr, O::window, R::own},
        // Tool windows
        {batchRename, 0, "Batch Rename…", "⌃⌘M", nullptr, O::window, R::selection},
        {syncFolders, 0, "Sync Folders…", "⌥⌘Y", nullptr, O::window, R::own},
        {applyRenamePreset, 0, nullptr, nullptr, nullptr, O::window, R::selection},
        {runSyncPreset, 0, nullptr, nullptr, nullptr, O::window, R::unlessEditing},
        // The folder breakdown
        {showFolderBreakdown, 0, "Folder Breakdown in Other Pane", "⌥⌘B", nullptr, O::window, R::own},
        {toggleBreakdownFollowsCursor, 0, "Breakdown Follows Cursor", nullptr, nullptr, O::window, R::checkmark},
        // Ask
        {ask, 0, "Ask…", "⌘K", nullptr, O::window, R::always},
        {toggleAskPanel, 0, "Show Ask", nullptr, nullptr, O::window, R::own},
        // The file history
        {undo, 0, "Undo", "⌘Z", nullptr, O::window, R::own},
        {redo, 0, "Redo", "⇧⌘Z", nullptr, O::window, R::own},
    };
    return rows;
}

}  // namespace

const std::vector<Command>& all() { return table(); }

const Command* find(const QString& id, int tag) {
    const Command* first = nullptr;
    for (const auto& row : table()) {
        if (row.id != id) continue;
        if (row.tag == tag) return &row;
        if (!first) first = &row;
    }
    return first;
}

bool isOwnedBy(const QString& id, CommandOwner owner) {
    const Command* row = find(id);
    return row && row->owner == owner;
}

CommandRule ruleOf(const QString& id) {
    const Command* row = find(id);
    return row ? row->rule : CommandRule::own;
}

namespace {
std::string text(const char* key) {
    if (!key) return {};
    if (std::strstr(key, "%@")) return L(key, "Varomel");
    return L(key);
}

bool isBare(const QKeySequence& key) { return key.count() == 1 && key[0].keyboardModifiers() == Qt::NoModifier; }

bool isFunctionKey(const QKeySequence& key) { return key.count() == 1 && key[0].key() >= Qt::Key_F1 && key[0].key() <= Qt::Key_F35; }

// Each row's keys as Linux knows them, worked out once: a key press looks them up.
struct LinuxKeys {
    QKeySequence key;
    QKeySequence functionKey;
};
const std::vector<LinuxKeys>& linuxKeys() {
    static const std::vector<LinuxKeys> keys = [] {
        std::vector<LinuxKeys> out;
        for (const auto& row : table()) out.push_back({linuxKey(row.key), linuxKey(row.functionKey)});
        return out;
    }();
    return keys;
}

// The first row whose key of that kind is `key`.
const Command* rowWith(QKeySequence LinuxKeys::*kind, const QKeySequence& key) {
    if (key.isEmpty()) return nullptr;
    for (size_t i = 0; i < table().size(); ++i)
        if (linuxKeys()[i].*kind == key) return &table()[i];
    return nullptr;
}
}  // namespace

std::string title(const Command& command) { return text(command.title); }
std::string barTitle(const Command& command) { return text(command.barTitle); }
std::string barHelp(const Command& command) { return text(command.barHelp); }

QKeySequence linuxKey(const char* designKey) {
    if (!designKey) return {};
    return QKeySequence(QString::fromStdString(KeyTable::linuxKey(designKey)), QKeySequence::PortableText);
}

const char* shownKey(const QString& id) {
    const Command* row = find(id);
    if (!row) return nullptr;
    return row->functionKey ? row->functionKey : row->key;
}

const Command* withKey(const QKeySequence& key) { return rowWith(&LinuxKeys::key, key); }

const Command* withFunctionKey(const QKeySequence& key) { return rowWith(&LinuxKeys::functionKey, key); }

std::vector<const Command*> withFunctionKeys() {
    std::vector<std::pair<int, const Command*>> keyed;
    for (size_t i = 0; i < table().size(); ++i)
        if (const QKeySequence& key = linuxKeys()[i].functionKey; !key.isEmpty()) keyed.emplace_back(key[0].key(), &table()[i]);
    std::sort(keyed.begin(), keyed.end());
    std::vector<const Command*> rows;
    for (const auto& [key, row] : keyed) rows.push_back(row);
    return rows;
}

bool isPaneKey(const Command& row, const QKeySequence& key) {
    if (row.owner == CommandOwner::application || !isBare(key)) return false;
    return !isFunctionKey(key) || key == linuxKey(row.functionKey);
}

std::vector<std::string> keyClashes(const std::vector<Command>& rows) {
    std::vector<std::string> clashes;
    std::vector<std::pair<QKeySequence, const Command*>> seen;
    for (const auto& row : rows) {
        for (const char* designKey : {row.key, row.functionKey}) {
            const QKeySequence key = linuxKey(designKey);
            if (key.isEmpty()) continue;
            for (const auto& [other, owner] : seen)
                if (other == key)
                    clashes.push_back(key.toString(QKeySequence::PortableText).toStdString() + ": " +
                                      QString(owner->id).toStdString() + " and " + QString(row.id).toStdString());
            seen.emplace_back(key, &row);
        }
    }
    return clashes;
}

}  // namespace varomel::app::Commands
