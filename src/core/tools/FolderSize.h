#pragma once

#include "core/model/Path.h"
#include "core/operations/OperationContext.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

// Measures folder trees the way `du -x` counts them: logical sizes of regular files, every
// hard-linked file and every folder once, symbolic links never followed, other volumes never
// entered. Nothing here fails: what cannot be examined is counted as unreadable.
namespace varomel::FolderSize {

struct Result {
    std::int64_t bytes = 0;       // sum of st_size of the counted regular files
    std::int64_t files = 0;       // regular files counted
    std::int64_t folders = 0;     // folders below the measured one (itself not counted)
    std::int64_t unreadable = 0;  // entries that could not be examined, folders that could not be read
    std::int64_t cloudOnly = 0;   // files without local data; Linux has none, so always 0

    bool operator==(const Result&) const = default;
};

using Progress = std::function<void(const Result&)>;

// The totals of the tree under `folder`; no value when the context's token was cancelled during
// the walk. A folder that cannot be examined measures as all zeros. The walk goes through the
// context's file system, and its progress shows the items and bytes counted so far.
std::optional<Result> compute(const Path& folder, const OperationContext& context);

// Walks the tree under `folder` on `device` and adds its totals to `into` (not reset), sharing
// the seen hard links and folders (inode numbers) with the caller, so that several walks of one
// measurement count nothing twice. `progress` gets the running totals every 512 entries.
// Returns false when it stopped because the context's token is cancelled. Only the context's token
// and file system are used; the caller reports progress.
bool accumulate(const Path& folder, std::uint64_t device, std::unordered_set<std::uint64_t>& seenHardLinks,
                std::unordered_set<std::uint64_t>& seenFolders, Result& into, const OperationContext& context,
                const Progress& progress = [](const Result&) {});

// The same for several folders on `device`, one after another in one walk whose folders are
// spread over the same threads: `into[i]` gets the totals of `folders[i]` (added, not reset),
// exactly as calls of accumulate in that order would give them. `progress` gets a folder's
// running totals, and `measured` is told when a folder is done, in order.
bool accumulateEach(const std::vector<Path>& folders, std::uint64_t device, std::unordered_set<std::uint64_t>& seenHardLinks,
                    std::unordered_set<std::uint64_t>& seenFolders, std::vector<Result>& into, const OperationContext& context,
                    const std::function<void(std::size_t index, const Result&)>& progress,
                    const std::function<void(std::size_t index)>& measured);

}  // namespace varomel::FolderSize
