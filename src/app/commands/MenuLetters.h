#pragma once

#include <QChar>
#include <QString>

class QAction;
class QMenu;

#include <optional>
#include <string>

// The underlined letters of the menu bar's items in each language but English, whose letters are
// written where the menus are laid out (MainMenu.cpp). Each is unique within its menu and stays
// when an item is added, so Alt and the same letters lead to the same item in every release.
namespace varomel::app::MenuLetters {

// An item's key: its command and tag ("newTab:#0"); for a menu "menu:" and its English title;
// for the disabled item that stands for an empty list, `emptyKey`.
QString itemKey(const QString& command, int tag);
QString menuKey(const std::string& englishTitle);
inline constexpr const char* emptyKey = "empty";

// Marks `menu` as the one titled `englishTitle` in English, where its items find their letters.
void setTitle(QMenu* menu, const std::string& englishTitle);
// The English title `menu` was marked with; "" for none.
std::string titleOf(const QMenu* menu);

// Has `action`, an item of the menu titled `menu` in English ("" for the menu bar), keep its
// letter in the interface language: `english` in English (none for 0), else the language's own
// from the table.
void keep(QAction* action, const std::string& menu, const QString& item, char english);

// The letter the item keeps in `language` in the menu titled `menu` in English ("" for the menu
// bar's titles); none where the language gives it none.
std::optional<QChar> of(const std::string& language, const std::string& menu, const QString& item);

}  // namespace varomel::app::MenuLetters
