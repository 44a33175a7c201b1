/*
 * Translates a designed key text into its Linux key text. linuxKey first splits a family into its
 * members, then looks for an exact entry among the alternatives, and only then applies the general
 * rule in byRule. The alternatives are built once, on first use, and shared by reference
 * afterwards.
 */
#include "core/help/KeyTable.h"

#include <string_view>

namespace varomel::KeyTable {

namespace {

std::string byRule(const std::string& design) {
    bool control = false, option = false, shift = false, command = false;
    std::string_view rest = design;
    auto eat = [&rest](std::string_view symbol) {
        if (rest.substr(0, symbol.size()) == symbol) {
            rest.remove_prefix(symbol.size());
            return true;
        }
        return false;
    };
    // Repeats until a pass takes nothing off, so the modifiers may come in any order; the output
    // order is fixed below.
    for (bool more = true; more;) {
        more = false;
        if (eat("\u2303")) control = more = true;
        if (eat("\u2325")) option = more = true;
        if (eat("\u21E7")) shift = more = true;
        if (eat("\u2318")) command = more = true;
    }
    std::string key(rest);
    if (key == "\u21A9") key = "Return";
    else if (key == "\u21E5") key = "Tab";
    else if (key == "\u232B") key = "Backspace";
    else if (key == "\u2191") key = "Up";
    else if (key == "\u2193") key = "Down";
    else if (key == "PgDn") key = "PgDown";

    std::string out;
    if (command || control) out += "Ctrl+";
    // Control and command both map to Ctrl, so the pair takes Alt to stay distinct: "⌃⌘M" gives
    // "Ctrl+Alt+M", "⌘M" gives "Ctrl+M".
    if (option || (control && command)) out += "Alt+";
    if (shift) out += "Shift+";
    return out + key;
}

}  // namespace

const std::vector<Alternative>& alternatives() {
    static const std::vector<Alternative> list = [] {
        std::vector<Alternative> l = {
            {"\u2325F9", "", "Ctrl+F9", "Alt+F9 minimises the window in common window managers."},
            {"\u2325\u2318L", "", "Ctrl+Shift+L", "Ctrl+Alt+L locks the screen."},
            {"\u2325\u2318\u2193", "", "Ctrl+Shift+Down", "Ctrl+Alt+Up and Down switch workspaces."},
            {"\u2303\u2318S", "", "F9", "Ctrl+Alt+S moves the keyboard to the sidebar; F9 shows and hides the sidebar in Linux file managers."},
            {"\u2303\u2318N", "", "Ctrl+Alt+Shift+N", "Ctrl+Alt+N makes a new text file."},
            {"\u23181", "", "Ctrl+0", "Ctrl+1 to Ctrl+9 open the favorites."},
        };
        // Must call byRule, not linuxKey: linuxKey calls alternatives() and would enter this
        // static's initialisation again while it is still running.
        for (auto& a : l) a.ruleKey = byRule(a.designKey);
        return l;
    }();
    return list;
}

std::string linuxKey(const std::string& design) {
    // A family such as "⌃1 … ⌃9" maps member by member.
    static constexpr std::string_view ellipsis = " \u2026 ";
    // Each side goes through the whole lookup, and the right side may hold further members: "⌃1 …
    // ⌃9" gives "Ctrl+1 … Ctrl+9".
    if (auto at = design.find(ellipsis); at != std::string::npos)
        return linuxKey(design.substr(0, at)) + std::string(ellipsis) + linuxKey(design.substr(at + ellipsis.size()));
    // Exceptions win over the rule: "⌘1" gives "Ctrl+0" here, where byRule would give "Ctrl+1",
    // the same as for "⌃1".
    for (const auto& a : alternatives())
        if (a.designKey == design) return a.linuxKey;
    return byRule(design);
}

}  // namespace varomel::KeyTable
