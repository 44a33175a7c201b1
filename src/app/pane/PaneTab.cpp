/*
 * Keeps a tab's listing in step with its sort keys and moves places between its two history
 * stacks.
 */
#include "app/pane/PaneTab.h"

#include <atomic>

namespace varomel::app {

std::uint64_t PaneTab::nextSerial() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void PaneTab::setItems(std::vector<FileItem> newItems) {
    items = std::move(newItems);
    sortKeys_ = SortKeys(items);
}

void PaneTab::setItems(std::vector<FileItem> newItems, SortKeys keys) {
    items = std::move(newItems);
    // Keys belong to items by position, so a set of another size is made again.
    sortKeys_ = keys.size() == items.size() ? std::move(keys) : SortKeys(items);
}

void PaneTab::recordHistory(HistoryMode mode, const HistoryEntry& current, const Path& target) {
    switch (mode) {
    case HistoryMode::push:
        // A first load, or one of the folder already shown, adds no step.
        if (hasLoaded && target.native() != directory.native()) {
            back.push_back(current);
            forward.clear();
        }
        break;
    case HistoryMode::back:
        // With A on the back stack and B shown, going back puts B on forward and takes A off back.
        if (!back.empty()) {
            forward.push_back(current);
            back.pop_back();
        }
        break;
    case HistoryMode::forward:
        if (!forward.empty()) {
            back.push_back(current);
            forward.pop_back();
        }
        break;
    case HistoryMode::reload: break;
    }
}

}  // namespace varomel::app
