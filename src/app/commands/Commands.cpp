/*
 * Holds the program's commands as one fixed table and answers questions about it: which row has an
 * id, who owns it, which rule applies, which row a key belongs to. Every lookup starts from
 * table(), which is built on first use and never changed after, so pointers to its rows stay valid
 * while the program runs. The rows write keys in a design spelling such as "⇧⌘N"; linuxKey() turns
 * that into a QKeySequence, and linuxKeys() keeps the results in a second list matched to the
 * table by index. Titles stay localisation keys until title(), barTitle() or barHelp() looks them
 * up.
 */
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
    // The flag picks which of the row's two keys the line shows, whatever the section. newFolder
    // is listed twice: with the flag among the function keys, for F7, and without it among the
    // files, for ⇧⌘N. renameItem also stands among the function keys but goes without the flag,
    // because its ⇧F6 is in .key.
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
    // Row order counts: find() falls back to the first row with an id, the key lookups return the
    // first match, and linuxKeys() relies on the same indexes. Rows may share an id if their tags
    // differ, as the two performFindPanelAction rows do with 1 and 2. The designated initialisers
    // follow the order the fields are declared in, so a new row has to keep to id, tag, title,
    // key, functionKey, owner, rule, guide, barTitle, barHelp, leaving out what it doesn't need.
    static const std::vector<Command> rows{
        // The application
        {.id = orderFrontStandardAboutPanel, .title = "About %@", .owner = O::application, .rule = R::own},
        {.id = showSettings, .title = "Settings…", .key = "⌘,", .owner = O::application, .rule = R::own,
         .guide = {listed(G::app, 10, "Settings")}},
        {.id = terminate, .title = "Quit %@", .key = "⌘Q", .functionKey = "F10", .owner = O::application,
         .rule = R::own, .guide = {listed(G::functionKeys, 120, "Quit", true), listed(G::app, 60, "Quit")},
         .barTitle = "Quit", .barHelp = "Quit %@"},
        {.id = performClose, .title = "Close Window", .key = "⇧⌘W", .owner = O::application, .rule = R::own,
         .guide = {listed(G::app, 50, "Close window")}},
        {.id = performMiniaturize, .title = "Minimize", .key = "⌘M", .owner = O::application, .rule = R::own,
         .guide = {listed(G::app, 40, "Minimize")}},
        {.id = toggleFullScreen, .title = "Enter Full Screen", .key = "⌃⌘F", .owner = O::application, .rule = R::own,
         .guide = {listed(G::searchAndView, 60, "Full screen")}},
        {.id = showMainWindow, .title = "Main Window", .key = "⌘1", .owner = O::application, .rule = R::own,
         .guide = {listed(G::app, 30, "Main window")}},
        {.id = showKeyboardShortcuts, .title = "Varomel Keyboard Shortcuts", .key = "⌘?", .functionKey = "F1",
         .owner = O::application, .rule = R::own,
         .guide = {listed(G::functionKeys, 10, "Keyboard shortcuts (this page)", true),
                   listed(G::app, 20, "Keyboard shortcuts")},
         .barTitle = "Help", .barHelp = "Keyboard shortcuts"},
        {.id = reportBug, .title = "Report a Bug…", .owner = O::application, .rule = R::own},
        {.id = requestFeature, .title = "Request a Feature…", .owner = O::application, .rule = R::own},
        {.id = showPrivacyPolicy, .title = "Privacy Policy", .owner = O::application, .rule = R::own},
        // The focused list or text field, and the editor
        {.id = cut, .title = "Cut", .key = "⌘X", .owner = O::focusWidget, .rule = R::own},
        {.id = selectAll, .title = "Select All", .key = "⌘A", .owner = O::focusWidget, .rule = R::own,
         .guide = {listed(G::selection, 10, "Select all")}},
        {.id = saveDocument, .title = "Save", .key = "⌘S", .owner = O::editor, .rule = R::own,
         .guide = {listed(G::viewerAndEditor, 10, "Save / save as")}},
        {.id = saveDocumentAs, .title = "Save As…", .key = "⇧⌘S", .owner = O::editor, .rule = R::own,
         .guide = {joins(G::viewerAndEditor, 11)}},
        // The main window
        {.id = openSelection, .title = "Open", .key = "↩", .owner = O::window, .rule = R::own,
         .guide = {listed(G::navigation, 10, "Open folder or file (default application)")}},
        {.id = showPackageContents, .title = "Show Package Contents", .key = "⌥⌘↓", .owner = O::window,
         .rule = R::own, .guide = {listed(G::navigation, 70, "Show package contents")}},
        {.id = closeTab, .title = "Close Tab", .key = "⌘W", .owner = O::window, .rule = R::always,
         .guide = {joins(G::panes, 41)}},
        {.id = copy, .title = "Copy", .key = "⌘C", .owner = O::window, .rule = R::selection,
         .guide = {listed(G::files, 90, "Copy / paste files (when the list has focus)")}},
        {.id = paste, .title = "Paste", .key = "⌘V", .owner = O::window, .rule = R::own,
         .guide = {joins(G::files, 91)}},
        {.id = pasteByMoving, .title = "Move Item Here", .key = "⌥⌘V", .owner = O::window, .rule = R::own,
         .guide = {listed(G::files, 100, "Move the copied files here")}},
        {.id = toggleSidebar, .title = "Show Sidebar", .key = "⌃⌘S", .owner = O::window, .rule = R::own,
         .guide = {listed(G::panes, 70, "Show / hide the sidebar")}},
        {.id = sortByName, .title = "Name", .key = "⌃⌘1", .owner = O::window, .rule = R::own,
         .guide = {listed(G::searchAndView, 50, "Sort by name / size / date modified / kind")}},
        {.id = sortBySize, .title = "Size", .key = "⌃⌘2", .owner = O::window, .rule = R::own,
         .guide = {joins(G::searchAndView, 51)}},
        {.id = sortByDate, .title = "Date Modified", .key = "⌃⌘3", .owner = O::window, .rule = R::own,
         .guide = {joins(G::searchAndView, 52)}},
        {.id = sortByKind, .title = "Kind", .key = "⌃⌘4", .owner = O::window, .rule = R::own,
         .guide = {joins(G::searchAndView, 53)}},
        {.id = refresh, .title = "Refresh", .key = "⌘R", .owner = O::window, .rule = R::always,
         .guide = {listed(G::panes, 60, "Refresh")}},
        {.id = goBack, .title = "Back", .key = "⌘[", .owner = O::window, .rule = R::own,
         .guide = {listed(G::navigation, 30, "Back / forward")}},
        {.id = goForward, .title = "Forward", .key = "⌘]", .owner = O::window, .rule = R::own,
         .guide = {joins(G::navigation, 31)}},
        {.id = goToParent, .title = "Enclosing Folder", .key = "⌘↑", .owner = O::window, .rule = R::own,
         .guide = {listed(G::navigation, 20, "Enclosing folder"), listed(G::breakdown, 30, "Enclosing folder")}},
        {.id = switchPane, .title = "Switch to Other Pane", .key = "⇥", .owner = O::window, .rule = R::unlessEditing,
         .guide = {listed(G::panes, 10, "Switch the active pane")}},
        {.id = copyToOtherPane, .title = "Copy to Other Pane…", .functionKey = "F5", .owner = O::window,
         .rule = R::selection, .guide = {listed(G::functionKeys, 40, "Copy to the other pane", true)},
         .barTitle = "Copy", .barHelp = "Copy the selection to the other pane"},
        {.id = moveToOtherPane, .title = "Move/Rename to Other Pane…", .functionKey = "F6", .owner = O::window,
         .rule = R::selection, .guide = {listed(G::functionKeys, 50, "Move or rename to the other pane", true)},
         .barTitle = "Move", .barHelp = "Move or rename the selection to the other pane"},
        // Places, tabs and panes
        {.id = newTab, .title = "New Tab", .key = "⌘T", .owner = O::window, .rule = R::always,
         .guide = {listed(G::panes, 40, "New tab / close tab")}},
        {.id = swapPanes, .title = "Swap Panes", .key = "⌘U", .owner = O::window, .rule = R::always,
         .guide = {listed(G::panes, 20, "Swap panes")}},
        {.id = sameFolderInOtherPane, .title = "Same Folder in Other Pane", .key = "⌥⌘U", .owner = O::window,
         .rule = R::always, .guide = {listed(G::panes, 30, "Same folder in the other pane")}},
        {.id = focusSidebar, .title = "Sidebar", .key = "⌥⌘S", .owner = O::window, .rule = R::unlessEditing,
         .guide = {listed(G::panes, 80, "Move the keyboard to the sidebar (Return opens, Esc returns)")}},
        {.id = goHome, .title = "Home", .key = "⇧⌘H", .owner = O::window, .rule = R::always,
         .guide = {listed(G::places, 10, "Home")}},
        {.id = goDesktop, .title = "Desktop", .key = "⇧⌘D", .owner = O::window, .rule = R::always,
         .guide = {listed(G::places, 20, "Desktop")}},
        {.id = goDocuments, .title = "Documents", .key = "⇧⌘O", .owner = O::window, .rule = R::always,
         .guide = {listed(G::places, 30, "Documents")}},
        {.id = goDownloads, .title = "Downloads", .key = "⌥⌘L", .owner = O::window, .rule = R::always,
         .guide = {listed(G::places, 40, "Downloads")}},
        {.id = goApplications, .title = "Applications", .key = "⇧⌘A", .owner = O::window, .rule = R::always,
         .guide = {listed(G::places, 50, "Applications")}},
        {.id = grantFolderAccess, .title = "Grant Folder Access…", .owner = O::window, .rule = R::own},
        {.id = goToFolder, .title = "Go to Folder…", .key = "⇧⌘G", .owner = O::window, .rule = R::always,
         .guide = {listed(G::navigation, 80, "Go to folder (absolute, ~ or relative path)")}},
        {.id = openLocation, .owner = O::window, .rule = R::always},
        {.id = focusFilter, .owner = O::window, .rule = R::always},
        {.id = previousPaneTab, .title = "Show Previous Tab", .key = "⌃⇧⇥", .owner = O::window, .rule = R::own,
         .guide = {joins(G::panes, 51)}},
        {.id = nextPaneTab, .title = "Show Next Tab", .key = "⌃⇥", .owner = O::window, .rule = R::own,
         .guide = {listed(G::panes, 50, "Next / previous tab")}},
        {.id = runToolbarCustomizationPalette, .title = "Customize Toolbar…", .owner = O::window,
         .rule = R::unlessEditing},
        // Opening, viewing, the selection
        {.id = openWithDefaultApp, .title = "Open With Default Application", .key = "⌘O", .owner = O::window,
         .rule = R::selection, .guide = {listed(G::files, 20, "Open with the default application")}},
        {.id = openWithApplication, .owner = O::window, .rule = R::selection},
        {.id = revealInPane, .title = "Reveal in Pane", .key = "⌥⌘R", .owner = O::window, .rule = R::selection,
         .guide = {listed(G::files, 30, "Reveal in a pane")}},
        {.id = quickLook, .title = "Preview", .key = "⌘Y", .owner = O::window, .rule = R::own,
         .guide = {joins(G::files, 11)}},
        {.id = viewFile, .title = "View File", .functionKey = "F3", .owner = O::window, .rule = R::own,
         .guide = {listed(G::functionKeys, 20, "View file", true)}, .barTitle = "View||function key",
         .barHelp = "View the selected file"},
        {.id = editFile, .title = "Edit File", .functionKey = "F4", .owner = O::window, .rule = R::own,
         .guide = {listed(G::functionKeys, 30, "Edit file (text) or open it in its application", true)},
         .barTitle = "Edit||function key", .barHelp = "Edit the selected file"},
        {.id = deselectAll, .title = "Deselect All", .key = "⌥⌘A", .owner = O::window, .rule = R::unlessEditing,
         .guide = {listed(G::selection, 20, "Deselect all")}},
        {.id = invertSelection, .title = "Invert Selection", .key = "⌥⌘I", .owner = O::window,
         .rule = R::unlessEditing, .guide = {listed(G::selection, 30, "Invert selection")}},
        {.id = selectByPattern, .title = "Select by Pattern…", .key = "⌘=", .owner = O::window,
         .rule = R::unlessEditing, .guide = {listed(G::selection, 40, "Select by pattern")}},
        {.id = deselectByPattern, .title = "Deselect by Pattern…", .key = "⌘-", .owner = O::window,
         .rule = R::unlessEditing, .guide = {listed(G::selection, 50, "Deselect by pattern")}},
        {.id = copyItemNames, .title = "Copy Item Name", .key = "⇧⌘C", .owner = O::window, .rule = R::selection,
         .guide = {listed(G::files, 110, "Copy item names as text")}},
        {.id = copyItemPaths, .title = "Copy Item Path", .key = "⌥⌘C", .owner = O::window, .rule = R::unlessEditing,
         .guide = {listed(G::files, 120, "Copy full paths as text")}},
        {.id = performFindPanelAction, .tag = 1, .title = "Find…", .key = "⌘F", .owner = O::window, .rule = R::own,
         .guide = {listed(G::searchAndView, 10, "Filter the active pane"),
                   listed(G::viewerAndEditor, 20, "Find / find next")}},
        {.id = performFindPanelAction, .tag = 2, .title = "Find Next", .key = "⌘G", .owner = O::window,
         .rule = R::own, .guide = {joins(G::viewerAndEditor, 21)}},
        {.id = findFiles, .title = "Find Files…", .key = "⇧⌘F", .owner = O::window, .rule = R::always,
         .guide = {listed(G::searchAndView, 30, "Find files in subfolders")}},
        // New items, rename, Trash, ZIP
        {.id = newFolder, .title = "New Folder…", .key = "⇧⌘N", .functionKey = "F7", .owner = O::window,
         .rule = R::unlessEditing,
         .guide = {listed(G::functionKeys, 70, "New folder", true), listed(G::files, 40, "New folder")},
         .barTitle = "New Folder", .barHelp = "Create a folder in the active pane"},
        {.id = newFolderWithSelection, .title = "New Folder with Selection…", .key = "⌃⌘N", .owner = O::window,
         .rule = R::selection, .guide = {listed(G::files, 50, "New folder with the selected items in it")}},
        {.id = newTextFile, .title = "New Text File…", .key = "⌥⌘N", .owner = O::window, .rule = R::unlessEditing,
         .guide = {listed(G::files, 60, "New empty text file")}},
        {.id = duplicateItems, .title = "Duplicate", .key = "⌘D", .owner = O::window, .rule = R::selection,
         .guide = {listed(G::files, 70, "Duplicate")}},
        {.id = renameItem, .title = "Rename…", .key = "⇧F6", .owner = O::window, .rule = R::own,
         .guide = {listed(G::functionKeys, 60, "Rename in place")}},
        {.id = moveToTrash, .title = "Move to Trash", .key = "⌘⌫", .functionKey = "F8", .owner = O::window,
         .rule = R::selection,
         .guide = {listed(G::functionKeys, 80, "Move to Trash (with confirmation)", true),
                   listed(G::files, 80, "Move to Trash (with confirmation)")},
         .barTitle = "Trash", .barHelp = "Move the selection to the Trash"},
        {.id = compressItems, .title = "Compress to ZIP in Other Pane…", .key = "⇧F9", .owner = O::window,
         .rule = R::selection,
         .guide = {listed(G::functionKeys, 90, "Compress the selection to a ZIP in the other pane")}},
        {.id = extractArchive, .title = "Extract ZIP to Other Pane", .key = "⌥F9", .owner = O::window, .rule = R::own,
         .guide = {listed(G::functionKeys, 100, "Extract a ZIP into the other pane")}},
        // View settings, folder sizes, favourites
        {.id = toggleHiddenFiles, .title = "Show Hidden Files", .key = "⇧⌘.", .owner = O::window,
         .rule = R::checkmark, .guide = {listed(G::searchAndView, 40, "Show / hide hidden files")}},
        {.id = toggleKindColumn, .title = "Show Kind Column", .owner = O::window, .rule = R::checkmark},
        {.id = toggleDirectoriesFirst, .title = "Folders First", .owner = O::window, .rule = R::checkmark},
        {.id = toggleComfortableRows, .title = "Taller Rows", .owner = O::window, .rule = R::checkmark},
        {.id = toggleFunctionKeyBar, .title = "Hide Function Key Bar", .owner = O::window, .rule = R::own},
        {.id = calculateFolderSizes, .title = "Calculate Folder Sizes", .key = "⌥⇧↩", .owner = O::window,
         .rule = R::own, .guide = {listed(G::files, 130, "Calculate folder sizes")}},
        {.id = addToFavorites, .title = "Add Current Folder to Favorites", .key = "⌘B", .owner = O::window,
         .rule = R::always, .guide = {listed(G::places, 60, "Add the current folder to Favorites")}},
        {.id = removeFavorite, .title = "Remove from Favorites", .owner = O::window, .rule = R::always},
        {.id = addSelectionToFavorites, .owner = O::window, .rule = R::own},
        {.id = removeSelectionFromFavorites, .title = "Remove from Favorites", .owner = O::window, .rule = R::own},
        // The sidebar's rows, each sent with the row's folder (a preset row: the preset's id)
        {.id = openPlace, .title = "Open", .owner = O::window, .rule = R::own},
        {.id = openPlaceInOtherPane, .title = "Open in Other Pane", .owner = O::window, .rule = R::own},
        {.id = openPlaceInNewTab, .title = "Open in New Tab", .owner = O::window, .rule = R::own},
        {.id = revealPlace, .title = "Reveal in Pane", .owner = O::window, .rule = R::own},
        {.id = addPlaceToFavorites, .title = "Add to Favorites", .owner = O::window, .rule = R::own},
        {.id = ejectVolume, .title = "Eject", .owner = O::window, .rule = R::own},
        {.id = removePreset, .title = "Remove Preset", .owner = O::window, .rule = R::own},
        // Tool windows
        {.id = batchRename, .title = "Batch Rename…", .key = "⌃⌘M", .owner = O::window, .rule = R::selection,
         .guide = {listed(G::files, 140, "Batch rename")}},
        {.id = syncFolders, .title = "Sync Folders…", .key = "⌥⌘Y", .owner = O::window, .rule = R::own,
         .guide = {listed(G::files, 150, "Sync the two panes’ folders (compare, review, then sync)")}},
        {.id = applyRenamePreset, .owner = O::window, .rule = R::selection},
        {.id = showInActivePane, .title = "Show in Active Pane", .owner = O::findFiles, .rule = R::own},
        {.id = runSyncPreset, .owner = O::window, .rule = R::unlessEditing},
        // The folder breakdown
        {.id = showFolderBreakdown, .title = "Folder Breakdown in Other Pane", .key = "⌥⌘B", .owner = O::window,
         .rule = R::own,
         .guide = {listed(G::breakdown, 10,
                          "Show in the other pane what the folder under the cursor is made of (again to close); it "
                          "follows the cursor unless Commands › Breakdown Follows Cursor is off")}},
        {.id = toggleBreakdownFollowsCursor, .title = "Breakdown Follows Cursor", .owner = O::window,
         .rule = R::checkmark},
        // Ask
        {.id = ask, .title = "Ask…", .key = "⌘K", .owner = O::window, .rule = R::always,
         .guide = {listed(G::ask, 10,
                          "Ask: type what to do in plain language, check the plan, then Run (copy, move, select, new "
                          "folder)")}},
        {.id = toggleAskPanel, .title = "Show Ask", .owner = O::window, .rule = R::own},
        // The file history
        {.id = undo, .title = "Undo", .key = "⌘Z", .owner = O::window, .rule = R::own,
         .guide = {listed(G::functionKeys, 110, "Undo / redo the last file operation"),
                   listed(G::viewerAndEditor, 30, "Undo / redo")}},
        {.id = redo, .title = "Redo", .key = "⇧⌘Z", .owner = O::window, .rule = R::own,
         .guide = {joins(G::functionKeys, 111), joins(G::viewerAndEditor, 31)}},
    };
    return rows;
}

}  // namespace

// Hands out the table itself, not a copy, so the address of a row taken from here equals the
// pointer find() or withKey() returns for that row.
const std::vector<Command>& all() { return table(); }

// Prefers the row with both the id and the tag, and settles for the first row with the id. For
// performFindPanelAction, tag 2 gives "Find Next", while a tag no row has, say 7, gives "Find…",
// the earlier of the two. A caller that must have the exact tag has to compare it on the returned
// row.
const Command* find(const QString& id, int tag) {
    const Command* first = nullptr;
    for (const auto& row : table()) {
        if (row.id != id) continue;
        if (row.tag == tag) return &row;
        // Remembered but not returned yet, since a later row may still match the tag. With tag 2,
        // the row tagged 1 is kept here and the next performFindPanelAction row then wins.
        if (!first) first = &row;
    }
    // Null only when no row has the id; a tag that doesn't match never causes it.
    return first;
}

// An id outside the table belongs to nobody, so the answer is false for every owner. No tag is
// passed on, which works as long as rows sharing an id share their owner, as both
// performFindPanelAction rows do.
bool isOwnedBy(const QString& id, CommandOwner owner) {
    const Command* row = find(id);
    return row && row->owner == owner;
}

// Looks up by id alone, so rows that share an id need the same rule for the answer to hold for
// each of them; both performFindPanelAction rows have `own`.
CommandRule ruleOf(const QString& id) {
    const Command* row = find(id);
    // An unknown id gets `own` too, so this answer can't tell a missing row from one that really
    // has that rule. Use find() where the difference matters.
    return row ? row->rule : CommandRule::own;
}

namespace {
// Turns a localisation key from a row into the text to show. The key goes to L() whole, including
// any part after "||", as in "View||function key", because the whole string is what the string
// tables are searched for.
std::string text(const char* key) {
    // A row may have no such text, and a std::string can't be made from a null pointer; the caller
    // gets an empty string instead.
    if (!key) return {};
    // The program's name is passed along only for keys that have a place for it, such as "Quit
    // %@". The test reads the key, not its translation, so a placeholder found only in a
    // translation would not bring the name in.
    if (std::strstr(key, "%@")) return L(key, "Varomel");
    return L(key);
}

// One key press with no modifier held: Tab, Return and F5 pass, Shift+F6 doesn't. The count is
// tested first so that an empty sequence, whose count is 0, fails before key[0] is looked at.
bool isBare(const QKeySequence& key) { return key.count() == 1 && key[0].keyboardModifiers() == Qt::NoModifier; }

// Modifiers are ignored here, so Shift+F9 counts as a function key as well. Where only the plain
// key is meant, isBare() has to be asked too, as isPaneKey() does. The range test works because Qt
// numbers F1 to F35 without gaps.
bool isFunctionKey(const QKeySequence& key) { return key.count() == 1 && key[0].key() >= Qt::Key_F1 && key[0].key() <= Qt::Key_F35; }

// Each row's keys as Linux knows them, worked out once: a key press looks them up.
struct LinuxKeys {
    // Empty where the row has no key of this kind. The lookups treat an empty sequence as no key
    // at all.
    QKeySequence key;
    QKeySequence functionKey;
};
// Entry i belongs to row i of table(), and rowWith() and withFunctionKeys() index both lists
// together.
const std::vector<LinuxKeys>& linuxKeys() {
    static const std::vector<LinuxKeys> keys = [] {
        std::vector<LinuxKeys> out;
        // Each row adds an entry even when it has neither key. Skipping such rows would shift the
        // later entries, and a key press would then find the wrong command.
        for (const auto& row : table()) out.push_back({linuxKey(row.key), linuxKey(row.functionKey.name())});
        return out;
    }();
    return keys;
}

// The first row whose key of that kind is `key`.
const Command* rowWith(QKeySequence LinuxKeys::*kind, const QKeySequence& key) {
    // Rows without a key of this kind hold an empty sequence, so an empty `key` would match the
    // first of them and return a command nobody asked for.
    if (key.isEmpty()) return nullptr;
    // The member pointer says which of the two keys to compare, so one loop serves both withKey()
    // and withFunctionKey(). Where two rows have the same key the earlier one answers and the
    // later can't be reached this way; keyClashes() reports such pairs.
    for (size_t i = 0; i < table().size(); ++i)
        if (linuxKeys()[i].*kind == key) return &table()[i];
    return nullptr;
}
}  // namespace

// Looked up anew on each call; nothing is kept here. Rows such as openLocation set no title.
std::string title(const Command& command) { return text(command.title); }
std::string barTitle(const Command& command) { return text(command.barTitle); }
std::string barHelp(const Command& command) { return text(command.barHelp); }

// The null check lets callers pass a row's key without looking first: no key gives the empty
// sequence, which every lookup here skips.
QKeySequence linuxKey(const char* designKey) {
    if (!designKey) return {};
    // PortableText reads modifier names in their fixed form, such as "Ctrl+Shift+N". NativeText
    // would depend on the user's language, and the same table could then parse differently from
    // one system to another.
    return QKeySequence(QString::fromStdString(KeyTable::linuxKey(designKey)), QKeySequence::PortableText);
}

// Gives the one key to show for a command where there is room for only one. The function key goes
// first: moveToTrash has both ⌘⌫ and F8 and answers with F8, while copy has only ⌘C and answers
// with that. The result is in the table's design spelling, so it needs linuxKey() before it can be
// compared with a key press. An unknown id gives null.
const char* shownKey(const QString& id) {
    const Command* row = find(id);
    if (!row) return nullptr;
    return row->functionKey ? row->functionKey.name() : row->key;
}

// Searches the rows' .key only. Ctrl+Shift+N finds newFolder here, but its F7 is found through
// withFunctionKey(), so a caller handling both kinds has to ask both.
const Command* withKey(const QKeySequence& key) { return rowWith(&LinuxKeys::key, key); }

// A key counts by the field it is written in, not by being an F key: ⇧F6 and ⇧F9 stand in .key, so
// withKey() is the one to ask for them.
const Command* withFunctionKey(const QKeySequence& key) { return rowWith(&LinuxKeys::functionKey, key); }

// The rows that have a function key, in the order of those keys and not of the table. The table
// has them as F10, F1, F5, F6, F3, F4, F7, F8; they come out as F1, F3, F4, F5, F6, F7, F8, F10.
std::vector<const Command*> withFunctionKeys() {
    std::vector<std::pair<int, const Command*>> keyed;
    // The key's number is stored for sorting, not its name: as text, "F10" would come before "F3".
    for (size_t i = 0; i < table().size(); ++i)
        if (const QKeySequence& key = linuxKeys()[i].functionKey; !key.isEmpty()) keyed.emplace_back(key[0].key(), &table()[i]);
    // Pairs with equal numbers are ordered by their pointers, and as the rows lie in one vector
    // that means table order, so the result is the same on every run.
    std::sort(keyed.begin(), keyed.end());
    std::vector<const Command*> rows;
    for (const auto& [key, row] : keyed) rows.push_back(row);
    return rows;
}

// Whether the row's key is one that only the file lists should act on. Tab with switchPane is: one
// bare key that isn't a function key. F5 with copyToOtherPane is too, being that row's own
// function key. Ctrl+Shift+N with newFolder isn't, as it has modifiers. The row isn't searched for
// an ordinary bare key, so the answer means something only for a key the row really has.
bool isPaneKey(const Command& row, const QKeySequence& key) {
    // The application's commands drop out first because their keys have to work in every window:
    // F1 is a bare key, but showKeyboardShortcuts must not be tied to the lists.
    if (row.owner == CommandOwner::application || !isBare(key)) return false;
    // A bare function key counts only for the row that has it as its functionKey, so F5 asked
    // about viewFile, whose key is F3, gives false.
    return !isFunctionKey(key) || key == linuxKey(row.functionKey.name());
}

// Describes each pair of rows that end up with the same key, one line a pair, and returns an empty
// list when there is none. It takes the rows as a parameter, so it can check a list other than
// table(), and for that reason converts the keys itself instead of reading linuxKeys().
std::vector<std::string> keyClashes(const std::vector<Command>& rows) {
    std::vector<std::string> clashes;
    // Holds both kinds of key together, so one row's key is also compared with another's function
    // key. The pointers lead into `rows` and are used only during the call; what is returned is
    // plain text.
    std::vector<std::pair<QKeySequence, const Command*>> seen;
    for (const auto& row : rows) {
        for (const char* designKey : {row.key, row.functionKey.name()}) {
            // Compared after conversion, so two design keys that are spelled differently but
            // become the same Linux key are still caught.
            const QKeySequence key = linuxKey(designKey);
            // Without this, all rows lacking a key would be reported as clashing with one another.
            if (key.isEmpty()) continue;
            // The search goes on after a match, so three rows with one key give three lines: the
            // second against the first, then the third against both. Owners and tags play no part:
            // an editor row and a window row with one key are reported, and rows sharing an id
            // appear under the same name.
            for (const auto& [other, owner] : seen)
                if (other == key)
                    clashes.push_back(key.toString(QKeySequence::PortableText).toStdString() + ": " +
                                      QString(owner->id).toStdString() + " and " + QString(row.id).toStdString());
            // Added after the comparison, so that a key never meets its own entry. A row whose key
            // and function key are equal is still reported, against itself.
            seen.emplace_back(key, &row);
        }
    }
    return clashes;
}

}  // namespace varomel::app::Commands
