#pragma once

#include <QList>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace varomel {
class Settings;
}

namespace varomel::app {

class CommandRouter;

// The menus that follow stored lists. Each is emptied and filled afresh every time it opens,
// so it never goes stale and nothing needs telling when a list changes. Their items send and
// validate through `router`.

// Items that open folders (Commands::openLocation, the folder as the item's object). Folders
// whose names look alike are told apart by their full paths. Folders are not checked to exist.
QList<QAction*> locationItems(CommandRouter& router, QMenu* menu, const std::vector<std::filesystem::path>& folders);

// The folder that an item made by locationItems() stands for.
std::filesystem::path locationOf(const QAction* item);

// Makes the menu's items with `fill` each time it opens, then validates them as in any menu of
// commands, before it shows. (Items made while the menu is opening would show unvalidated the
// first time: the validation they connect is not called for the signal they were made during.)
void fillOnOpening(CommandRouter& router, QMenu* menu, std::function<void(CommandRouter&, QMenu*)> fill);

namespace FavoritesMenu {
// With `includeAdd`, Add Current Folder to Favorites follows the favourites: `add`, the window's
// action for it, where the menu is the menu bar's; else an item of the menu's own.
void fill(CommandRouter& router, QMenu* menu, const Settings& settings, bool includeAdd, QAction* add = nullptr);
}
namespace RecentsMenu {
void fill(CommandRouter& router, QMenu* menu, const Settings& settings);
}
namespace PresetsMenu {
void fill(CommandRouter& router, QMenu* menu, const Settings& settings, bool isRename);
}

}  // namespace varomel::app
