#pragma once

#include "app/platform/MountTable.h"
#include "core/listing/FileSorter.h"
#include "core/listing/SortKeys.h"
#include "core/model/FileIdentity.h"
#include "core/model/FileItem.h"
#include "core/model/SortSpec.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varomel::app {

// One step of a tab's Back and Forward history: the folder, the row that was focused there (never
// the ".." row) and how far the list was scrolled.
struct HistoryEntry {
    Path url;
    std::optional<std::string> selectedName;
    double scrollY = 0;

    bool operator==(const HistoryEntry&) const = default;
};

// How a finished load changes the history.
enum class HistoryMode { push, back, forward, reload };

// Everything of one pane tab that survives switching to another tab and back. Its identity
// matters: a finished load is applied only to the very tab object it was started for. Holds state
// only; the pane reads and writes it. No Qt here.
class PaneTab {
public:
    explicit PaneTab(Path directory) : directory(std::move(directory)), serial(nextSerial()) {}
    PaneTab(const PaneTab&) = delete;
    PaneTab& operator=(const PaneTab&) = delete;

    Path directory;
    // Unique for the life of the process: work that outlives its tab can tell it from a new tab
    // that happens to take its place in memory.
    const std::uint64_t serial;
    std::vector<HistoryEntry> back;     // the most recent place is last
    std::vector<HistoryEntry> forward;  // the next place for Forward is last
    SortSpec sort;
    std::string filter;
    std::vector<FileItem> items;  // the last listing as read: no ".." row, unfiltered, unsorted
    FileSorter::FolderSizes folderSizes;
    std::set<std::string> selectedNames;
    double scrollY = 0;
    bool hasLoaded = false;

    // The name keys of `items`, made once per listing (see setItems).
    const SortKeys& sortKeys() const { return sortKeys_; }
    // The volume the folder lay on when it was listed (none on the root volume): once a folder is
    // gone, its volume can no longer be asked.
    std::optional<MountTable::Entry> volume;
    // The folder that was listed, when it stood still while it was read: work in the tab's folder
    // is done in that very folder, not in another put under its path since.
    std::optional<FileIdentity> identity;

    // Replaces the listing; the keys are made here unless given (they may be made off the UI thread).
    void setItems(std::vector<FileItem> newItems);
    void setItems(std::vector<FileItem> newItems, SortKeys keys);

    // Changes the history for a load of `target` that succeeded. `current` is the place being
    // left, taken before anything of the tab changed.
    void recordHistory(HistoryMode mode, const HistoryEntry& current, const Path& target);

private:
    static std::uint64_t nextSerial();
    SortKeys sortKeys_;
};

}  // namespace varomel::app
