#pragma once

#include "core/settings/Settings.h"

class QMenu;
class QMenuBar;

namespace varomel::app {

class CommandActions;

// The menu bar: the main window's commands laid out in menus. Its items are the window's actions
// (CommandActions), which hold only a command id; the command router finds who carries each out
// and validates the items when a menu opens.
// Titles are looked up once, when the bar is built; a new language needs a relaunch.
// Items that only exist on other desktops (services, hiding the application, zoom, bringing
// all windows to the front) are left out.
namespace MainMenu {

// The favourites, recent folders and presets its menus list are those of `settings`.
QMenuBar* build(CommandActions& actions, std::shared_ptr<Settings> settings);

QMenu* appMenu(CommandActions& actions);
QMenu* fileMenu(CommandActions& actions);
QMenu* editMenu(CommandActions& actions);
QMenu* viewMenu(CommandActions& actions);
QMenu* goMenu(CommandActions& actions, std::shared_ptr<Settings> settings);
QMenu* favoritesMenu(CommandActions& actions, std::shared_ptr<Settings> settings);
QMenu* commandsMenu(CommandActions& actions, std::shared_ptr<Settings> settings);
QMenu* windowMenu(CommandActions& actions);
QMenu* helpMenu(CommandActions& actions);

}  // namespace MainMenu
}  // namespace varomel::app
