/*
 * Turns a list of identifiers from the settings into a row of buttons, menus and gaps. The
 * constructor sets the look, connects to the router and calls rebuild(), which reads the list,
 * adds one item after another and ends with validate(). Every button is recorded in actions_ under
 * its identifier, and actionFor() and validate() work from that record alone. The static functions
 * hold the names, their order and their texts, and need no toolbar. Texts and icon directions are
 * read while building, so a change of language, layout direction or arrangement shows after the
 * next rebuild().
 */
#include "app/window/MainToolbar.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/MenuFillers.h"
#include "app/kit/KeyText.h"
#include "app/kit/PlainText.h"
#include "app/platform/SymbolIcons.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QSizePolicy>
#include <QToolButton>

#include <algorithm>

namespace varomel::app {

namespace {


// The command's key as the table gives it, written the way the menus show keys.
std::string keyOf(QLatin1String command) {
    return KeyText::leftToRight(KeyText::shown(KeyTable::linuxKey(Commands::shownKey(command)))).toStdString();
}

// The last line takes whatever the tests above do not, and "find" gets its text that way. A new
// entry in commandItems() needs a test here and in commandToolTip(), or it would be called Find.
std::string commandLabel(const std::string& identifier) {
    if (identifier == "copy") return L("Copy");
    if (identifier == "move") return L("Move||toolbar");
    if (identifier == "newFolder") return L("New Folder||toolbar");
    if (identifier == "trash") return L("Trash||toolbar");
    if (identifier == "breakdown") return L("Breakdown||toolbar");
    return L("Find||toolbar");
}

// The key text goes in place of %@: with F5 as the key, "copy" reads "Copy the selection to the
// other pane (F5)".
std::string commandToolTip(const std::string& identifier, QLatin1String command) {
    const std::string key = keyOf(command);
    if (identifier == "copy") return L("Copy the selection to the other pane (%@)", key);
    if (identifier == "move") return L("Move the selection to the other pane (%@)", key);
    if (identifier == "newFolder") return L("New folder in the active pane (%@)", key);
    if (identifier == "trash") return L("Move the selection to the Trash (%@)", key);
    if (identifier == "breakdown") return L("Folder breakdown in the other pane (%@)", key);
    return L("Find files in subfolders (%@)", key);
}

}  // namespace

const std::vector<MainToolbar::CommandItem>& MainToolbar::commandItems() {
    // Built once, on the first call, so the returned reference stays valid. The order here is the
    // order of the buttons in the default arrangement, and the identifiers are what gets stored,
    // so renaming one drops it from arrangements already saved.
    static const std::vector<CommandItem> items{{"copy", "copy", Commands::copyToOtherPane},
                                                {"move", "move", Commands::moveToOtherPane},
                                                {"newFolder", "newFolder", Commands::newFolder},
                                                {"trash", "trash", Commands::moveToTrash},
                                                {"breakdown", "breakdown", Commands::showFolderBreakdown},
                                                {"find", "find", Commands::findFiles}};
    return items;
}

// Gives twelve entries: three, the six commands, three more. The flexible space occurs twice, so
// identifiers in an arrangement need not be unique.
std::vector<std::string> MainToolbar::defaultItemIdentifiers() {
    std::vector<std::string> ids{"toggleSidebar", "navigation", flexibleSpace};
    for (const auto& item : commandItems()) ids.emplace_back(item.identifier);
    ids.insert(ids.end(), {flexibleSpace, "recents", "favorites"});
    return ids;
}

std::vector<std::string> MainToolbar::allowedItemIdentifiers() {
    auto ids = defaultItemIdentifiers();
    ids.emplace_back(space);
    return ids;
}

std::vector<std::string> MainToolbar::storedItemIdentifiers(const Settings& settings) {
    // The default stands in only for a missing value. A stored list that is empty, or holds
    // nothing but unknown identifiers, gives an empty toolbar. Order and duplicates are kept:
    // "copy", "xyz", "copy" comes back as "copy", "copy".
    auto stored = settings.store().stringList(configurationKey);
    if (!stored) return defaultItemIdentifiers();
    const auto allowed = allowedItemIdentifiers();
    std::vector<std::string> ids;
    for (const auto& id : *stored)
        if (std::find(allowed.begin(), allowed.end(), id) != allowed.end()) ids.push_back(id);
    return ids;
}

void MainToolbar::storeItemIdentifiers(Settings& settings, const std::vector<std::string>& identifiers) {
    // Writes the list unfiltered, since unknown identifiers are dropped on reading. A toolbar
    // already on screen changes when its rebuild() is called.
    settings.store().setValue(configurationKey, identifiers);
}

std::string MainToolbar::paletteLabel(const std::string& identifier) {
    if (identifier == "toggleSidebar") return L("Sidebar");
    if (identifier == "navigation") return L("Back/Forward");
    if (identifier == flexibleSpace) return L("Flexible Space");
    if (identifier == space) return L("Space");
    if (identifier == "recents") return L("Recent||toolbar");
    if (identifier == "favorites") return L("Favorites");
    // The six file commands share their button's label, so the dialog and the toolbar use the same
    // words.
    return commandLabel(identifier);
}

MainToolbar::MainToolbar(CommandActions& actions, Settings& settings, QWidget* parent)
    : QToolBar(parent), commands_(actions), router_(actions.router()), settings_(settings) {
    setObjectName(QString::fromLatin1(configurationKey));
    setWindowTitle(qs(L("Toolbar")));
    setMovable(false);
    setFloatable(false);
    // Must come before rebuild(), because addMenuButton() copies this style into its buttons.
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(20, 20));
    // The toolbar's own menu would offer to hide it, which nothing could undo.
    setContextMenuPolicy(Qt::PreventContextMenu);
    connect(&router_, &CommandRouter::revalidate, this, &MainToolbar::validate);
    rebuild();
}

QAction* MainToolbar::addCommandButton(const std::string& identifier, const QString& label, const char* symbol,
                                       QLatin1String command, const QString& toolTip) {
    QAction* action = commands_.action(command, {.text = label, .toolTip = toolTip}, this);
    action->setIcon(SymbolIcons::symbol(QString::fromLatin1(symbol)));
    action->setObjectName(qs(identifier));
    addAction(action);
    actions_.emplace_back(identifier, action);
    return action;
}

void MainToolbar::addMenuButton(const std::string& identifier, const QString& label, const char* symbol,
                                const QString& toolTip, std::function<void(CommandRouter&, QMenu*)> fill) {
    auto* menu = new QMenu(label, this);
    fillOnOpening(router_, menu, std::move(fill));
    auto* button = new QToolButton(this);
    button->setObjectName(qs(identifier));
    // A tool button added through addWidget() does not take on the toolbar's style, so it is set
    // by hand to match the command buttons.
    button->setToolButtonStyle(toolButtonStyle());
    // A press opens the menu at once; the button has no command of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership; the menu belongs to the toolbar, its parent.
    button->setMenu(menu);
    button->setIcon(SymbolIcons::symbol(QString::fromLatin1(symbol)));
    button->setText(label);
    button->setToolTip(toolTip);
    button->setAccessibleName(label);
    QAction* action = addWidget(button);
    actions_.emplace_back(identifier, action);
}

void MainToolbar::rebuild() {
    clear();
    // Emptied together with the toolbar, so that actionFor() and validate() never reach a button
    // of the previous layout.
    actions_.clear();
    shown_ = storedItemIdentifiers(settings_);
    for (const auto& id : shown_) {
        if (id == flexibleSpace) {
            auto* stretch = new QWidget(this);
            // Takes up spare width. With two of these, as in the default arrangement, the space
            // left over is shared between them and the command buttons sit between the two end
            // groups.
            stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(stretch);
        } else if (id == space) {
            auto* gap = new QWidget(this);
            gap->setFixedWidth(24);
            addWidget(gap);
        } else if (id == "toggleSidebar") {
            addCommandButton(id, qs(L("Sidebar")), "sidebar", Commands::toggleSidebar,
                             qs(L("Show or hide the sidebar (%@)", keyOf(Commands::toggleSidebar))));
        } else if (id == "navigation") {
            // Back points to where lines begin: to the right under right to left.
            const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
            // One stored identifier makes two buttons, recorded as "back" and "forward", so
            // actionFor("navigation") finds nothing. Right to left swaps the icons alone; the
            // commands and the order of adding stay.
            addCommandButton("back", qs(L("Back")), rtl ? "chevronRight" : "chevronLeft", Commands::goBack,
                             qs(L("Back (%@)", keyOf(Commands::goBack))));
            addCommandButton("forward", qs(L("Forward")), rtl ? "chevronLeft" : "chevronRight", Commands::goForward,
                             qs(L("Forward (%@)", keyOf(Commands::goForward))));
        } else if (id == "recents") {
            addMenuButton(id, qs(L("Recent||toolbar")), "clock", qs(L("Recently visited folders (opens in the active pane)")),
                          [this](CommandRouter& router, QMenu* menu) { RecentsMenu::fill(router, menu, settings_); });
        } else if (id == "favorites") {
            addMenuButton(id, qs(L("Favorites")), "star", qs(L("Favorite folders (opens in the active pane)")),
                          [this](CommandRouter& router, QMenu* menu) { FavoritesMenu::fill(router, menu, settings_, true); });
        } else {
            // An identifier that matches no item adds nothing.
            for (const auto& item : commandItems())
                if (id == item.identifier)
                    addCommandButton(id, qs(commandLabel(id)), item.symbol, item.action, qs(commandToolTip(id, item.action)));
        }
    }
    // New buttons get their state here instead of waiting for the router's next signal.
    validate();
}

QAction* MainToolbar::actionFor(const std::string& identifier) const {
    // With a duplicate identifier the first button is returned. Spaces are not recorded and so
    // give null.
    for (const auto& [id, action] : actions_)
        if (id == identifier) return action;
    return nullptr;
}

void MainToolbar::validate() {
    // Goes through every recorded entry, duplicates and the two menu buttons included.
    for (const auto& [id, action] : actions_) router_.validateAction(action);
}

}  // namespace varomel::app
