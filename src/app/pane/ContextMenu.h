#pragma once

#include "app/platform/OpenWith.h"
#include "core/model/FileItem.h"
#include "core/settings/Settings.h"

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

// The menu of a secondary click on a file list: the file commands in a fixed order, with "Open
// With" for one file, "Extract" for one ZIP archive and one favourites item that depends on the
// selected folders; with no item (a click beside the rows, or on ".."), the pane's own menu, for
// its folder. Items carry only their command; the window's validation enables them when the menu
// opens.
namespace varomel::app {
class CommandActions;
}

namespace varomel::app::ContextMenu {

// At most this many applications are offered under "Open With".
inline constexpr std::size_t maximumApplications = 20;

// Where the applications for a file come from (the desktop's registry: OpenWith::applicationsFor).
using ApplicationLister = std::function<std::vector<OpenWith::Application>(const Path& file, std::size_t limit)>;

// A new menu for the selected items (never ".."), or the folder's menu for none, with "Open With" listing what `applications`
// gives; the focused item changes nothing. Its items are the rows' actions of `actions`, in the
// menu's words where it words them differently. Folders
// are offered to or taken from the favourites of `settings`. The caller owns it.
QMenu* build(CommandActions& actions, const std::vector<FileItem>& selected, const std::optional<FileItem>& focused,
             const ApplicationLister& applications, const Settings& settings, QWidget* parent = nullptr);

}  // namespace varomel::app::ContextMenu
