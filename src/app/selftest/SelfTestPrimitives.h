#pragma once

#include "app/selftest/SelfTestTask.h"
#include "core/model/Path.h"

#include <QPalette>
#include <QString>
#include <Qt>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace varomel::app {
class CommandRouter;
class MainWindowController;
class PaneViewController;
}  // namespace varomel::app

// What the check groups are written with, besides check() and skip() of the report.
namespace varomel::app::SelfTest {

// The names of the pane's rows as shown, without the ".." row.
std::vector<std::string> names(const PaneViewController* pane);

// Pauses the task; the event loop runs meanwhile.
inline Sleep wait(double seconds) { return sleep(seconds); }

// Evaluates the condition every 50 ms until it holds (true) or `timeout` seconds have passed on
// the monotonic clock; then evaluates it once more and gives that result. A timeout of zero,
// below zero or not finite evaluates it exactly once.
Task<bool> waitUntil(double timeout, std::function<bool()> condition);

// One key press and release on the window, through the window system's key path, so shortcuts
// and the focused widget see it as they see the keyboard.
void key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The window as drawn (its client area; the offscreen platform draws no frame) written as a PNG
// file, atomically; false when there was no image or it could not be written.
bool snapshot(QWidget* window, const Path& file);

// The fixed light palette that pictures are taken in, beside darkPalette() (the toolkit has no
// colour-scheme switch).
QPalette lightPalette();

// The text without the marks that isolate names and paths: U+200E, U+2066, U+2068 and U+2069.
std::string withoutIsolates(const std::string& text);
std::vector<std::string> withoutIsolates(const std::vector<std::string>& texts);

// Whether a shown text was made from the localised format of `key`, whatever was inserted: every
// fixed piece of the format between its placeholders occurs in the text. False for no text and
// for a format that is only placeholders.
bool matchesFormat(const std::optional<std::string>& shown, const std::string& key);

// The names in the order the panes list them (the interface language's collation: letter case
// ignored, digit runs by value); names that compare equal keep their order.
std::vector<std::string> paneOrder(std::vector<std::string> names);

// ["a", "b \"c\""]: a list of names as written in check names.
std::string listText(const std::vector<std::string>& names);

// A command's state as its menu item would show it now, asked through the command chain as the
// menu asks it through `router`; none when nothing in the application handles the command.
std::optional<bool> commandEnabled(const CommandRouter& router, const QString& command);

// Whether the application is active with this window in front, and asking the window system for
// that (it may refuse: ask, then wait for isFrontWindow).
bool isFrontWindow(QWidget* window);
void bringToFront(QWidget* window);

// The application's windows that are shown now: top-level widgets that are windows and visible,
// menus, other popups and tooltips left out.
std::vector<QWidget*> visibleWindows();
// The first of the application's windows titled exactly `title`, visible or (unless
// `visibleOnly`) not; nullptr when there is none.
QWidget* windowTitled(const std::string& title, bool visibleOnly);

// A dark palette for the dark snapshots; a window gets its usual palette back with QPalette().
QPalette darkPalette();

// Menu items of the window's menu bar. A title is compared as shown, without its mnemonic marks.
std::string menuTitle(const QAction* item);
// The first item of any top-level menu that sends `command`; nullptr when none does.
QAction* menuItem(QWidget* window, const QString& command);
// The items of the top-level menu titled `title`; empty when there is none.
std::vector<QAction*> menuItems(QWidget* window, const std::string& title);

// The names in a folder on disk, in the order the file system gives them; none when it cannot
// be read. Unlike names(), which reads a pane's rows.
std::vector<std::string> folderEntries(const Path& folder);

// Whether the pane's active tab shows exactly this folder (path texts compared as they are).
bool paneShows(PaneViewController* pane, const Path& folder);

bool contains(const std::vector<std::string>& names, const std::string& name);

// Writes the text as the file's whole content, made when missing; throws the system's error.
void writeFile(const Path& file, const std::string& text);
// Whether the file's whole content is exactly this text; a file that cannot be read is not.
bool readsExactly(const Path& file, const std::string& text);
// Whether anything has this name, a link that leads nowhere included.
bool exists(const Path& item);

// Every widget below `root` of type W, depth first in child order.
template <typename W>
std::vector<W*> descendants(QWidget* root);

}  // namespace varomel::app::SelfTest

#include <QWidget>

template <typename W>
std::vector<W*> varomel::app::SelfTest::descendants(QWidget* root) {
    std::vector<W*> found;
    if (!root) return found;
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        if (auto* match = qobject_cast<W*>(widget)) found.push_back(match);
        auto below = descendants<W>(widget);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}
