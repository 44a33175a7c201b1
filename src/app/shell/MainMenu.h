#pragma once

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

QMenuBar* build(CommandActions& actions);

QMenu* appMenu(CommandActions& actions);
QMenu* fileMenu(CommandActions& actions);
QMenu* editMenu(CommandActions& actions);
QMenu* viewMenu(CommandActions& actions);
QMenu* goMenu(CommandActions& actions);
QMenu* favoritesMenu(CommandActions& actions);
QMenu* commandsMenu(CommandActions& actions);
QMenu* windowMenu(CommandActions& actions);
QMenu* helpMenu(CommandActions& actions);

}  // namespace MainMenu
}  // namespace varomel::app
