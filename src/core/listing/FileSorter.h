#pragma once

#include "core/model/FileItem.h"
#include "core/model/SortSpec.h"
#include "core/listing/SortKeys.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace varomel::FileSorter {

using FolderSizes = std::unordered_map<Path, std::int64_t>;

// The items in the order of `spec`: names in the interface language's order (letter case
// ignored, digit runs by value), ties by exact code points; other columns fall back to the
// name order in the same direction. Folders first in both directions when asked. Items that
// compare equal keep their input order. Never fails.
std::vector<FileItem> sorted(std::vector<FileItem> items, const SortSpec& spec, bool directoriesFirst,
                             const FolderSizes& folderSizes = {});

// The positions `subset` (indexes into `items`) in the order of `spec`, comparing the name keys
// made once for `items`: sorting a listing again compares bytes only.
std::vector<std::uint32_t> order(const std::vector<FileItem>& items, const SortKeys& keys, std::vector<std::uint32_t> subset,
                                 const SortSpec& spec, bool directoriesFirst, const FolderSizes& folderSizes = {});

// Bare names in the order `sorted` gives items by name, ascending; equal names keep their order.
std::vector<std::string> sortedNames(std::vector<std::string> names);

}  // namespace varomel::FileSorter
