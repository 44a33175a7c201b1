#pragma once

#include "core/settings/Settings.h"

#include <QLatin1String>
#include <QToolBar>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace varomel::app {

class CommandActions;
class CommandRouter;

// The main window's toolbar: the sidebar toggle, Back and Forward, the six file commands and the
// Recent and Favorites menus. Buttons hold only a command and go through the window's command router, so
// they are enabled exactly when their menu items are. The user's arrangement (which items, in
// which order, with fixed spaces) is kept under "MainToolbar"; identifiers this version does
// not know are passed over.
class MainToolbar : public QToolBar {
    Q_OBJECT
public:
    struct CommandItem {
        const char* identifier;
        const char* symbol;
        QLatin1String action;  // its key, shown in the tooltip, is the table's
    };
    static const std::vector<CommandItem>& commandItems();

    static constexpr const char* configurationKey = "MainToolbar";
    static constexpr const char* flexibleSpace = "flexibleSpace";
    static constexpr const char* space = "space";

    static std::vector<std::string> defaultItemIdentifiers();
    // Everything the customize dialog offers: the default items and a fixed space.
    static std::vector<std::string> allowedItemIdentifiers();
    // The stored arrangement without the identifiers not known here; the default when none is stored.
    static std::vector<std::string> storedItemIdentifiers(const Settings& settings);
    static void storeItemIdentifiers(Settings& settings, const std::vector<std::string>& identifiers);
    // The name of an item in the customize dialog.
    static std::string paletteLabel(const std::string& identifier);

    // The arrangement and the favourites and recent folders of its menus are those of `settings`;
    // a command's button is its row's action of `actions`, in the toolbar's words.
    MainToolbar(CommandActions& actions, Settings& settings, QWidget* parent = nullptr);

    // Lays the items out again from the stored arrangement.
    void rebuild();
    const std::vector<std::string>& shownItemIdentifiers() const { return shown_; }
    // The button's action of a command item, "back", "forward", "toggleSidebar", "recents" or
    // "favorites"; none when it is not shown.
    QAction* actionFor(const std::string& identifier) const;
    // Enables each button, and checks it, as its command's validation says.
    void validate();

private:
    QAction* addCommandButton(const std::string& identifier, const QString& label, const char* symbol, QLatin1String command,
                              const QString& toolTip);
    void addMenuButton(const std::string& identifier, const QString& label, const char* symbol, const QString& toolTip,
                       std::function<void(CommandRouter&, QMenu*)> fill);

    CommandActions& commands_;
    CommandRouter& router_;
    Settings& settings_;
    std::vector<std::string> shown_;
    std::vector<std::pair<std::string, QAction*>> actions_;
};

}  // namespace varomel::app
