#pragma once

#include "core/model/FileItem.h"
#include "core/operations/OperationContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace varomel {

// What a search compares with the pattern.
enum class FileSearchMode {
    names,     // the names of the items
    contents,  // names, and the text of regular text files (see ContentTerms)
    tag,       // the tags of the items (FileTags): one of `tags` must be among them
};

struct FileSearchOptions {
    FileSearchOptions(std::string pattern, bool includeHidden, bool searchPackages, std::int64_t maxResults)
        : pattern(std::move(pattern)), includeHidden(includeHidden), searchPackages(searchPackages),
          maxResults(maxResults) {}

    // With "*" or "?" a wildcard pattern (several separated by ";"), otherwise text that the name
    // must contain; letter case and accents are ignored. Empty matches every item.
    std::string pattern;
    bool includeHidden;   // when false, hidden items and everything below hidden folders are left out
    bool searchPackages;  // Linux has no packages: every folder is searched
    std::int64_t maxResults;  // the search stops once this many matches were found (at least one)
    FileSearchMode mode = FileSearchMode::names;
    std::vector<std::string> tags;  // tag mode: the tag names that count, letter case ignored
    // Contents mode: how much of each file is read at most.
    std::int64_t contentLimit = 33'554'432;
    // When false, a match whose kind the listing told (see DirectoryReader::makeUnreadItem) comes
    // without its size and date: a window that shows a screenful of rows reads those, not the
    // status of every match, which would cost about as much as the rest of the search.
    bool readStatus = true;
};

struct FileSearchSummary {
    std::int64_t scanned = 0;            // items examined; the root is not one of them
    std::int64_t matched = 0;            // items handed to the caller
    std::int64_t unreadableFolders = 0;  // folders the walk could not read
    bool truncated = false;              // stopped because `matched` reached the limit
    bool cancelled = false;

    bool operator==(const FileSearchSummary&) const = default;
};

namespace FileSearch {

// Finds the items below `root` whose names match, walking the tree without following symbolic
// links, and hands them to `onResults` in batches (in the order of the walk, never empty, each
// match in exactly one batch) while the walk goes on: of up to about 200 items, at least every
// quarter of a second while matches keep coming. Never fails; a root that cannot be walked gives
// an empty summary. Files are read only in contents mode: regular files, never through a link,
// never a pipe or a device. Walks through the context's file system; its token is read every 256 items,
// and its progress counts the items examined.
FileSearchSummary run(const Path& root, const FileSearchOptions& options, const OperationContext& context,
                      const std::function<void(std::vector<FileItem>)>& onResults);

}  // namespace FileSearch

}  // namespace varomel
