/*
 * Holds the list of keyboard shortcuts and delivers it translated, searched or as a Markdown
 * document. The fixed table in design() carries designed key texts and localisation keys;
 * sections() turns it into display texts, sending the keys through KeyTable. Both filtered() and
 * markdown() start from sections(), so a new row in the table reaches all three results. Only the
 * table is kept between calls.
 */
#include "core/help/ShortcutCatalog.h"

#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "core/localization/TextFolding.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace varomel::ShortcutCatalog {

namespace {

// The pointers are to string literals, which live as long as the program, so a row can be copied
// freely without owning its texts.
struct Row {
    std::vector<const char*> keys;  // as designed; "Double-click" and "Type a name" are worded
    const char* action;
};
struct Section {
    const char* title;
    std::vector<Row> rows;
};

// Every text here is a localisation key; each is looked up through L() below, so the list
// stays in the tables (the check of the tables finds the literal keys in this file).
const std::vector<Section>& design() {
    // Built once and kept, which works across a change of language because it holds lookup keys
    // and no translated text.
    static const std::vector<Section> s = {
        {"Ask", {{{"⌘K"}, "Ask: type what to do in plain language, check the plan, then Run (copy, move, select, new folder)"}}},
        {"Function Keys",
         {{{"F1"}, "Keyboard shortcuts (this page)"},
          {{"F3"}, "View file"},
          {{"F4"}, "Edit file (text) or open it in its application"},
          {{"F5"}, "Copy to the other pane"},
          {{"F6"}, "Move or rename to the other pane"},
          {{"⇧F6"}, "Rename in place"},
          {{"F7"}, "New folder"},
          {{"F8"}, "Move to Trash (with confirmation)"},
          {{"⇧F9"}, "Compress the selection to a ZIP in the other pane"},
          {{"⌥F9"}, "Extract a ZIP into the other pane"},
          {{"⌘Z", "⇧⌘Z"}, "Undo / redo the last file operation"},
          {{"F10"}, "Quit"}}},
        {"Panes and Tabs",
         {{{"Tab"}, "Switch the active pane"},
          {{"⌘U"}, "Swap panes"},
          {{"⌥⌘U"}, "Same folder in the other pane"},
          {{"⌘T", "⌘W"}, "New tab / close tab"},
          {{"⌃⇥", "⌃⇧⇥"}, "Next / previous tab"},
          {{"⌘R"}, "Refresh"},
          {{"⌃⌘S"}, "Show / hide the sidebar"},
          {{"⌥⌘S"}, "Move the keyboard to the sidebar (Return opens, Esc returns)"}}},
        {"Navigation",
         {{{"↩", "Double-click"}, "Open folder or file (default application)"},
          {{"⌘↑"}, "Enclosing folder"},
          {{"⌘[", "⌘]"}, "Back / forward"},
          {{"↑", "↓"}, "Previous / next item (Shift extends the selection)"},
          {{"Home", "End"}, "First / last item (Shift extends the selection)"},
          {{"PgUp", "PgDn"}, "Page up / down (Shift extends the selection)"},
          {{"⌥⌘↓"}, "Show package contents"},
          {{"⇧⌘G"}, "Go to folder (absolute, ~ or relative path)"},
          {{"Type a name"}, "Jump to the first matching item"}}},
        {"Places and Favorites",
         {{{"⇧⌘H"}, "Home"},
          {{"⇧⌘D"}, "Desktop"},
          {{"⇧⌘O"}, "Documents"},
          {{"⌥⌘L"}, "Downloads"},
          {{"⇧⌘A"}, "Applications"},
          {{"⌘B"}, "Add the current folder to Favorites"},
          {{"⌃1 … ⌃9"}, "Go to favorite 1–9"}}},
        {"Selection",
         {{{"⌘A"}, "Select all"},
          {{"⌥⌘A"}, "Deselect all"},
          {{"⌥⌘I"}, "Invert selection"},
          {{"⌘="}, "Select by pattern"},
          {{"⌘-"}, "Deselect by pattern"}}},
        {"Files",
         {{{"Space", "⌘Y"}, "Preview"},
          {{"⌘O"}, "Open with the default application"},
          {{"⌥⌘R"}, "Reveal in a pane"},
          {{"⇧⌘N"}, "New folder"},
          {{"⌃⌘N"}, "New folder with the selected items in it"},
          {{"⌥⌘N"}, "New empty text file"},
          {{"⌘D"}, "Duplicate"},
          {{"⌘⌫"}, "Move to Trash (with confirmation)"},
          {{"⌘C", "⌘V"}, "Copy / paste files (when the list has focus)"},
          {{"⌥⌘V"}, "Move the copied files here"},
          {{"⇧⌘C"}, "Copy item names as text"},
          {{"⌥⌘C"}, "Copy full paths as text"},
          {{"⌥⇧↩"}, "Calculate folder sizes"},
          {{"⌃⌘M"}, "Batch rename"},
          {{"⌥⌘Y"}, "Sync the two panes’ folders (compare, review, then sync)"}}},
        {"Folder Breakdown",
         {{{"⌥⌘B"}, "Show in the other pane what the folder under the cursor is made of (again to close); it follows the cursor unless Commands › Breakdown Follows Cursor is off"},
          {{"↩", "Double-click"}, "Break down the selected subfolder"},
          {{"⌘↑"}, "Enclosing folder"},
          {{"Esc"}, "Back to the file list"}}},
        {"Search and View",
         {{{"⌘F"}, "Filter the active pane"},
          {{"Esc"}, "Clear the filter"},
          {{"⇧⌘F"}, "Find files in subfolders"},
          {{"⇧⌘."}, "Show / hide hidden files"},
          {{"⌃⌘1", "⌃⌘2", "⌃⌘3", "⌃⌘4"}, "Sort by name / size / date modified / kind"},
          {{"⌃⌘F"}, "Full screen"}}},
        {"Viewer and Editor",
         {{{"⌘S", "⇧⌘S"}, "Save / save as"},
          {{"⌘F", "⌘G"}, "Find / find next"},
          {{"⌘Z", "⇧⌘Z"}, "Undo / redo"}}},
        {"App and Windows",
         {{{"⌘,"}, "Settings"},
          {{"⌘?"}, "Keyboard shortcuts"},
          {{"⌘1"}, "Main window"},
          {{"⌘M"}, "Minimize"},
          {{"⇧⌘W"}, "Close window"},
          {{"⌘Q"}, "Quit"}}},
    };
    return s;
}

// The two worded entries name no key, so they are translated. KeyTable would find no symbol in
// them and hand back the English words unchanged.
std::string keyText(const std::string& designKey) {
    if (designKey == "Double-click") return L("Double-click");
    if (designKey == "Type a name") return L("Type a name");
    return KeyTable::linuxKey(designKey);
}

// Covers the tab and Unicode's space separators, such as the no-break space U+00A0. Line breaks
// are control characters and so are not trimmed.
bool isTrimmable(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string trimmed(const std::string& text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    // Both are offsets in UTF-16 units, while each step takes a whole code point, one or two
    // units, so a surrogate pair is never split. A text made only of spaces ends with start equal
    // to end and gives an empty string.
    int32_t start = 0, end = s.length();
    while (start < end && isTrimmable(s.char32At(start))) start += U16_LENGTH(s.char32At(start));
    while (end > start && isTrimmable(s.char32At(end - 1))) end -= U16_LENGTH(s.char32At(end - 1));
    std::string out;
    // The temporary substring borrows the buffer of s instead of copying it, so it must be used up
    // while s is alive and unchanged.
    s.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

}  // namespace

// Sections, rows and the keys within a row keep the order of the table. The result belongs to the
// caller, which is why filtered() may move pieces out of it.
std::vector<ShortcutSection> sections() {
    std::vector<ShortcutSection> out;
    for (const auto& section : design()) {
        ShortcutSection s{L(section.title), {}};
        for (const auto& row : section.rows) {
            std::vector<std::string> keys;
            for (const char* k : row.keys) keys.push_back(keyText(k));
            s.shortcuts.emplace_back(std::move(keys), L(row.action));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// The search runs over the texts as displayed, so "ctrl+alt+m" finds the batch rename row and the
// designed "⌃⌘M" does not. Matching is by substring: "F1" also finds F10. A query that is empty
// once trimmed returns the full list.
std::vector<ShortcutSection> filtered(const std::string& query) {
    std::string q = trimmed(query);
    auto all = sections();
    if (q.empty()) return all;
    std::string needle = foldedForSearch(q);
    auto matches = [&needle](const std::string& text) { return foldedForSearch(text).find(needle) != std::string::npos; };
    std::vector<ShortcutSection> out;
    for (auto& section : all) {
        // A matching title keeps the section whole, including rows that would not match by
        // themselves. The section is moved away, so the loop must go on without reading it again.
        if (matches(section.title)) {
            out.push_back(std::move(section));
            continue;
        }
        // Starts with the title and no rows; the matching rows are then moved over in their old
        // order, and one matching key is enough to keep a row with all its keys.
        ShortcutSection kept{section.title, {}};
        for (auto& row : section.shortcuts) {
            bool keyMatches = false;
            for (const auto& k : row.keys) keyMatches = keyMatches || matches(k);
            if (keyMatches || matches(row.action)) kept.shortcuts.push_back(std::move(row));
        }
        // A section with no matching row is left out, so no bare title appears in the result.
        if (!kept.shortcuts.empty()) out.push_back(std::move(kept));
    }
    return out;
}

// Gathers the document in one string, in which each call of line() ends its text with a newline.
// The keys in the text come from KeyTable too, so the introduction and the tables follow the same
// mapping.
std::string markdown() {
    std::string md;
    auto line = [&md](const std::string& l) { md += l + "\n"; };
    line("# Varomel Keyboard Shortcuts");
    line("");
    line("<!-- Generated from ShortcutCatalog: \"build/varomel\" --print-shortcuts > docs/SHORTCUTS.md -->");
    line("");
    line("The same list is in the app under **Help › Keyboard Shortcuts** (F1 or " + KeyTable::linuxKey("⌘?") + ").");
    line("");
    line("* On some keyboards the function keys need Fn, or a function-lock key.");
    line("* File commands are disabled while a text field has focus, so typing is never intercepted.");
    line("* The function key bar at the bottom of the window can be clicked too. Hide it with **View › Hide Function Key Bar**.");
    for (const auto& section : sections()) {
        line("");
        line("## " + section.title);
        // The blank line sets the table apart from the heading, and the two lines after it are the
        // header and divider that Markdown tables need.
        line("");
        line("| Keys | Action |");
        line("| --- | --- |");
        for (const auto& row : section.shortcuts) {
            std::string keys;
            // Each key gets its own code span, with a slash before all but the first: "⌘Z" and
            // "⇧⌘Z" become `Ctrl+Z` / `Ctrl+Shift+Z`.
            for (size_t i = 0; i < row.keys.size(); ++i) keys += (i ? " / `" : "`") + row.keys[i] + "`";
            std::string action;
            // A bare "|" would end the table cell early, so it gets a backslash. Going byte by
            // byte is enough for UTF-8, where an ASCII byte never occurs inside a longer
            // character.
            for (char c : row.action) {
                if (c == '|') action += '\\';
                action += c;
            }
            line("| " + keys + " | " + action + " |");
        }
    }
    return md;
}

}  // namespace varomel::ShortcutCatalog
