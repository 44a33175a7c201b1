#pragma once

#include <QKeySequence>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <string>
#include <vector>

namespace varomel::app {

// Where in the command router's chain a command is carried out. Which handler of the application
// or of the main window carries it out, each handler says itself (its cases).
enum class CommandOwner {
    application,   // ApplicationCommands and the application delegate
    focusWidget,   // the focused file list or text field (Select All, Cut)
    editor,        // the text editor's window
    window,        // the main window: MainWindowController and the handlers it routes to
    findFiles,     // the Find Files window
};

// How the main window decides whether a command is on.
enum class CommandRule {
    own,            // the handler decides (its validateCommand names the command)
    always,         // on, also while a text field is edited: it never acts on the selection
    unlessEditing,  // on unless a text field of the window is edited
    selection,      // on when something is selected and no text field is edited
    checkmark,      // always on; the check mark shows the setting it toggles
};

// The sections of the Keyboard Shortcuts list, in the order it shows them.
enum class GuideSection { ask, functionKeys, panes, navigation, places, selection, files, breakdown, searchAndView, viewerAndEditor, app };

// One place where the Keyboard Shortcuts list shows a key. A section shows its keys in the order of
// their places; a key with an action starts a line that says it, a key without one joins the line
// of the key placed just before it ("Undo / redo": ⌘Z, then ⇧⌘Z).
struct GuideEntry {
    GuideSection section = GuideSection::ask;
    int place = 0;
    const char* action = nullptr;  // English key of what the line says
    bool functionKey = false;      // the row's function key is listed, not its key
};

// A key of the function key bar as designed: "F" and its number, 1 to 12. Written only as a
// literal, and checked as the table compiles: a key of another kind here ("⌘S", "⇧F6") does not
// compile, so a row cannot put its menu key on the bar by mistake.
class FunctionKey {
public:
    constexpr FunctionKey() = default;
    consteval FunctionKey(const char* name) : name_(name) {
        if (!isName(name)) throw "a function key of the bar is F1 to F12";
    }

    static constexpr bool isName(const char* name) {
        if (!name || name[0] != 'F' || name[1] < '1' || name[1] > '9') return false;
        if (name[2] == '\0') return true;
        return name[1] == '1' && name[2] >= '0' && name[2] <= '2' && name[3] == '\0';
    }
    // The key as designed ("F5"); nullptr for none.
    constexpr const char* name() const { return name_; }
    constexpr explicit operator bool() const { return name_ != nullptr; }

private:
    const char* name_ = nullptr;
};

// One command: everything about it but its layout in the menus. Rows are written with the names
// of their fields, so each key stands in the slot that says which kind it is.
struct Command {
    QLatin1String id;         // the action name the router delivers
    int tag = 0;              // tells apart items that share one id (Find, Find Next)
    const char* title = nullptr;        // English key of its menu title; "%@" is the application's name
    const char* key = nullptr;          // its key as designed ("⇧⌘N"), if any
    FunctionKey functionKey{};          // its key on the function key bar ("F5"), if any
    CommandOwner owner = CommandOwner::window;
    CommandRule rule = CommandRule::own;
    // Where the Keyboard Shortcuts list shows its keys; every key of a row is listed somewhere
    // unless the list's test names it as left out.
    std::vector<GuideEntry> guide{};
    // With a function key: its short title on the function key bar and the tooltip that says more
    // (English keys; "%@" is the application's name).
    const char* barTitle = nullptr;
    const char* barHelp = nullptr;
};

// The one table of commands. Menus, the toolbar, the function key bar, context menus, keys that
// dispatch by hand and every handler name commands by these constants, so an id is written once
// and a misspelt one does not compile.
namespace Commands {

inline constexpr QLatin1String orderFrontStandardAboutPanel{"orderFrontStandardAboutPanel:"};
inline constexpr QLatin1String showSettings{"showSettings:"};
inline constexpr QLatin1String terminate{"terminate:"};
inline constexpr QLatin1String newTab{"newTab:"};
inline constexpr QLatin1String newFolder{"newFolder:"};
inline constexpr QLatin1String newFolderWithSelection{"newFolderWithSelection:"};
inline constexpr QLatin1String newTextFile{"newTextFile:"};
inline constexpr QLatin1String openSelection{"openSelection:"};
inline constexpr QLatin1String openWithDefaultApp{"openWithDefaultApp:"};
inline constexpr QLatin1String openWithApplication{"openWithApplication:"};
inline constexpr QLatin1String showPackageContents{"showPackageContents:"};
inline constexpr QLatin1String revealInPane{"revealInPane:"};
inline constexpr QLatin1String quickLook{"quickLook:"};
inline constexpr QLatin1String duplicateItems{"duplicateItems:"};
inline constexpr QLatin1String renameItem{"renameItem:"};
inline constexpr QLatin1String moveToTrash{"moveToTrash:"};
inline constexpr QLatin1String saveDocument{"saveDocument:"};
inline constexpr QLatin1String saveDocumentAs{"saveDocumentAs:"};
inline constexpr QLatin1String closeTab{"closeTab:"};
inline constexpr QLatin1String performClose{"performClose:"};
inline constexpr QLatin1String undo{"undo:"};
inline constexpr QLatin1String redo{"redo:"};
inline constexpr QLatin1String cut{"cut:"};
inline constexpr QLatin1String copy{"copy:"};
inline constexpr QLatin1String paste{"paste:"};
inline constexpr QLatin1String pasteByMoving{"pasteByMoving:"};
inline constexpr QLatin1String selectAll{"selectAll:"};
inline constexpr QLatin1String deselectAll{"deselectAll:"};
inline constexpr QLatin1String invertSelection{"invertSelection:"};
inline constexpr QLatin1String selectByPattern{"selectByPattern:"};
inline constexpr QLatin1String deselectByPattern{"deselectByPattern:"};
inline constexpr QLatin1String copyItemNames{"copyItemNames:"};
inline constexpr QLatin1String copyItemPaths{"copyItemPaths:"};
inline constexpr QLatin1String performFindPanelAction{"performFindPanelAction:"};
inline constexpr QLatin1String findFiles{"findFiles:"};
inline constexpr QLatin1String focusFilter{"focusFilter:"};
inline constexpr QLatin1String toggleSidebar{"toggleSidebar:"};
inline constexpr QLatin1String toggleAskPanel{"toggleAskPanel:"};
inline constexpr QLatin1String toggleHiddenFiles{"toggleHiddenFiles:"};
inline constexpr QLatin1String toggleKindColumn{"toggleKindColumn:"};
inline constexpr QLatin1String toggleDirectoriesFirst{"toggleDirectoriesFirst:"};
inline constexpr QLatin1String toggleComfortableRows{"toggleComfortableRows:"};
inline constexpr QLatin1String toggleFunctionKeyBar{"toggleFunctionKeyBar:"};
inline constexpr QLatin1String runToolbarCustomizationPalette{"runToolbarCustomizationPalette:"};
inline constexpr QLatin1String sortByName{"sortByName:"};
inline constexpr QLatin1String sortBySize{"sortBySize:"};
inline constexpr QLatin1String sortByDate{"sortByDate:"};
inline constexpr QLatin1String sortByKind{"sortByKind:"};
inline constexpr QLatin1String refresh{"refresh:"};
inline constexpr QLatin1String swapPanes{"swapPanes:"};
inline constexpr QLatin1String sameFolderInOtherPane{"sameFolderInOtherPane:"};
inline constexpr QLatin1String toggleFullScreen{"toggleFullScreen:"};
inline constexpr QLatin1String goBack{"goBack:"};
inline constexpr QLatin1String goForward{"goForward:"};
inline constexpr QLatin1String goToParent{"goToParent:"};
inline constexpr QLatin1String switchPane{"switchPane:"};
inline constexpr QLatin1String focusSidebar{"focusSidebar:"};
inline constexpr QLatin1String goHome{"goHome:"};
inline constexpr QLatin1String goDesktop{"goDesktop:"};
inline constexpr QLatin1String goDocuments{"goDocuments:"};
inline constexpr QLatin1String goDownloads{"goDownloads:"};
inline constexpr QLatin1String goApplications{"goApplications:"};
inline constexpr QLatin1String grantFolderAccess{"grantFolderAccess:"};
inline constexpr QLatin1String goToFolder{"goToFolder:"};
inline constexpr QLatin1String openLocation{"openLocation:"};
inline constexpr QLatin1String addToFavorites{"addToFavorites:"};
inline constexpr QLatin1String removeFavorite{"removeFavorite:"};
inline constexpr QLatin1String addSelectionToFavorites{"addSelectionToFavorites:"};
inline constexpr QLatin1String removeSelectionFromFavorites{"removeSelectionFromFavorites:"};
inline constexpr QLatin1String ask{"ask:"};
inline constexpr QLatin1String viewFile{"viewFile:"};
inline constexpr QLatin1String editFile{"editFile:"};
inline constexpr QLatin1String copyToOtherPane{"copyToOtherPane:"};
inline constexpr QLatin1String moveToOtherPane{"moveToOtherPane:"};
inline constexpr QLatin1String batchRename{"batchRename:"};
inline constexpr QLatin1String calculateFolderSizes{"calculateFolderSizes:"};
inline constexpr QLatin1String showFolderBreakdown{"showFolderBreakdown:"};
inline constexpr QLatin1String syncFolders{"syncFolders:"};
inline constexpr QLatin1String applyRenamePreset{"applyRenamePreset:"};
inline constexpr QLatin1String runSyncPreset{"runSyncPreset:"};
inline constexpr QLatin1String toggleBreakdownFollowsCursor{"toggleBreakdownFollowsCursor:"};
inline constexpr QLatin1String compressItems{"compressItems:"};
inline constexpr QLatin1String extractArchive{"extractArchive:"};
inline constexpr QLatin1String performMiniaturize{"performMiniaturize:"};
inline constexpr QLatin1String previousPaneTab{"previousPaneTab:"};
inline constexpr QLatin1String nextPaneTab{"nextPaneTab:"};
inline constexpr QLatin1String showMainWindow{"showMainWindow:"};
inline constexpr QLatin1String showKeyboardShortcuts{"showKeyboardShortcuts:"};
inline constexpr QLatin1String reportBug{"reportBug:"};
inline constexpr QLatin1String requestFeature{"requestFeature:"};
inline constexpr QLatin1String showPrivacyPolicy{"showPrivacyPolicy:"};
inline constexpr QLatin1String openPlace{"openPlace:"};
inline constexpr QLatin1String openPlaceInOtherPane{"openPlaceInOtherPane:"};
inline constexpr QLatin1String openPlaceInNewTab{"openPlaceInNewTab:"};
inline constexpr QLatin1String revealPlace{"revealPlace:"};
inline constexpr QLatin1String addPlaceToFavorites{"addPlaceToFavorites:"};
inline constexpr QLatin1String ejectVolume{"ejectVolume:"};
inline constexpr QLatin1String removePreset{"removePreset:"};
inline constexpr QLatin1String showInActivePane{"showInActivePane:"};

// Every command, in no particular order.
const std::vector<Command>& all();
// The row of a command (the row with its tag where several share the id); none for an unknown id.
const Command* find(const QString& id, int tag = 0);
bool isOwnedBy(const QString& id, CommandOwner owner);
CommandRule ruleOf(const QString& id);

// The row's title in the interface language.
std::string title(const Command& command);
// Its function key bar title and tooltip in the interface language.
std::string barTitle(const Command& command);
std::string barHelp(const Command& command);
// A key as designed ("⇧⌘N", "F5") as Linux knows it; empty for none.
QKeySequence linuxKey(const char* designKey);
// The key that a button standing for the command names: its function key, else its key.
const char* shownKey(const QString& id);

// The row whose key is `key` (as Linux knows it); none when no row has it.
const Command* withKey(const QKeySequence& key);
// The row whose function key is `key` ("F5"); none when no row has it.
const Command* withFunctionKey(const QKeySequence& key);
// The rows that have a function key, in the order of their keys: the keys of the function key bar.
std::vector<const Command*> withFunctionKeys();
// Whether `key`, one of the row's keys, is left to the file panes: a bare key that a text field
// types (Return, Tab) or a function key of the bar that acts on files. The application's function
// keys (F1, F10) and keys chosen for Linux (F9) work in the whole window.
bool isPaneKey(const Command& row, const QKeySequence& key);
// Every key that two commands of `rows` share (all of the table's keys work in the main window),
// each as "Ctrl+S: saveDocument: and toggleSidebar:"; empty when every key has one command.
std::vector<std::string> keyClashes(const std::vector<Command>& rows);

}  // namespace Commands
}  // namespace varomel::app
