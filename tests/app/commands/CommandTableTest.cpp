#include "app/commands/Commands.h"

#include <QKeySequence>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varomel::app;

namespace {

QKeySequence key(const char* text) { return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText); }

}  // namespace

// Every key of the table works in the main window, so no two commands may share one; a clash names
// both commands.
TEST(CommandTable, NoKeyIsBoundToTwoCommands) {
    std::vector<std::string> none;
    EXPECT_EQ(Commands::keyClashes(Commands::all()), none);

    const std::vector<Command> clashing{
        {.id = Commands::saveDocument, .title = "Save", .key = "⌘S", .owner = CommandOwner::editor},
        {.id = Commands::newTab, .title = "New Tab", .key = "⌘T", .functionKey = "F5"},
        {.id = Commands::copyToOtherPane, .title = "Copy to Other Pane…", .key = "⌘S", .functionKey = "F5"},
    };
    EXPECT_EQ(Commands::keyClashes(clashing),
              (std::vector<std::string>{"Ctrl+S: saveDocument: and copyToOtherPane:", "F5: newTab: and copyToOtherPane:"}));
}

// The function key slot takes only a key of the bar; anything else there stops the table from
// compiling (`.functionKey = "⌘S"` is not a constant expression).
TEST(CommandTable, TheFunctionKeySlotTakesOnlyKeysOfTheBar) {
    static_assert(FunctionKey::isName("F1") && FunctionKey::isName("F5") && FunctionKey::isName("F10") &&
                  FunctionKey::isName("F12"));
    for (const char* other : {"⌘S", "⇧F6", "⌥F9", "F", "F0", "F13", "F1 ", "f5", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(FunctionKey::isName(other)) << (other ? other : "none");
}

// A key press finds its command in the table, by its key or by its function key, as Linux knows it.
TEST(CommandTable, KeysAndFunctionKeysLeadToTheirRows) {
    struct Case {
        const char* key;
        QLatin1String byKey;
        QLatin1String byFunctionKey;
    } cases[] = {
        {"Ctrl+Shift+N", Commands::newFolder, QLatin1String()},
        {"F7", QLatin1String(), Commands::newFolder},
        {"F5", QLatin1String(), Commands::copyToOtherPane},
        {"F10", QLatin1String(), Commands::terminate},
        {"Ctrl+Q", Commands::terminate, QLatin1String()},
        {"F9", Commands::toggleSidebar, QLatin1String()},  // Linux's key for Ctrl+Alt+S, not a key of the bar
        {"Return", Commands::openSelection, QLatin1String()},
        {"F2", QLatin1String(), QLatin1String()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Command* byKey = Commands::withKey(key(c.key));
        const Command* byFunctionKey = Commands::withFunctionKey(key(c.key));
        EXPECT_EQ(byKey ? QString(byKey->id) : QString(), QString(c.byKey));
        EXPECT_EQ(byFunctionKey ? QString(byFunctionKey->id) : QString(), QString(c.byFunctionKey));
    }
}

// The bar's keys in the order of their caps; the panes keep the bare keys that a text field types
// and the bar's keys that act on files, while the application's function keys work everywhere.
TEST(CommandTable, FunctionKeysInOrderAndWhichKeysThePanesKeep) {
    std::vector<std::string> caps;
    for (const Command* row : Commands::withFunctionKeys()) caps.push_back(row->functionKey.name());
    EXPECT_EQ(caps, (std::vector<std::string>{"F1", "F3", "F4", "F5", "F6", "F7", "F8", "F10"}));

    struct Case {
        QLatin1String id;
        const char* key;
        bool pane;
    } cases[] = {
        {Commands::copyToOtherPane, "F5", true},   {Commands::openSelection, "Return", true},
        {Commands::switchPane, "Tab", true},       {Commands::terminate, "F10", false},
        {Commands::showKeyboardShortcuts, "F1", false}, {Commands::toggleSidebar, "F9", false},
        {Commands::renameItem, "Shift+F6", false}, {Commands::newFolder, "Ctrl+Shift+N", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Commands::isPaneKey(*Commands::find(c.id), key(c.key)), c.pane) << c.key;
}
