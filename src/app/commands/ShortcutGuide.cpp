/*
 * Builds the list of shortcuts as sections of lines, and from it a searched selection and a
 * Markdown document. placedKeys() gathers the commands' guide entries and the keys of ownLines()
 * and sorts them by section and place; sections() walks that order, opening a line for an entry
 * with an action and adding the keys of one without to the line before. filtered() and markdown()
 * both start from sections(), so order and wording are settled once. Only ownLines() is kept
 * between calls, as the texts follow the interface language.
 */
#include "app/commands/ShortcutGuide.h"

#include "app/commands/Commands.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "core/localization/TextFolding.h"
#include "core/localization/Trimming.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace varomel::app::ShortcutGuide {

namespace {

// Keys that no command owns, each written once: the file list's and the breakdown's own keys,
// the filter field's Escape, the viewer's switch between text and hex, the favourites' keys that
// the Favorites menu numbers, and what the mouse or typing does. Keys as designed; "Double-click"
// and "Type a name" are worded.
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
constexpr const char* textOrHex = "⌘H";  // the viewer's, which has no table of commands
}  // namespace OwnKeys

using G = GuideSection;

// The section titles, in the order of GuideSection.
constexpr const char* sectionTitles[] = {"Ask", "Function Keys", "Panes and Tabs", "Navigation", "Places and Favorites",
                                         "Selection", "Files", "Folder Breakdown", "Search and View",
                                         "Viewer and Editor", "App and Windows"};
// sections() uses a GuideSection as an index into the titles, so there must be one for each value
// up to `app`, the last: 11 titles for the values 0 to 10. This catches a missing title, not two
// that are swapped.
static_assert(std::size(sectionTitles) == static_cast<size_t>(G::app) + 1);

// The keys of their own, placed among the commands' keys as the table's rows place theirs
// (GuideEntry): with an action a line starts, without one the keys join the line before.
struct OwnLine {
    G section;
    // Sorts the entry within its section, among the commands' own places; only the order counts,
    // so gaps leave room for more.
    int place;
    std::vector<const char*> keys;
    const char* action;
};
const std::vector<OwnLine>& ownLines() {
    using namespace OwnKeys;
    static const std::vector<OwnLine> lines = {
        {G::navigation, 11, {doubleClick}, nullptr},
        {G::navigation, 40, {up, down}, "Previous / next item (Shift extends the selection)"},
        {G::navigation, 50, {OwnKeys::home, end}, "First / last item (Shift extends the selection)"},
        {G::navigation, 60, {pageUp, pageDown}, "Page up / down (Shift extends the selection)"},
        {G::navigation, 90, {typeAName}, "Jump to the first matching item"},
        {G::places, 70, {favorites}, "Go to favorite 1–9"},
        {G::files, 10, {space}, "Preview"},
        {G::breakdown, 20, {returnKey, doubleClick}, "Break down the selected subfolder"},
        {G::breakdown, 40, {escape}, "Back to the file list"},
        {G::searchAndView, 20, {escape}, "Clear the filter"},
        {G::viewerAndEditor, 40, {textOrHex}, "Text / hex (viewer)"},
    };
    return lines;
}

// Compares addresses, not text, so ownLines() has to use the constants of OwnKeys; the same words
// written out again might not be recognised and would go to linuxKey() untranslated.
std::string ownKeyText(const char* key) {
    if (key == OwnKeys::doubleClick) return L("Double-click");
    if (key == OwnKeys::typeAName) return L("Type a name");
    return KeyTable::linuxKey(key);
}

// Keys where the list places them, their texts in the interface language.
struct Placed {
    G section;
    int place;
    std::vector<std::string> keys;
    const char* action;
};

std::vector<Placed> placedKeys() {
    std::vector<Placed> placed;
    for (const Command& row : Commands::all())
        for (const GuideEntry& entry : row.guide) {
            // A command can have several entries, each showing either its function key or its
            // ordinary key. Where that key is null, an empty text stands in for it, so linuxKey()
            // is not handed a null.
            const char* designKey = entry.functionKey ? row.functionKey.name() : row.key;
            placed.push_back({entry.section, entry.place, {designKey ? KeyTable::linuxKey(designKey) : std::string()},
                              entry.action});
        }
    for (const OwnLine& line : ownLines()) {
        std::vector<std::string> keys;
        for (const char* key : line.keys) keys.push_back(ownKeyText(key));
        placed.push_back({line.section, line.place, std::move(keys), line.action});
    }
    // Must be stable: at an equal section and place, commands stay before own keys and each group
    // keeps its order. Keys without an action join whatever line precedes them, so a shuffle could
    // put them on the wrong one.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return std::make_pair(a.section, a.place) < std::make_pair(b.section, b.place);
    });
    return placed;
}

}  // namespace

std::vector<ShortcutSection> sections() {
    std::vector<ShortcutSection> out;
    // Every section is created up front, even if it stays empty, so that the index below is valid.
    for (const char* title : sectionTitles) out.push_back({L(title), {}});
    for (Placed& key : placedKeys()) {
        auto& lines = out[static_cast<size_t>(key.section)].shortcuts;
        // Keys without an action that come first in their section have no line to join, so they
        // open one with an empty action.
        if (key.action || lines.empty()) lines.emplace_back(std::vector<std::string>{}, key.action ? L(key.action) : std::string());
        auto& keys = lines.back().keys;
        keys.insert(keys.end(), std::make_move_iterator(key.keys.begin()), std::make_move_iterator(key.keys.end()));
    }
    return out;
}

std::vector<ShortcutSection> filtered(const std::string& query) {
    std::string q = Trimming::trimmed(query, Trimming::Rule::blanks);
    auto all = sections();
    if (q.empty()) return all;
    // Query and texts are folded by the same function; folding just one side would miss matches.
    std::string needle = foldedForSearch(q);
    auto matches = [&needle](const std::string& text) { return foldedForSearch(text).find(needle) != std::string::npos; };
    std::vector<ShortcutSection> out;
    for (auto& section : all) {
        // A matching title keeps the whole section, including rows that do not match themselves.
        // Otherwise rows are chosen one by one, and a section left with none is dropped.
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
    // The result is used unchecked, so this command has to stay in the table, with both a function
    // key and a key.
    const Command* help = Commands::find(Commands::showKeyboardShortcuts);
    line("The same list is in the app under **Help › Keyboard Shortcuts** (" + KeyTable::linuxKey(help->functionKey.name()) + " or " +
         KeyTable::linuxKey(help->key) + ").");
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
            // Each key gets its own code span: the keys A and B become `A` / `B`.
            for (size_t i = 0; i < row.keys.size(); ++i) keys += (i ? " / `" : "`") + row.keys[i] + "`";
            std::string action;
            for (char c : row.action) {
                // A bare "|" would end the table cell, so "a|b" is written as "a\|b".
                if (c == '|') action += '\\';
                action += c;
            }
            line("| " + keys + " | " + action + " |");
        }
    }
    return md;
}

}  // namespace varomel::app::ShortcutGuide
