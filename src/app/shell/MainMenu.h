#pragma once

class QMenu;
class QMenuBar;

namespace varomel::app {

// The menu bar: the one table of the main window's commands. Items hold only a command id;
// the command router finds who carries each out and validates the items when a menu opens.
// Titles are looked up once, when the bar is built; a new language needs a relaunch.
// Items that only exist on other desktops (services, hiding the application, zoom, bringing
// all windows to the front) are left out.
namespace MainMenu {

QMenuBar* build();

QMenu* appMenu();
QMenu* fileMenu();
QMenu* editMenu();
QMenu* viewMenu();
QMenu* goMenu();
QMenu* favoritesMenu();
QMenu* commandsMenu();
QMenu* windowMenu();
QMenu* helpMenu();

}  // namespace MainMenu
}  // namespace varomel::app
