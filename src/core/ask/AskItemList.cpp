/*
 * Builds lists that share another list's paths, and compares lists by value, skipping the paths
 * when both share the same items.
 */
#include "core/ask/AskItemList.h"

#include <algorithm>

namespace varomel {

AskItemList AskItemList::picked(std::vector<std::uint32_t> positions) const {
    AskItemList list;
    if (positions.empty()) return list;
    list.all_ = all_;
    // Positions in this list become positions among the shared paths: with picks {4, 7, 9}, asking
    // for {2, 0} gives {9, 4}. Each must be below `size()`; nothing checks it here.
    if (picks_)
        for (auto& position : positions) position = (*picks_)[position];
    // Every path in order is the list itself: it needs no positions.
    const bool everyPath = positions.size() == all_->size() &&
                           std::all_of(positions.begin(), positions.end(),
                                       [n = std::uint32_t{0}](std::uint32_t p) mutable { return p == n++; });
    if (!everyPath) list.picks_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(positions));
    return list;
}

bool operator==(const AskItemList& a, const AskItemList& b) {
    return a.sharesItemsWith(b) || std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const AskItemList& a, const std::vector<Path>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FlatPath& x, const Path& y) { return x == y; });
}

}  // namespace varomel
