/*
 * Converts the sync options to and from JSON text and answers what a comparison asks of its
 * values: whether two snapshots differ, which side an action changes, how many entries hold each
 * kind of action. encode and decodeOptions reach to_json and from_json through nlohmann's
 * argument-dependent lookup, so those two must stay in the namespace of Options and agree on their
 * keys. The enumerations are spelled only in toRaw; reading searches those same spellings. Nothing
 * here keeps state between calls.
 */
#include "core/tools/FolderSyncTypes.h"

#include "core/model/StrictJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace varomel::FolderSync {
namespace {

using nlohmann::json;

// Parses by calling toRaw on each listed case, so the two directions cannot drift apart. A case
// left out of its array would still be written but refused when read.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(std::string_view raw, const std::array<Enum, N>& cases) {
    for (Enum c : cases)
        if (toRaw(c) == raw) return c;
    return std::nullopt;
}

template <typename Case>
std::size_t countOf(const std::vector<Entry>& entries) {
    // Walks the whole vector on every call, so the counts follow any change to the entries.
    return std::size_t(std::count_if(entries.begin(), entries.end(),
                                     [](const Entry& e) { return std::holds_alternative<Case>(e.action); }));
}

__int128 nanoseconds(const Date& d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d.time_since_epoch()).count();
}

}  // namespace

std::string_view toRaw(Direction d) {
    switch (d) {
    case Direction::leftToRight: return "leftToRight";
    case Direction::rightToLeft: return "rightToLeft";
    case Direction::bothWays: return "bothWays";
    }
    return {};
}

std::string_view toRaw(Comparison c) {
    switch (c) {
    case Comparison::sizeAndDate: return "sizeAndDate";
    case Comparison::size: return "size";
    case Comparison::date: return "date";
    }
    return {};
}

std::optional<Direction> directionFromRaw(std::string_view raw) { return fromRaw(raw, allDirections); }
std::optional<Comparison> comparisonFromRaw(std::string_view raw) { return fromRaw(raw, allComparisons); }

void to_json(json& j, const Options& o) {
    j = json::object();
    j["direction"] = toRaw(o.direction);
    j["comparison"] = toRaw(o.comparison);
    j["timeOffsetHours"] = o.timeOffsetHours;
    j["includeSubfolders"] = o.includeSubfolders;
    j["includeHidden"] = o.includeHidden;
    j["skipEmptyFolders"] = o.skipEmptyFolders;
    j["trashOrphans"] = o.trashOrphans;
    j["exclude"] = o.exclude;
}

void from_json(const json& j, Options& out) {
    Options o;  // filled completely before it replaces `out`, so a failure leaves `out` alone
    o.direction = StrictJson::enumeration(j, "direction", directionFromRaw);
    o.comparison = StrictJson::enumeration(j, "comparison", comparisonFromRaw);
    o.timeOffsetHours = StrictJson::integer(j, "timeOffsetHours", -maxTimeOffsetHours, maxTimeOffsetHours);
    o.includeSubfolders = StrictJson::boolean(j, "includeSubfolders");
    o.includeHidden = StrictJson::boolean(j, "includeHidden");
    o.skipEmptyFolders = StrictJson::boolean(j, "skipEmptyFolders");
    o.trashOrphans = StrictJson::boolean(j, "trashOrphans");
    o.exclude = StrictJson::string(j, "exclude");
    out = std::move(o);
}

std::string encode(const Options& options) { return json(options).dump(); }

Options decodeOptions(std::string_view text) { return json::parse(text).get<Options>(); }

std::optional<Side> targetSide(const Action& action) {
    return std::visit(
        [](const auto& a) -> std::optional<Side> {
            using T = std::decay_t<decltype(a)>;
            // The last branch takes whatever is not named here, so a new kind of action would
            // compile and silently have no target side.
            if constexpr (std::is_same_v<T, ActionCase::Add> || std::is_same_v<T, ActionCase::Update>) return a.to;
            else if constexpr (std::is_same_v<T, ActionCase::Trash>) return a.on;
            else return std::nullopt;
        },
        action);
}

bool Entry::isFolder() const {
    // With no left snapshot this may refer to an empty right one, hence the test of s before its
    // kind; an entry with neither is not a folder.
    const auto& s = left ? left : right;
    return s && s->kind == Snapshot::Kind::folder;
}

std::size_t CompareResult::addCount() const { return countOf<ActionCase::Add>(entries); }
std::size_t CompareResult::updateCount() const { return countOf<ActionCase::Update>(entries); }
std::size_t CompareResult::trashCount() const { return countOf<ActionCase::Trash>(entries); }
std::size_t CompareResult::conflictCount() const { return countOf<ActionCase::Conflict>(entries); }

__int128 timeDifference(const Snapshot& left, const Snapshot& right, const Options& options) {
    // Widened before multiplying, so the product is formed in 128 bits. With an offset of 1, 13:00
    // on the left and 12:00 on the right give a difference of 0.
    const __int128 offset = __int128(options.timeOffsetHours) * 3600 * 1'000'000'000;
    return nanoseconds(left.modified) - (nanoseconds(right.modified) + offset);
}

bool differ(const Snapshot& left, const Snapshot& right, const Options& options) {
    // One package is enough to rule out sizes: its recorded size is 0, so a package against a
    // 500-byte file would otherwise differ by size. Under Comparison::size such a pair never
    // differs.
    const bool packages = left.kind == Snapshot::Kind::package || right.kind == Snapshot::Kind::package;
    const bool sizes = !packages && left.size != right.size;
    const __int128 d = timeDifference(left, right, options);
    // The difference is signed, so both ends are tested: 2,000,000,001 ns either way counts,
    // whichever side is newer.
    const bool times = d > timeTolerance || d < -timeTolerance;
    switch (options.comparison) {
    case Comparison::sizeAndDate: return sizes || times;
    case Comparison::size: return sizes;
    case Comparison::date: return times;
    }
    return false;
}

}  // namespace varomel::FolderSync
