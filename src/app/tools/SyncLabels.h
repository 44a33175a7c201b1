#pragma once

#include "core/tools/FolderSyncTypes.h"

#include <optional>
#include <string>

// The words of the Sync Folders window that name a side. Under right to left the right folder's
// column stands on the left of the window, so these words follow where a folder is shown, while
// the model's left and right, its rows and the stored direction never change.
namespace varomel::app::SyncLabels {

// "Left:" / "Right:" for the first (the left folder's) and second row of the folder grid.
std::string folderLabel(FolderSync::Side folder, bool rightToLeft);
// The title of the column that shows a folder's side of each row.
std::string sideColumnTitle(FolderSync::Side folder, bool rightToLeft);
// The time offset's label ("… %lld h", for the spin box) and tooltip, naming the right folder's side.
std::string offsetLabel(bool rightToLeft);
std::string offsetToolTip(bool rightToLeft);
// "Left → Right", "Right → Left", "Both Ways".
std::string directionLabel(FolderSync::Direction direction, bool rightToLeft);
// "Add → right", "Update ← left", "Trash on right", "Conflict".
std::string actionText(const FolderSync::Action& action, bool rightToLeft);
// A side of a row: "—" when it holds nothing; else a file's compact size and two spaces, then
// the modification date as a numeric date and short time, in the interface language.
std::string sideCell(const std::optional<FolderSync::Snapshot>& side);

}  // namespace varomel::app::SyncLabels
