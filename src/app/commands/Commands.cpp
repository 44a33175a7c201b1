#include "app/commands/Commands.h"

#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"

#include <algorithm>
#include <cstring>

namespace varomel::app::Commands {

namespace {

using O = CommandOwner;
using R = CommandRule;
using G = GuideSection;

// Where the Keyboard Shortcuts list shows the row's key, or with `functionKey` its function key.
GuideEntry listed(G section, int place, const char* action, bool functionKey = false) {
    return {section, place, action, functionKey};
}
// The row's key on the line of the key placed just before it.
GuideEntry joins(G section, int place) { return {section, place, nullptr, false}; }

// Titles are localisation keys, looked up by title(), barTitle() and barHelp(); the check of the
// string tables reads them from here too (tests/app/shell/ApplicationShellTest.cpp). The actions of
// the Keyboard Shortcuts list are keys as well, looked up by ShortcutGuide.
// The list's places go in tens within a section, so a line can come between two others; the keys
// that join a line take the places after its first.
const std::vector<Command>& table() {
    static const std::vector<Command> rows{
        // The application
        {orderFrontStandardAboutPanel, 0, "About %@", nullptr, nullptr, O::application, R::own},
        {showSettings, 0, "Settings…", "⌘,", nullptr, O::application, R::own,
         {listed(G::app, 10, "Settings")}},
        {terminate, 0, "Quit %@", "⌘Q", "F10", O::application, R::own,
         {listed(G::functionKeys, 120, "Quit", true), listed(G::app, 60, "Quit")}, "Quit", "Quit %@"},
        {performClose, 0, "Close Window", "⇧⌘W", nullptr, O::application, R::own,
         {listed(G::app, 50, "Close window")}},
        {performMiniaturize, 0, "Minimize", "⌘M", nullptr, O::application, R::own,
         {listed(G::app, 40, "Minimize")}},
        {toggleFullScreen, 0, "Enter Full Screen", "⌃⌘F", nullptr, O::application, R::own,
         {listed(G::searchAndView, 60, "Full screen")}},
        {showMainWindow, 0, "Main Window", "⌘1", nullptr, O::application, R::own,
         {listed(G::app, 30, "Main window")}},
        {showKeyboardShortcuts, 0, "Varomel Keyboard Shortcuts", "⌘?", "F1", O::application, R::own,
         {listed(G::functionKeys, 10, "Keyboard shortcuts (this page)", true), listed(G::app, 20, "Keyboard shortcuts")},
         "Help", "Keyboard shortcuts"},
        {reportBug, 0, "Report a Bug…", nullptr, nullptr, O::application, R::own},
        {requestFeature, 0, "Request a Feature…", nullptr, nullptr, O::application, R::own},
        {showPrivacyPolicy, 0, "Privacy Policy", nullptr, nullptr, O::application, R::own},
        // The focused list or text field, and the editor
        {cut, 0, "Cut", "⌘X", nullptr, O::focusWidget, R::own},
        {selectAll, 0, "Select All", "⌘A", nullptr, O::focusWidget, R::own,
         {listed(G::selection, 10, "Select all")}},
        {saveDocument, 0, "Save", "⌘S", nullptr, O::editor, R::own,
         {listed(G::viewerAndEditor, 10, "Save / save as")}},
        {saveDocumentAs, 0, "Save As…", "⇧⌘S", nullptr, O::editor, R::own,
         {joins(G::viewerAndEditor, 11)}},
        // The main window
        {openSelection, 0, "Open", "↩", nullptr, O::window, R::own,
         {listed(G::navigation, 10, "Open folder or file (default application)")}},
        {showPackageContents, 0, "Show Package Contents", "⌥⌘↓", nullptr, O::window, R::own,
         {listed(G::navigation, 70, "Show package contents")}},
        {closeTab, 0, "Close Tab", "⌘W", nullptr, O::window, R::always,
         {joins(G::panes, 41)}},
        {copy, 0, "Copy", "⌘C", nullptr, O::window, R::selection,
         {listed(G::files, 90, "Copy / paste files (when the list has focus)")}},
        {paste, 0, "Paste", "⌘V", nullptr, O::window, R::own,
         {joins(G::files, 91)}},
        {pasteByMoving, 0, "Move Item Here", "⌥⌘V", nullptr, O::window, R::own,
         {listed(G::files, 100, "Move the copied files here")}},
        {toggleSidebar, 0, "Show Sidebar", "⌃⌘S", nullptr, O::window, R::own,
         {listed(G::panes, 70, "Show / hide the sidebar")}},
        {sortByName, 0, "Name", "⌃⌘1", nullptr, O::window, R::own,
         {listed(G::searchAndView, 50, "Sort by name / size / date modified / kind")}},
        {sortBySize, 0, "Size", "⌃⌘2", nullptr, O::window, R::own,
         {joins(G::searchAndView, 51)}},
        {sortByDate, 0, "Date Modified", "⌃⌘3", nullptr, O::window, R::own,
         {joins(G::searchAndView, 52)}},
        {sortByKind, 0, "Kind", "⌃⌘4", nullptr, O::window, R::own,
         {joins(G::searchAndView, 53)}},
        {refresh, 0, "Refresh", "⌘R", nullptr, O::window, R::always,
         {listed(G::panes, 60, "Refresh")}},
        {goBack, 0, "Back", "⌘[", nullptr, O::window, R::own,
         {listed(G::navigation, 30, "Back / forward")}},
        {goForward, 0, "Forward", "⌘]", nullptr, O::window, R::own,
         {joins(G::navigation, 31)}},
        {goToParent, 0, "Enclosing Folder", "⌘↑", nullptr, O::window, R::own,
         {listed(G::navigation, 20, "Enclosing folder"), listed(G::breakdown, 30, "Enclosing folder")}},
        {switchPane, 0, "Switch to Other Pane", "⇥", nullptr, O::window, R::unlessEditing,
         {listed(G::panes, 10, "Switch the active pane")}},
        {copyToOtherPane, 0, "Copy to Other Pane…", nullptr, "F5", O::window, R::selection,
         {listed(G::functionKeys, 40, "Copy to the other pane", true)}, "Copy", "Copy the selection to the other pane"},
        {moveToOtherPane, 0, "Move/Rename to Other Pane…", nullptr, "F6", O::window, R::selection,
         {listed(G::functionKeys, 50, "Move or rename to the other pane", true)}, "Move",
         "Move or rename the selection to the other pane"},
        // Places, tabs and panes
        {newTab, 0, "New Tab", "⌘T", nullptr, O::window, R::always,
         {listed(G::panes, 40, "New tab / close tab")}},
        {swapPanes, 0, "Swap Panes", "⌘U", nullptr, O::window, R::always,
         {listed(G::panes, 20, "Swap panes")}},
        {sameFolderInOtherPane, 0, "Same Folder in Other Pane", "⌥⌘U", nullptr, O::window, R::always,
         {listed(G::panes, 30, "Same folder in the other pane")}},
        {focusSidebar, 0, "Sidebar", "⌥⌘S", nullptr, O::window, R::unlessEditing,
         {listed(G::panes, 80, "Move the keyboard to the sidebar (Return opens, Esc returns)")}},
        {goHome, 0, "Home", "⇧⌘H", nullptr, O::window, R::always,
         {listed(G::places, 10, "Home")}},
        {goDesktop, 0, "Desktop", "⇧⌘D", nullptr, O::window, R::always,
         {listed(G::places, 20, "Desktop")}},
        {goDocuments, 0, "Documents", "⇧⌘O", nullptr, O::window, R::always,
         {listed(G::places, 30, "Documents")}},
        {goDownloads, 0, "Downloads", "⌥⌘L", nullptr, O::window, R::always,
         {listed(G::places, 40, "Downloads")}},
        {goApplications, 0, "Applications", "⇧⌘A", nullptr, O::window, R::always,
         {listed(G::places, 50, "Applications")}},
        {grantFolderAccess, 0, "Grant Folder Access…", nullptr, nullptr, O::window, R::own},
        {goToFolder, 0, "Go to Folder…", "⇧⌘G", nullptr, O::window, R::always,
         {listed(G::navigation, 80, "Go to folder (absolute, ~ or relative path)")}},
        {openLocation, 0, nullptr, nullptr, nullptr, O::window, R::always},
        {focusFilter, 0, nullptr, nullptr, nullptr, O::window, R::always},
        {previousPaneTab, 0, "Show Previous Tab", "⌃⇧⇥", nullptr, O::window, R::own,
         {joins(G::panes, 51)}},
        {nextPaneTab, 0, "Show Next Tab", "⌃⇥", nullptr, O::window, R::own,
         {listed(G::panes, 50, "Next / previous tab")}},
        {runToolbarCustomizationPalette, 0, "Customize Toolbar…", nullptr, nullptr, O::window, R::unlessEditing},
        // Opening, viewing, the selection
        {openWithDefaultApp, 0, "Open With Default Application", "⌘O", nullptr, O::window, R::selection,
         {listed(G::files, 20, "Open with the default application")}},
        {openWithApplication, 0, nullptr, nullptr, nullptr, O::window, R::selection},
        {revealInPane, 0, "Reveal in Pane", "⌥⌘R", nullptr, O::window, R::selection,
         {listed(G::files, 30, "Reveal in a pane")}},
        {quickLook, 0, "Preview", "⌘Y", nullptr, O::window, R::own,
         {joins(G::files, 11)}},
        {viewFile, 0, "View File", nullptr, "F3", O::window, R::own,
         {listed(G::functionKeys, 20, "View file", true)}, "View||function key", "View the selected file"},
        {editFile, 0, "Edit File", nullptr, "F4", O::window, R::own,
         {listed(G::functionKeys, 30, "Edit file (text) or open it in its application", true)}, "Edit||function key",
         "Edit the selected file"},
        {deselectAll, 0, "Deselect All", "⌥⌘A", nullptr, O::window, R::unlessEditing,
         {listed(G::selection, 20, "Deselect all")}},
        {invertSelection, 0, "Invert Selection", "⌥⌘I", nullptr, O::window, R::unlessEditing,
         {listed(G::selection, 30, "Invert selection")}},
        {selectByPattern, 0, "Select by Pattern…", "⌘=", nullptr, O::window, R::unlessEditing,
         {listed(G::selection, 40, "Select by pattern")}},
        {deselectByPattern, 0, "Deselect by Pattern…", "⌘-", nullptr, O::window, R::unlessEditing,
         {listed(G::selection, 50, "Deselect by pattern")}},
        {copyItemNames, 0, "Copy Item Name", "⇧⌘C", nullptr, O::window, R::selection,
         {listed(G::files, 110, "Copy item names as text")}},
        {copyItemPaths, 0, "Copy Item Path", "⌥⌘C", nullptr, O::window, R::unlessEditing,
         {listed(G::files, 120, "Copy full paths as text")}},
        {performFindPanelAction, 1, "Find…", "⌘F", nullptr, O::window, R::own,
         {listed(G::searchAndView, 10, "Filter the active pane"), listed(G::viewerAndEditor, 20, "Find / find next")}},
        {performFindPanelAction, 2, "Find Next", "⌘G", nullptr, O::window, R::own,
         {joins(G::viewerAndEditor, 21)}},
        {findFiles, 0, "Find Files…", "⇧⌘F", nullptr, O::window, R::always,
         {listed(G::searchAndView, 30, "Find files in subfolders")}},
        // New items, rename, Trash, ZIP
        {newFolder, 0, "New Folder…", "⇧⌘N", "F7", O::window, R::unlessEditing,
         {listed(G::functionKeys, 70, "New folder", true), listed(G::files, 40, "New folder")}, "New Folder",
         "Create a folder in the active pane"},
        {newFolderWithSelection, 0, "New Folder with Selection…", "⌃⌘N", nullptr, O::window, R::selection,
         {listed(G::files, 50, "New folder with the selected items in it")}},
        {newTextFile, 0, "New Text File…", "⌥⌘N", nullptr, O::window, R::unlessEditing,
         {listed(G::files, 60, "New empty text file")}},
        {duplicateItems, 0, "Duplicate", "⌘D", nullptr, O::window, R::selection,
         {listed(G::files, 70, "Duplicate")}},
        {renameItem, 0, "Rename…", "⇧F6", nullptr, O::window, R::own,
         {listed(G::functionKeys, 60, "Rename in place")}},
        {moveToTrash, 0, "Move to Trash", "⌘⌫", "F8", O::window, R::selection,
         {listed(G::functionKeys, 80, "Move to Trash (with confirmation)", true),
          listed(G::files, 80, "Move to Trash (with confirmation)")},
         "Trash", "Move the selection to the Trash"},
        {compressItems, 0, "Compress to ZIP in Other Pane…", "⇧F9", nullptr, O::window, R::selection,
         {listed(G::functionKeys, 90, "Compress the selection to a ZIP in the other pane")}},
        {extractArchive, 0, "Extract ZIP to Other Pane", "⌥F9", nullptr, O::window, R::own,
         {listed(G::functionKeys, 100, "Extract a ZIP into the other pane")}},
        // View settings, folder sizes, favourites
        {toggleHiddenFiles, 0, "Show Hidden Files", "⇧⌘.", nullptr, O::window, R::checkmark,
         {listed(G::searchAndView, 40, "Show / hide hidden files")}},
        {toggleKindColumn, 0, "Show Kind Column", nullptr, nullptr, O::window, R::checkmark},
        {toggleDirectoriesFirst, 0, "Folders First", nullptr, nullptr, O::window, R::checkmark},
        {toggleComfortableRows, 0, "Taller Rows", nullptr, nullptr, O::window, R::checkmark},
        {toggleFunctionKeyBar, 0, "Hide Function Key Bar", nullptr, nullptr, O::window, R::own},
        {calculateFolderSizes, 0, "Calculate Folder Sizes", "⌥⇧↩", nullptr, O::window, R::own,
         {listed(G::files, 130, "Calculate folder sizes")}},
        {addToFavorites, 0, "Add Current Folder to Favorites", "⌘B", nullptr, O::window, R::always,
         {listed(G::places, 60, "Add the current folder to Favorites")}},
        {removeFavorite, 0, nullptr, nullptr, nullptr, O::window, R::always},
        {addSelectionToFavorites, 0, nullptr, nullptr, nullptr, O::window, R::own},
        {removeSelectionFromFavorites, 0, "Remove from Favorites", nullptr, nullptr, O::window, R::own},
        // Tool windows
        {batchRename, 0, "Batch Rename…", "⌃⌘M", nullptr, O::window, R::selection,
         {listed(G::files, 140, "Batch rename")}},
        {syncFolders, 0, "Sync Folders…", "⌥⌘Y", nullptr, O::window, R::own,
         {listed(G::files, 150, "Sync the two panes’ folders (compare, review, then sync)")}},
        {applyRenamePreset, 0, nullptr, nullptr, nullptr, O::window, R::selection},
        {runSyncPreset, 0, nullptr, nullptr, nullptr, O::window, R::unlessEditing},
        // The folder breakdown
        {showFolderBreakdown, 0, "Folder Breakdown in Other Pane", "⌥⌘B", nullptr, O::window, R::own,
         {listed(G::breakdown, 10,
                 "Show in the other pane what the folder under the cursor is made of (again to close); it follows the "
                 "cursor unless Commands › Breakdown Follows Cursor is off")}},
        {toggleBreakdownFollowsCursor, 0, "Breakdown Follows Cursor", nullptr, nullptr, O::window, R::checkmark},
        // Ask
        {ask, 0, "Ask…", "⌘K", nullptr, O::window, R::always,
         {listed(G::ask, 10,
                 "Ask: type what to do in plain language, check the plan, then Run (copy, move, select, new folder)")}},
        {toggleAskPanel, 0, "Show Ask", nullptr, nullptr, O::window, R::own},
        // The file history
        {undo, 0, "Undo", "⌘Z", nullptr, O::window, R::own,
         {listed(G::functionKeys, 110, "Undo / redo the last file operation"),
          listed(G::viewerAndEditor, 30, "Undo / redo")}},
        {redo, 0, "Redo", "⇧⌘Z", nullptr, O::window, R::own,
         {joins(G::functionKeys, 111), joins(G::viewerAndEditor, 31)}},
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
