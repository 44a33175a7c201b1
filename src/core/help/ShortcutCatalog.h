#pragma once

#include <string>
#include <vector>

namespace varomel {

struct Shortcut {
    std::vector<std::string> keys;  // alternatives or a family, in display order
    std::string action;
    Shortcut(std::vector<std::string> keys, std::string action) : keys(std::move(keys)), action(std::move(action)) {}
    bool operator==(const Shortcut&) const = default;
};

struct ShortcutSection {
    std::string title;
    std::vector<Shortcut> shortcuts;
    bool operator==(const ShortcutSection&) const = default;
};

// The one list of the application's keyboard shortcuts. It describes keys; it installs none.
namespace ShortcutCatalog {

// Built anew on every call, in the current interface language, with Linux keys.
std::vector<ShortcutSection> sections();

// The sections and rows whose title, keys or action contain the query (case and accents ignored).
std::vector<ShortcutSection> filtered(const std::string& query);

// The whole catalogue as Markdown. The note on how the document was made names the program as the
// build leaves it, the same text on every machine.
std::string markdown();

}  // namespace ShortcutCatalog
}  // namespace varomel
