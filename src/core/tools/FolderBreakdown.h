#pragma once

#include "core/model/Path.h"
#include "core/operations/OperationContext.h"
#include "core/tools/FolderSize.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a folder's size is made of: one entry per child, each child folder measured as a whole.
// All children of one breakdown share the seen folders and hard links, so nothing is counted
// twice across them, and the walk stays on the folder's own volume.
namespace varomel::FolderBreakdown {

struct Entry {
    Path url;
    std::string name;
    bool isDirectory = false;     // a link to a folder is not one
    bool isPackage = false;       // Linux has no packages
    bool isHidden = false;        // the name begins with "."
    bool isSymbolicLink = false;
    bool isOtherVolume = false;   // a folder with a volume mounted on it: never measured
    FolderSize::Result size;      // the totals so far
    bool isComplete = false;      // `size` is final

    bool operator==(const Entry&) const = default;
};

struct Report {
    Path folder;
    std::vector<Entry> entries;  // in the order of names in a listing (digit runs by value)
    bool isComplete = false;     // only in the report that compute returns

    std::int64_t totalBytes() const;
    std::int64_t totalFiles() const;
    // Each child folder counts itself as well, one on another volume included.
    std::int64_t totalFolders() const;
    std::int64_t unreadable() const;
    std::int64_t cloudOnly() const;
    // The entry's part of totalBytes (0 when the total is below 1 byte).
    double share(const Entry& entry) const;

    bool operator==(const Report&) const = default;
};

using Progress = std::function<void(const Report&)>;

// Lists the folder's children, reports them at once (files sized, folders pending), then measures
// the child folders one by one in entry order. Each finished folder is reported, and at most once
// per `interval` seconds the folder being measured with its running totals. Every report passed
// to `progress` is a copy the receiver may keep; none of them is complete. Returns the complete
// report, or no report when the context's token was cancelled. Throws SystemError when the folder
// cannot be examined or listed; nothing is reported then. Walks through the context's file system;
// the context's progress counts the child folders measured, with the bytes counted so far.
std::optional<Report> compute(const Path& folder, const OperationContext& context, double interval,
                              const Progress& progress);

}  // namespace varomel::FolderBreakdown
