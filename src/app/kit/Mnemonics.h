#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

// Keyboard access to the menus: every title gets a mnemonic (Alt+letter), unique within its menu.
// The menu bar's items keep letters of their own in every language, given where the menus are
// laid out, so that an item added later takes a free letter and moves no other; every other
// title's (a favourite's, a recent folder's) is chosen afresh among the letters left, the way
// desktop environments assign them for applications whose translators cannot.
namespace varomel::app::Mnemonics {

// For each text, the position of the character to mark, or -1 when no choice of letters leaves
// one for it. Texts are plain (no "&" markers). First letters of the first word are preferred,
// then first letters of later words, then any letter or digit; earlier texts choose first,
// letters compare without case; a letter joined to its neighbours (in Arabic) is never marked,
// as the mark would break the joining; a text left without a letter may move others to other letters
// of their own. A text with a position in `kept` (-1: none) has that one, unless an earlier kept
// text has its letter, and is never moved for another.
QList<int> choose(const QList<QString>& texts, const QList<int>& kept = {});

// Gives the action `letter` as its mnemonic while the interface stays in the language it is in
// now (a letter of its title in that language), in every menu it is in: its first word starting
// with the letter, else the first place of the letter, in any case.
void keep(QAction* action, QChar letter);
// Where `keep` puts the letter in `text`; -1 when the text has none.
int positionOf(const QString& text, QChar letter);

// The text as a menu title: "&" doubled so it shows as itself, and the mnemonic marked.
QString marked(const QString& text, int position);
// A title as shown, without its markers: "&&" is a plain "&", a single "&" is dropped.
QString plain(const QString& title);

// Marks the visible items of a menu (separators and empty titles are left alone). Runs again
// whenever titles changed; a given set of titles always gets the same marks.
void assign(QMenu* menu);
// Marks the menu bar's titles; the application's own menu chooses last, so File, Edit, View…
// keep their usual letters.
void assign(QMenuBar* bar, QAction* applicationMenu = nullptr);

}  // namespace varomel::app::Mnemonics
