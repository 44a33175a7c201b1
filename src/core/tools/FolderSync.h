#pragma once

#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"
#include "core/tools/FolderSyncTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Folder sync compares two folder trees, plans one action per relative path, and runs the part
// of the plan that the user keeps.
namespace varomel::FolderSync {

// Compares the trees under the two roots and plans one entry for every relative path where
// something is to be done or a conflict stops it, in depth-first order: a folder to be added
// before its contents, a folder to be trashed after them. Changes nothing on disk. A root that is
// a link is followed once; a root that is missing or not a folder refuses the comparison with a
// message (result.refusal) rather than being taken as empty. A cancelled comparison returns no
// entries. Both sides are read folder by folder as the comparison comes to them, so its memory
// grows with the depth and the widest folder, never with the size of the trees; readers on other
// threads may list the folders it comes to next (never on a network or FUSE volume). No
// recursion, so any depth is safe. Reads through the context's file system, which also says
// whether a side is case-insensitive: names there that differ only in letter case are one item,
// never an orphan beside its counterpart. Only the context's token is read.
CompareResult compare(const Path& left, const Path& right, const Options& options, const OperationContext& context);

// Why the two roots cannot be synced with each other: they are one folder, or one holds the other
// (also through a link, as the comparison follows a root that is a link). None when they lie
// apart or cannot be read. `compare` refuses with this sentence.
std::optional<std::string> rootsRefusal(const Path& left, const Path& right);

// Carries out the chosen entries of a comparison of `left` and `right` (conflicts among them are
// passed over): folders first, parents before children, then the copies, then the Trash. Every
// item is reached from its root through open folders, each checked to be a real folder: a folder
// that became a link since the comparison refuses its entries, and nothing is written outside the
// roots. Each item is proven unchanged since the comparison before it is touched, and each target
// volume is checked for room first. Copies run the transfer engine with this context, so their
// bytes show in the progress (whose byte total is the plan's) and Cancel stops a file midway.
// Replaced and orphaned items go to the context's trash. Never throws: every problem is in the
// report, which also holds the undo changes of everything done. With `compared`, the roots the
// comparison read (CompareResult::roots), a root that is another folder when the run opens it
// refuses the whole run: another account may have put its own in the user's folder's place.
OperationReport run(const std::vector<Entry>& entries, const Path& left, const Path& right,
                    const OperationContext& context,
                    const std::array<std::optional<FileIdentity>, 2>& compared = {});

// What is at `item` now, links not followed; no value when its status cannot be read.
std::optional<Snapshot> snapshot(const Path& item);

// The names in a real folder (a link to a folder is not one), unsorted, hidden ones included.
// No value and nothing recorded when `folder` is missing or not a real folder; no value and
// `relative` (a root's full path when empty) appended to result.unreadable when it cannot be read.
std::optional<std::vector<std::string>> listing(const Path& folder, const std::string& relative,
                                                CompareResult& result, FileSystem& fs = *FileSystem::system());

// Linux has no hidden attribute: an existing item is hidden when its name begins with ".".
bool isHidden(const Path& item);

}  // namespace varomel::FolderSync
