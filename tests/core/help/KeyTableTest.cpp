/*
 * Checks that KeyTable::linuxKey turns key labels written with Mac symbols into Linux names, by
 * rule or by a listed alternative.
 */
#include "core/help/KeyTable.h"

#include <gtest/gtest.h>

using namespace varomel;

TEST(KeyTable, MapsDesignKeysToLinuxKeys) {
    struct Case {
        const char* design;
        const char* linux;
    } cases[] = {
        {"⌘K", "Ctrl+K"},           {"⇧⌘Z", "Ctrl+Shift+Z"},   {"⌥⌘U", "Ctrl+Alt+U"},
        {"⌃⇥", "Ctrl+Tab"},         {"⌃⇧⇥", "Ctrl+Shift+Tab"}, {"⌘↑", "Ctrl+Up"},
        {"⌘⌫", "Ctrl+Backspace"},   {"⌥⇧↩", "Alt+Shift+Return"}, {"⌃⌘1", "Ctrl+Alt+1"},
        {"⇧F6", "Shift+F6"},        {"F5", "F5"},              {"PgDn", "PgDown"},
        {"⌃1 … ⌃9", "Ctrl+1 … Ctrl+9"},
        // Alternatives where the rule collides or the desktop keeps the key.
        {"⌥F9", "Ctrl+F9"},         {"⌥⌘L", "Ctrl+Shift+L"},   {"⌥⌘↓", "Ctrl+Shift+Down"},
        {"⌃⌘S", "F9"},              {"⌃⌘N", "Ctrl+Alt+Shift+N"}, {"⌘1", "Ctrl+0"},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyTable::linuxKey(c.design), c.linux) << c.design;
    // An alternative equal to what the rule gives would be a needless entry, so each one must
    // differ from its ruleKey.
    for (const auto& a : KeyTable::alternatives()) EXPECT_NE(a.ruleKey, a.linuxKey) << a.designKey;
}
