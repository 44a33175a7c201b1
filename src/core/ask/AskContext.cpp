/*
 * Compares two snapshots by their folders and active side, and converts a side to and from its raw
 * name.
 */
#include "core/ask/AskContext.h"

#include "core/paths/PathTools.h"

namespace varomel {

namespace {
// Both sides are canonicalised before the exact text comparison, so two spellings of one folder
// match.
bool sameFolder(const Path& a, const Path& b) {
    return PathTools::canonicalPath(a).native() == PathTools::canonicalPath(b).native();
}
}  // namespace

bool AskContext::showsSameFolders(const AskContext& other) const {
    return sameFolder(left, other.left) && sameFolder(right, other.right) && activeSide == other.activeSide;
}

std::string_view toRaw(AskContext::Side side) { return side == AskContext::Side::left ? "left" : "right"; }

std::optional<AskContext::Side> askSideFromRaw(std::string_view raw) {
    if (raw == "left") return AskContext::Side::left;
    if (raw == "right") return AskContext::Side::right;
    return std::nullopt;
}

}  // namespace varomel
