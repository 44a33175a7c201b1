#pragma once

#include <string>
#include <vector>

namespace varomel::app {

// One row of the Keyboard Shortcuts window: its keys (alternatives or a family, in display order)
// and what they do.
struct Shortcut {
    std::vector<std::string> keys;
    std::string action;
    Shortcut(std::vector<std::string> keys, std::string action) : keys(std::move(keys)), action(std::move(action)) {}
    bool operator==(const Shortcut&) const = default;
};

struct ShortcutSection {
    std::string title;
    std::vector<Shortcut> shortcuts;
    bool operator==(const ShortcutSection&) const = default;
};

// What the Keyboard Shortcuts window and --print-shortcuts list. A command's key is read from the
// table of commands (Commands.cpp), so the list shows the key the menus and the function key bar
// install; the keys that no command owns (the list's arrows, Space, Escape, typing a name) are
// kept beside it. It describes keys; it installs none.
namespace ShortcutGuide {

// Built anew on every call, in the current interface language, with Linux keys.
std::vector<ShortcutSection> sections();

// The sections and rows whose title, keys or action contain the query (case and accents ignored).
std::vector<ShortcutSection> filtered(const std::string& query);

// The whole list as Markdown. The note on how the document was made names the program as the
// build leaves it, the same text on every machine.
std::string markdown();

}  // namespace ShortcutGuide
}  // namespace varomel::app
