#pragma once

#include "core/ask/AskItemList.h"
#include "core/model/Path.h"

#include <optional>
#include <string_view>
#include <vector>

namespace varomel {

// Both panes at one moment, as the user sees them: left and right are the panes on the screen.
// Locations only: nothing here holds contents or attributes, and nothing relates the fields to
// each other (a selection need not be among the items; both sides may show one folder).
struct AskContext {
    enum class Side { left, right };

    Path left;
    Path right;
    Side activeSide = Side::left;
    AskItemList leftItems;
    AskItemList rightItems;
    AskItemList leftSelection;
    AskItemList rightSelection;
    Path home;
    bool hiddenShown = false;

    const Path& folder(Side side) const { return side == Side::left ? left : right; }
    const AskItemList& items(Side side) const { return side == Side::left ? leftItems : rightItems; }
    const AskItemList& selection(Side side) const {
        return side == Side::left ? leftSelection : rightSelection;
    }
    const Path& activeFolder() const { return folder(activeSide); }
    const Path& otherFolder() const { return folder(activeSide == Side::left ? Side::right : Side::left); }

    // Whether the two snapshots show the same folders on both sides (compared as real paths, so a
    // link and its folder are one; a vanished folder by its tidied path) with the same side
    // active. Items and selections are not compared: a plan's fingerprint answers for those.
    bool showsSameFolders(const AskContext& other) const;

    bool operator==(const AskContext&) const = default;
};

inline AskContext::Side opposite(AskContext::Side side) {
    return side == AskContext::Side::left ? AskContext::Side::right : AskContext::Side::left;
}

std::string_view toRaw(AskContext::Side side);
// The side whose raw name is exactly `raw` ("left" or "right").
std::optional<AskContext::Side> askSideFromRaw(std::string_view raw);

}  // namespace varomel
