/*
 * Checks the list of shortcuts that ShortcutGuide builds against the command table, the
 * translation tables and the committed Markdown document. Sections hold rows and rows hold keys,
 * and the tests walk that nesting or filter it with a query. The texts come out in the language of
 * the bundle set in L10n, which is shared state and outlives a test. So a test sets its language
 * before it asks for sections, and one that switches to another bundle sets English again at its
 * end.
 */
#include "app/commands/Commands.h"
#include "app/commands/ShortcutGuide.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace varomel;
using namespace varomel::app;

namespace {

// Declared first in a test, it fixes the language before any section is built. It has no
// destructor, so a test that switches bundles later must switch back itself.
struct English {
    English() {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        L10n::setPseudo(false);
    }
};

std::vector<std::string> titles(const std::vector<ShortcutSection>& sections) {
    std::vector<std::string> t;
    for (const auto& s : sections) t.push_back(s.title);
    return t;
}

// Binary mode keeps the bytes as stored, for an exact comparison. A file that cannot be opened
// gives an empty string, which the caller has to rule out.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(KeyTable, NoKeyIsSharedByTwoCommandsInOneContextNorReservedByTheDesktop) {
    English en;
    // Sections act in the main window, except the editor's own section; inside the breakdown
    // and the filter field a few keys mean something of their own.
    auto context = [](const std::string& section, const std::string& action) -> std::string {
        // Compares English texts, so it relies on the English bundle. A breakdown action that
        // starts with "Show in the other pane" gives rfind 0, falls through here and counts as
        // "main".
        if (section == "Viewer and Editor") return "editor";
        if (section == "Folder Breakdown" && action.rfind("Show in the other pane", 0) != 0) return "breakdown";
        if (action == "Clear the filter") return "filter";
        return "main";
    };
    // Matched as whole strings, so an entry must spell its modifiers in the same order as the list
    // does.
    const std::set<std::string> reserved = {"Alt+F4", "Alt+F7", "Alt+F8", "Alt+F9", "Alt+F10", "Alt+F1", "Alt+F2",
                                            "Ctrl+Alt+T", "Ctrl+Alt+L", "Ctrl+Alt+Delete", "Ctrl+Alt+Backspace",
                                            "Ctrl+Alt+Up", "Ctrl+Alt+Down", "Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+D"};
    std::map<std::pair<std::string, std::string>, std::string> owner;
    for (const auto& section : ShortcutGuide::sections()) {
        for (const auto& row : section.shortcuts) {
            for (const auto& key : row.keys) {
                EXPECT_EQ(key.find("Meta"), std::string::npos) << key;
                EXPECT_FALSE(reserved.count(key)) << key << " is kept by the desktop";
                for (int f = 1; f <= 12; ++f) EXPECT_NE(key, "Ctrl+Alt+F" + std::to_string(f));
                // emplace leaves an existing entry alone, so the first action to claim a key in a
                // context stays its owner. The same action may claim the key again, for instance
                // from a second section; a different one fails.
                auto [it, inserted] = owner.emplace(std::make_pair(context(section.title, row.action), key), row.action);
                if (!inserted) {
                    EXPECT_EQ(it->second, row.action) << key << " is shared";
                }
            }
        }
    }
}

TEST(ShortcutGuide, SectionsInOrderWithEveryTextTranslated) {
    English en;
    auto sections = ShortcutGuide::sections();
    EXPECT_EQ(titles(sections), (std::vector<std::string>{"Ask", "Function Keys", "Panes and Tabs", "Navigation",
                                                          "Places and Favorites", "Selection", "Files", "Folder Breakdown",
                                                          "Search and View", "Viewer and Editor", "App and Windows"}));
    size_t rows = 0;
    for (const auto& s : sections) rows += s.shortcuts.size();
    // Counts the rows of all sections together, so adding or removing a row means changing this
    // number too.
    EXPECT_EQ(rows, 77u);
    // The texts are looked up from a table, so check the tables hold them.
    for (const auto& lang : L10n::interfaceLanguages()) {
        // The sections were built in English, and their English texts are the keys of the tables.
        auto table = L10n::rawTable(lang);
        for (const auto& s : sections) {
            EXPECT_TRUE(table.count(s.title)) << lang << ": " << s.title;
            for (const auto& r : s.shortcuts) EXPECT_TRUE(table.count(r.action)) << lang << ": " << r.action;
        }
    }
    L10n::setBundle(L10n::Bundle::forLanguage("de"));
    // The sections are built anew to pick up German; index 1 is "Function Keys" in the order
    // checked above.
    EXPECT_EQ(ShortcutGuide::sections()[1].title, "Funktionstasten");
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

TEST(ShortcutGuide, Filter) {
    English en;
    // A query of blanks alone filters nothing, and blanks around a word are dropped.
    EXPECT_EQ(ShortcutGuide::filtered("   "), ShortcutGuide::sections());
    EXPECT_EQ(ShortcutGuide::filtered("  trash\t"), ShortcutGuide::filtered("trash"));

    auto trash = ShortcutGuide::filtered("trash");
    // ASSERT ends the test here if a section is missing, before the indexing below would run past
    // the end.
    ASSERT_EQ(titles(trash), (std::vector<std::string>{"Function Keys", "Files"}));
    ASSERT_EQ(trash[0].shortcuts.size(), 1u);
    EXPECT_EQ(trash[0].shortcuts[0].keys, std::vector<std::string>{"F8"});
    ASSERT_EQ(trash[1].shortcuts.size(), 1u);
    EXPECT_EQ(trash[1].shortcuts[0].keys, std::vector<std::string>{"Ctrl+Backspace"});

    auto files = ShortcutGuide::filtered("files");
    ASSERT_EQ(titles(files), (std::vector<std::string>{"Files", "Search and View"}));
    // The query matches the title of section 6, "Files", so that section comes back whole; "Search
    // and View" keeps just its two matching rows.
    EXPECT_EQ(files[0], ShortcutGuide::sections()[6]);
    ASSERT_EQ(files[1].shortcuts.size(), 2u);
    EXPECT_EQ(files[1].shortcuts[0].action, "Find files in subfolders");
    EXPECT_EQ(files[1].shortcuts[1].action, "Show / hide hidden files");

    auto undo = ShortcutGuide::filtered("ctrl+z");  // through the keys, case ignored
    ASSERT_EQ(titles(undo), (std::vector<std::string>{"Function Keys", "Viewer and Editor"}));

    // Accents are ignored as well as case: "SÉLECTION" finds the same sections as "selection".
    EXPECT_EQ(titles(ShortcutGuide::filtered("SÉLECTION")), titles(ShortcutGuide::filtered("selection")));
    EXPECT_TRUE(ShortcutGuide::filtered("no such thing at all").empty());
}

// Every key of the table is on the list where its row places it, so a new keyed command needs its
// row alone. Left out on purpose: Cut, a text field's own key, as in every program.
TEST(ShortcutGuide, ListsEveryKeyOfTheTable) {
    English en;
    const std::set<QString> leftOut = {Commands::cut};
    std::set<std::string> listed;
    for (const auto& section : ShortcutGuide::sections())
        for (const auto& row : section.shortcuts) {
            EXPECT_FALSE(row.action.empty()) << section.title << ": keys that join no line";
            for (const auto& key : row.keys) {
                EXPECT_FALSE(key.empty()) << row.action << ": a key its row does not have";
                listed.insert(key);
            }
        }
    for (const auto& command : Commands::all()) {
        if (leftOut.count(command.id)) continue;
        for (const char* key : {command.key, command.functionKey.name()}) {
            // A command may lack either key, which shows as a null pointer and is skipped.
            if (key) {
                // The table may write a key with signs such as ⌘, while the list spells it like
                // "Ctrl+Backspace", so the key is converted before the lookup.
                EXPECT_TRUE(listed.count(KeyTable::linuxKey(key))) << KeyTable::linuxKey(key) << " of " << command.id.data();
            }
        }
    }
}

// docs/SHORTCUTS.md, which --print-shortcuts names as its source, is what the program prints.
TEST(ShortcutGuide, MarkdownMatchesTheCommittedDocument) {
    English en;
    auto expected = readFile((test::sourceRoot() / "docs/SHORTCUTS.md").string());
    // Stops on a document that is missing or could not be read, instead of comparing against
    // nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ShortcutGuide::markdown(), expected) << "docs/SHORTCUTS.md differs: build/varomel --print-shortcuts > docs/SHORTCUTS.md";
}

TEST(ShortcutGuide, MarkdownEscapesBarsInActions) {
    L10n::setBundle(std::make_shared<const L10n::Bundle>("de", std::unordered_map<std::string, std::string>{
                                                                     {"Refresh", "Neu | laden"}}));
    auto md = ShortcutGuide::markdown();
    // A bare bar would end the cell in a Markdown table, so the bar inside the translated action
    // must come out with a backslash.
    EXPECT_NE(md.find("| `Ctrl+R` | Neu \\| laden |\n"), std::string::npos);
    bool shownPlain = false;
    for (const auto& s : ShortcutGuide::sections())
        for (const auto& r : s.shortcuts) shownPlain = shownPlain || r.action == "Neu | laden";
    // The escaping belongs to the Markdown alone; the sections keep the action as translated.
    EXPECT_TRUE(shownPlain);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}
