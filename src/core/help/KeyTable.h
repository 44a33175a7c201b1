#pragma once

#include <string>
#include <vector>

namespace varomel::KeyTable {

// The one table from the key texts the commands were designed with (⌃ ⌥ ⇧ ⌘ symbols, ↩ ⌫ ↑ ↓ …)
// to the keys they use on Linux. The Keyboard Shortcuts list, the menus and --print-shortcuts all
// go through it, so they can never disagree.
//
// The rule: ⌘ becomes Ctrl, ⌥ becomes Alt, ⇧ stays Shift, ⌃ becomes Ctrl (and ⌃⌘ together
// Ctrl+Alt); ↩ is Return, ⇥ Tab, ⌫ Backspace, ↑/↓ Up/Down, PgDn PgDown; F-keys stay.
// Where the rule gives a key that another command already has, or one that Linux desktops
// keep for themselves, the command gets an alternative, listed in alternatives().
// The result is Qt's portable key text ("Ctrl+Shift+Z"), readable as it is.
std::string linuxKey(const std::string& designKey);

struct Alternative {
    std::string designKey;  // the key text as designed
    std::string ruleKey;    // what the rule would have given
    std::string linuxKey;   // what the command uses instead
    std::string why;        // English, for the documentation
};
const std::vector<Alternative>& alternatives();

}  // namespace varomel::KeyTable
