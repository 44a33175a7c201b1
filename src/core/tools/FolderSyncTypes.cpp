#include "tools/FolderSyncTypes.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace varomel::FolderSync {
namespace {

using nlohmann::json;

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(std::string_view raw, const std::array<Enum, N>& cases) {
    for (Enum c : cases)
        if (toRaw(c) == raw) return c;
    return std::nullopt;
}

const json& member(const json& j, const char* key) {
    if (!j.is_object()) throw json::type_error::create(302, "sync options must be an object", &j);
    return j.at(key);  // out_of_range when missing
}

bool boolMember(const json& j, const char* key) {
    const json& v = member(j, key);
    if (!v.is_boolean()) throw json::type_error::create(302, std::string(key) + " must be a boolean", &v);
    return v.get<bool>();
}

std::string stringMember(const json& j, const char* key) {
    const json& v = member(j, key);
    if (!v.is_string()) throw json::type_error::create(302, std::string(key) + " must be a string", &v);
    return v.get<std::string>();
}

template <typename Enum, std::size_t N>
Enum enumMember(const json& j, const char* key, const std::array<Enum, N>& cases) {
    auto raw = stringMember(j, key);
    if (auto value = fromRaw(raw, cases)) return *value;
    throw json::other_error::create(501, std::string(key) + " names no case: " + raw, &j.at(key));
}

std::int64_t hoursMember(const json& j) {
    const json& v = member(j, "timeOffsetHours");
    if (!v.is_number_integer()) throw json::type_error::create(302, "timeOffsetHours must be an integer", &v);
    // An unsigned value may not even fit the signed range, so it is bounded before conversion.
    const bool inRange = v.is_number_unsigned()
                             ? v.get<std::uint64_t>() <= std::uint64_t(maxTimeOffsetHours)
                             : v.get<std::int64_t>() >= -maxTimeOffsetHours && v.get<std::int64_t>() <= maxTimeOffsetHours;
    if (!inRange) throw json::out_of_range::create(406, "timeOffsetHours is out of range", &v);
    return v.get<std::int64_t>();
}

template <typename Case>
std::size_t countOf(const std::vector<Entry>& entries) {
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
    o.direction = enumMember(j, "direction", allDirections);
    o.comparison = enumMember(j, "comparison", allComparisons);
    o.timeOffsetHours = hoursMember(j);
    o.includeSubfolders = boolMember(j, "includeSubfolders");
    o.includeHidden = boolMember(j, "includeHidden");
    o.skipEmptyFolders = boolMember(j, "skipEmptyFolders");
    o.trashOrphans = boolMember(j, "trashOrphans");
    o.exclude = stringMember(j, "exclude");
    out = std::move(o);
}

std::string encode(const Options& options) { return json(options).dump(); }

Options decodeOptions(std::string_view text) { return json::parse(text).get<Options>(); }

std::optional<Side> targetSide(const Action& action) {
    return std::visit(
        [](const auto& a) -> std::optional<Side> {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, ActionCase::Add> || std::is_same_v<T, ActionCase::Update>) return a.to;
            else if constexpr (std::is_same_v<T, ActionCase::Trash>) return a.on;
            else return std::nullopt;
        },
        action);
}

bool Entry::isFolder() const {
    const auto& s = left ? left : right;
    return s && s->kind == Snapshot::Kind::folder;
}

std::size_t CompareResult::addCount() const { return countOf<ActionCase::Add>(entries); }
std::size_t CompareResult::updateCount() const { return countOf<ActionCase::Update>(entries); }
std::size_t CompareResult::trashCount() const { return countOf<ActionCase::Trash>(entries); }
std::size_t CompareResult::conflictCount() const { return countOf<ActionCase::Conflict>(entries); }

__int128 timeDifference(const Snapshot& left, const Snapshot& right, const Options& options) {
    const __int128 offset = __int128(options.timeOffsetHours) * 3600 * 1'000'000'000;
    return nanoseconds(left.modified) - (nanoseconds(right.modified) + offset);
}

bool differ(const Snapshot& left, const Snapshot& right, const Options& options) {
    const bool packages = left.kind == Snapshot::Kind::package || right.kind == Snapshot::Kind::package;
    const bool sizes = !packages && left.size != right.size;
    const __int128 d = timeDifference(left, right, options);
    const bool times = d > timeTolerance || d < -timeTolerance;
    switch (options.comparison) {
    case Comparison::sizeAndDate: return sizes || times;
    case Comparison::size: return sizes;
    case Comparison::date: return times;
    }
    return false;
}

}  // namespace varomel::FolderSync
