#pragma once

#include <QList>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace varomel::app {

// The menus that follow stored lists. Each is emptied and filled afresh every time it opens,
// so it never goes stale and nothing needs telling when a list changes.

// Items that open folders (Commands::openLocation, the folder as the item's object). Folders
// whose names look alike are told apart by their full paths. Folders are not checked to exist.
QList<QAction*> locationItems(QMenu* menu, const std::vector<std::filesystem::path>& folders);

// The folder that an item made by locationItems() stands for.
std::filesystem::path locationOf(const QAction* item);

// Makes the menu's items with `fill` each time it opens, then validates them as in any menu of
// commands, before it shows. (Items made while the menu is opening would show unvalidated the
// first time: the validation they connect is not called for the signal they were made during.)
void fillOnOpening(QMenu* menu, std::function<void(QMenu*)> fill);

namespace FavoritesMenu {
void fill(QMenu* menu, bool includeAdd);
}
namespace RecentsMenu {
void fill(QMenu* menu);
}
namespace PresetsMenu {
void fill(QMenu* menu, bool isRename);
}

}  // namespace varomel::app
