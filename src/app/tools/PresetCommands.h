#pragma once

#include "app/errors/ErrorPresenter.h"
#include "app/tools/ToolWindowHost.h"
#include "core/model/Path.h"
#include "core/model/Uuid.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include <optional>
#include <vector>

class QWidget;

// Running saved presets: a rename preset opens Batch Rename on items with its rule, a sync preset
// opens Sync Folders on its folders with its options and compares at once. The main window's
// Presets menus and the sidebar's preset rows end here. UI thread only.
namespace varomel::app::PresetCommands {

// Opens Batch Rename for `urls` with the preset's rule. The window's folder is the items' parent
// when they share one, else `activeFolder`. Nothing happens without items.
void openRenamePreset(const RenamePreset& preset, const std::vector<Path>& urls, const Path& activeFolder,
                      const ToolWindowHost& host);

// The message when a preset's folders are not there: one line per missing folder, left first;
// none when both are folders.
std::optional<ErrorPresenter::Alert> missingFolders(const SyncPreset& preset);

// Opens Sync Folders for the preset's folders, sets its options and starts comparing. A folder
// that is not there stops it with a message naming each missing folder, the left one first. A
// Sync Folders window that compares or syncs is only brought forward.
void openSyncPreset(const SyncPreset& preset, const ToolWindowHost& host, QWidget* window = nullptr);

// A preset chosen by its identifier: from a menu or a sidebar row (files none), or with files
// dropped on its row. Sync presets are looked up first. A rename preset works on the dropped files,
// else on `selected`; with neither it says what to do. An unknown identifier does nothing.
void runPreset(const Uuid& id, const std::optional<std::vector<Path>>& files, const std::vector<Path>& selected,
               const Path& activeFolder, const ToolWindowHost& host, QWidget* window = nullptr);

}  // namespace varomel::app::PresetCommands
