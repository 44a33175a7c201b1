#include "app/commands/ShortcutGuide.h"

#include "app/commands/Commands.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "core/localization/TextFolding.h"
#include "core/localization/Trimming.h"

namespace varomel::app::ShortcutGuide {

namespace {

// Keys that no command owns, each written once: the file list's and the breakdown's own keys,
// the filter field's Escape, the favourites' keys that the Favorites menu numbers, and what the
// mouse or typing does. Keys as designed; "Double-click" and "Type a name" are worded.
namespace OwnKeys {
constexpr const char* space = "Space";
constexpr const char* up = "↑";
constexpr const char* down = "↓";
constexpr const char* home = "Home";
constexpr const char* end = "End";
constexpr const char* pageUp = "PgUp";
constexpr const char* pageDown = "PgDn";
constexpr const char* returnKey = "↩";
constexpr const char* escape = "Esc";
constexpr const char* favorites = "⌃1 … ⌃9";
constexpr const char* doubleClick = "Double-click";
constexpr const char* typeAName = "Type a name";
}  // namespace OwnKeys

// One key of a row: a command's key or function key, read from the table of commands, or a key
// of its own.
struct Key {
    QLatin1String command{""};
    int tag = 0;
    bool functionKey = false;
    const char* own = nullptr;
};
Key key(QLatin1String command, int tag = 0) { return {command, tag, false, nullptr}; }
Key functionKey(QLatin1String command) { return {command, 0, true, nullptr}; }
Key own(const char* designKey) { return {QLatin1String(""), 0, false, designKey}; }

struct Row {
    std::vector<Key> keys;
    const char* action;
};
struct Section {
    const char* title;
    std::vector<Row> rows;
};

// Every text here is a localisation key; each is looked up through L() below, so the list
// stays in the tables (the test of this list checks that every table holds them).
const std::vector<Section>& design() {
    using namespace Commands;
    using namespace OwnKeys;
    static const std::vector<Section> s = {
        {"Ask", {{{key(ask)}, "Ask: type what to do in plain language, check the plan, then Run (copy, move, select, new folder)"}}},
        {"Function Keys",
         {{{functionKey(showKeyboardShortcuts)}, "Keyboard shortcuts (this page)"},
          {{functionKey(viewFile)}, "View file"},
          {{functionKey(editFile)}, "Edit file (text) or open it in its application"},
          {{functionKey(copyToOtherPane)}, "Copy to the other pane"},
          {{functionKey(moveToOtherPane)}, "Move or rename to the other pane"},
          {{key(renameItem)}, "Rename in place"},
          {{functionKey(newFolder)}, "New folder"},
          {{functionKey(moveToTrash)}, "Move to Trash (with confirmation)"},
          {{key(compressItems)}, "Compress the selection to a ZIP in the other pane"},
          {{key(extractArchive)}, "Extract a ZIP into the other pane"},
          {{key(Commands::undo), key(redo)}, "Undo / redo the last file operation"},
          {{functionKey(terminate)}, "Quit"}}},
        {"Panes and Tabs",
         {{{key(switchPane)}, "Switch the active pane"},
          {{key(swapPanes)}, "Swap panes"},
          {{key(sameFolderInOtherPane)}, "Same folder in the other pane"},
          {{key(newTab), key(closeTab)}, "New tab / close tab"},
          {{key(nextPaneTab), key(previousPaneTab)}, "Next / previous tab"},
          {{key(refresh)}, "Refresh"},
          {{key(toggleSidebar)}, "Show / hide the sidebar"},
          {{key(focusSidebar)}, "Move the keyboard to the sidebar (Return opens, Esc returns)"}}},
        {"Navigation",
         {{{key(openSelection), own(doubleClick)}, "Open folder or file (default application)"},
          {{key(goToParent)}, "Enclosing folder"},
          {{key(goBack), key(goForward)}, "Back / forward"},
          {{own(up), own(down)}, "Previous / next item (Shift extends the selection)"},
          {{own(OwnKeys::home), own(end)}, "First / last item (Shift extends the selection)"},
          {{own(pageUp), own(pageDown)}, "Page up / down (Shift extends the selection)"},
          {{key(showPackageContents)}, "Show package contents"},
          {{key(goToFolder)}, "Go to folder (absolute, ~ or relative path)"},
          {{own(typeAName)}, "Jump to the first matching item"}}},
        {"Places and Favorites",
         {{{key(goHome)}, "Home"},
          {{key(goDesktop)}, "Desktop"},
          {{key(goDocuments)}, "Documents"},
          {{key(goDownloads)}, "Downloads"},
          {{key(goApplications)}, "Applications"},
          {{key(addToFavorites)}, "Add the current folder to Favorites"},
          {{own(favorites)}, "Go to favorite 1–9"}}},
        {"Selection",
         {{{key(selectAll)}, "Select all"},
          {{key(deselectAll)}, "Deselect all"},
          {{key(invertSelection)}, "Invert selection"},
          {{key(selectByPattern)}, "Select by pattern"},
          {{key(deselectByPattern)}, "Deselect by pattern"}}},
        {"Files",
         {{{own(space), key(quickLook)}, "Preview"},
          {{key(openWithDefaultApp)}, "Open with the default application"},
          {{key(revealInPane)}, "Reveal in a pane"},
          {{key(newFolder)}, "New folder"},
          {{key(newFolderWithSelection)}, "New folder with the selected items in it"},
          {{key(newTextFile)}, "New empty text file"},
          {{key(duplicateItems)}, "Duplicate"},
          {{key(moveToTrash)}, "Move to Trash (with confirmation)"},
          {{key(copy), key(paste)}, "Copy / paste files (when the list has focus)"},
          {{key(pasteByMoving)}, "Move the copied files here"},
          {{key(copyItemNames)}, "Copy item names as text"},
          {{key(copyItemPaths)}, "Copy full paths as text"},
          {{key(calculateFolderSizes)}, "Calculate folder sizes"},
          {{key(batchRename)}, "Batch rename"},
          {{key(syncFolders)}, "Sync the two panes’ folders (compare, review, then sync)"}}},
        {"Folder Breakdown",
         {{{key(showFolderBreakdown)}, "Show in the other pane what the folder under the cursor is made of (again to close); it follows the cursor unless Commands › Breakdown Follows Cursor is off"},
          {{own(returnKey), own(doubleClick)}, "Break down the selected subfolder"},
          {{key(goToParent)}, "Enclosing folder"},
          {{own(escape)}, "Back to the file list"}}},
        {"Search and View",
         {{{key(performFindPanelAction, 1)}, "Filter the active pane"},
          {{own(escape)}, "Clear the filter"},
          {{key(findFiles)}, "Find files in subfolders"},
          {{key(toggleHiddenFiles)}, "Show / hide hidden files"},
          {{key(sortByName), key(sortBySize), key(sortByDate), key(sortByKind)}, "Sort by name / size / date modified / kind"},
          {{key(toggleFullScreen)}, "Full screen"}}},
        {"Viewer and Editor",
         {{{key(saveDocument), key(saveDocumentAs)}, "Save / save as"},
          {{key(performFindPanelAction, 1), key(performFindPanelAction, 2)}, "Find / find next"},
          {{key(Commands::undo), key(redo)}, "Undo / redo"}}},
        {"App and Windows",
         {{{key(showSettings)}, "Settings"},
          {{key(showKeyboardShortcuts)}, "Keyboard shortcuts"},
          {{key(showMainWindow)}, "Main window"},
          {{key(performMiniaturize)}, "Minimize"},
          {{key(performClose)}, "Close window"},
          {{key(terminate)}, "Quit"}}},
    };
    return s;
}

std::string keyText(const Key& key) {
    if (key.own) {
        if (key.own == OwnKeys::doubleClick) return L("Double-click");
        if (key.own == OwnKeys::typeAName) return L("Type a name");
        return KeyTable::linuxKey(key.own);
    }
    const Command* command = Commands::find(key.command, key.tag);
    const char* designKey = !command ? nullptr : key.functionKey ? command->functionKey : command->key;
    return designKey ? KeyTable::linuxKey(designKey) : std::string();
}

}  // namespace

std::vector<ShortcutSection> sections() {
    std::vector<ShortcutSection> out;
    for (const auto& section : design()) {
        ShortcutSection s{L(section.title), {}};
        for (const auto& row : section.rows) {
            std::vector<std::string> keys;
            for (const Key& k : row.keys) keys.push_back(keyText(k));
            s.shortcuts.emplace_back(std::move(keys), L(row.action));
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<ShortcutSection> filtered(const std::string& query) {
    std::string q = Trimming::trimmed(query, Trimming::Rule::blanks);
    auto all = sections();
    if (q.empty()) return all;
    std::string needle = foldedForSearch(q);
    auto matches = [&needle](const std::string& text) { return foldedForSearch(text).find(needle) != std::string::npos; };
    std::vector<ShortcutSection> out;
    for (auto& section : all) {
        if (matches(section.title)) {
            out.push_back(std::move(section));
            continue;
        }
        ShortcutSection kept{section.title, {}};
        for (auto& row : section.shortcuts) {
            bool keyMatches = false;
            for (const auto& k : row.keys) keyMatches = keyMatches || matches(k);
            if (keyMatches || matches(row.action)) kept.shortcuts.push_back(std::move(row));
        }
        if (!kept.shortcuts.empty()) out.push_back(std::move(kept));
    }
    return out;
}

std::string markdown() {
    std::string md;
    auto line = [&md](const std::string& l) { md += l + "\n"; };
    line("# Varomel Keyboard Shortcuts");
    line("");
    line("<!-- Generated from the table of commands: \"build/varomel\" --print-shortcuts > docs/SHORTCUTS.md -->");
    line("");
    line("The same list is in the app under **Help › Keyboard Shortcuts** (F1 or " + KeyTable::linuxKey("⌘?") + ").");
    line("");
    line("* On some keyboards the function keys need Fn, or a function-lock key.");
    line("* File commands are disabled while a text field has focus, so typing is never intercepted.");
    line("* The function key bar at the bottom of the window can be clicked too. Hide it with **View › Hide Function Key Bar**.");
    for (const auto& section : sections()) {
        line("");
        line("## " + section.title);
        line("");
        line("| Keys | Action |");
        line("| --- | --- |");
        for (const auto& row : section.shortcuts) {
            std::string keys;
            for (size_t i = 0; i < row.keys.size(); ++i) keys += (i ? " / `" : "`") + row.keys[i] + "`";
            std::string action;
            for (char c : row.action) {
                if (c == '|') action += '\\';
                action += c;
            }
            line("| " + keys + " | " + action + " |");
        }
    }
    return md;
}

}  // namespace varomel::app::ShortcutGuide
