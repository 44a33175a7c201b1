#pragma once

#include "core/model/FileIdentity.h"
#include "core/model/TimeTolerance.h"
#include "core/model/FileItem.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The values that every step of folder sync shares: the user's options, what one side holds at a
// path, and the action planned for it.
namespace varomel::FolderSync {

enum class Direction { leftToRight, rightToLeft, bothWays };
enum class Comparison { sizeAndDate, size, date };

inline constexpr std::array<Direction, 3> allDirections{Direction::leftToRight, Direction::rightToLeft,
                                                       Direction::bothWays};
inline constexpr std::array<Comparison, 3> allComparisons{Comparison::sizeAndDate, Comparison::size,
                                                         Comparison::date};

std::string_view toRaw(Direction d);
std::string_view toRaw(Comparison c);
// Exact, case-sensitive match of the whole text; anything else gives no value.
std::optional<Direction> directionFromRaw(std::string_view raw);
std::optional<Comparison> comparisonFromRaw(std::string_view raw);

// A stored offset beyond a leap year of hours is corrupt, not a time zone: decoding refuses it.
inline constexpr std::int64_t maxTimeOffsetHours = 8784;

struct Options {
    Direction direction = Direction::leftToRight;
    Comparison comparison = Comparison::sizeAndDate;
    std::int64_t timeOffsetHours = 0;  // added to every right-side time before times are compared
    bool includeSubfolders = true;
    bool includeHidden = false;
    bool skipEmptyFolders = true;
    bool trashOrphans = false;
    std::string exclude;  // wildcard patterns separated by ";", matched case-insensitively

    bool operator==(const Options&) const = default;
};

// The stored JSON form: one object with all eight members. Decoding is strict: a missing member,
// a member of the wrong JSON type (a fraction for the hours, a string for a Boolean), an unknown
// direction or comparison, or hours beyond ±maxTimeOffsetHours throw nlohmann::json::exception;
// no member falls back to its default. Other members are ignored.
void to_json(nlohmann::json& j, const Options& options);
void from_json(const nlohmann::json& j, Options& options);
std::string encode(const Options& options);
Options decodeOptions(std::string_view text);  // throws nlohmann::json::exception

struct Snapshot {
    enum class Kind { file, folder, package, link };
    Kind kind = Kind::file;
    std::int64_t size = 0;  // a link's own size; 0 for folders and packages
    Date modified;          // the item's own modification time, to the nanosecond

    bool operator==(const Snapshot&) const = default;
};

enum class Side { left, right };

inline Side opposite(Side s) { return s == Side::left ? Side::right : Side::left; }

namespace ActionCase {
struct Add {
    Side to;
    bool operator==(const Add&) const = default;
};
struct Update {
    Side to;
    bool operator==(const Update&) const = default;
};
struct Trash {
    Side on;
    bool operator==(const Trash&) const = default;
};
struct Conflict {
    std::string reason;  // localised, shown to the user
    bool operator==(const Conflict&) const = default;
};
}  // namespace ActionCase

using Action = std::variant<ActionCase::Add, ActionCase::Update, ActionCase::Trash, ActionCase::Conflict>;

// The side an add, update or trash changes; no value for a conflict.
std::optional<Side> targetSide(const Action& action);

struct Entry {
    std::string path;  // relative to both roots, names (bytes) joined by "/"
    Action action;
    std::optional<Snapshot> left;
    std::optional<Snapshot> right;

    bool operator==(const Entry&) const = default;

    const std::string& id() const { return path; }
    // The left snapshot decides when present, so a package on the left against a folder on the
    // right is not a folder entry.
    bool isFolder() const;
};

struct CompareResult {
    std::vector<Entry> entries;
    // Folders that failed to list: a relative path, or a root's full path.
    std::vector<std::string> unreadable;
    // Folders that hold themselves, or a folder above them, through a mount (relative paths):
    // nothing is planned in them or for them.
    std::vector<std::string> loops;
    bool cancelled = false;
    // Set when a root is missing or not a folder: the comparison refused to run and planned nothing.
    std::optional<std::string> refusal;
    // The two roots compared, left then right: a run carries out the plan only in these folders.
    std::array<std::optional<FileIdentity>, 2> roots;

    std::size_t addCount() const;
    std::size_t updateCount() const;
    std::size_t trashCount() const;
    std::size_t conflictCount() const;
};

// Whether two snapshots of one path count as different under the options: sizes (never for a
// package) and/or modification times more than 2.0 s apart after the offset is applied.
bool differ(const Snapshot& left, const Snapshot& right, const Options& options);

// Left time minus (right time + offset), exactly, in nanoseconds. Wider than 64 bits so that no
// offset or date can overflow it.
__int128 timeDifference(const Snapshot& left, const Snapshot& right, const Options& options);
inline constexpr __int128 timeTolerance = modificationTimeTolerance;  // not different at exactly 2.0 s

}  // namespace varomel::FolderSync
