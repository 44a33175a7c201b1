/*
 * Pins down the sync options and the rules that decide whether two items differ. Options go to
 * JSON and back; reading is strict about missing members, types, spelling and range, but ignores
 * members it does not know. The second half feeds hand-made snapshots and entries to the
 * comparison and counting code, so no test here touches the disk. Most checks run from tables
 * whose first column names the case in a failure message.
 */
#include "core/tools/FolderSyncTypes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace varomel;
using namespace varomel::FolderSync;
using nlohmann::json;

namespace {

// Written out by hand rather than encoded from Options, so a changed member name or default makes
// the tests fail. Callers get their own copy to alter.
json defaultsJson() {
    return json::parse(R"({"direction":"leftToRight","comparison":"sizeAndDate","timeOffsetHours":0,
        "includeSubfolders":true,"includeHidden":false,"skipEmptyFolders":true,"trashOrphans":false,"exclude":""})");
}

}  // namespace

TEST(Options, DefaultsEncodeToAllEightMembersAndReadBack) {
    json j = Options{};
    EXPECT_EQ(j, defaultsJson());
    EXPECT_EQ(j.get<Options>(), Options{});

    // Each field is moved off its default, so one lost in encoding or decoding would come back as
    // the default and break the equality.
    Options o;
    o.direction = Direction::bothWays;
    o.comparison = Comparison::date;
    o.timeOffsetHours = -12;
    o.includeSubfolders = false;
    o.includeHidden = true;
    o.skipEmptyFolders = false;
    o.trashOrphans = true;
    o.exclude = "*.tmp; Build";
    EXPECT_EQ(decodeOptions(encode(o)), o);
}

TEST(Options, ExtraMembersAreIgnored) {
    json j = defaultsJson();
    j["colour"] = "blue";
    EXPECT_EQ(j.get<Options>(), Options{});
}

TEST(Options, StrictDecodingRefusesTheWholeObject) {
    struct Case {
        const char* what;
        const char* member;
        json value;  // null: the member is removed
    };
    // Some numbers are chosen for how they could slip through: 2.0 is stored as a floating-point
    // value although it is whole, the signed minimum has no positive counterpart for a check that
    // negates it, and the unsigned maximum would wrap to -1, a valid offset, if converted before
    // the range check.
    const Case cases[] = {
        {"missing exclude", "exclude", nullptr},
        {"missing direction", "direction", nullptr},
        {"missing hours", "timeOffsetHours", nullptr},
        {"capitalised direction", "direction", "LeftToRight"},
        {"unknown comparison", "comparison", "contents"},
        {"fractional hours", "timeOffsetHours", 1.5},
        {"integral-valued fraction", "timeOffsetHours", 2.0},
        {"hours as text", "timeOffsetHours", "3"},
        {"hours above range", "timeOffsetHours", maxTimeOffsetHours + 1},
        {"hours below range", "timeOffsetHours", -maxTimeOffsetHours - 1},
        {"hours at the signed minimum", "timeOffsetHours", std::numeric_limits<std::int64_t>::min()},
        {"hours beyond the signed maximum", "timeOffsetHours", std::numeric_limits<std::uint64_t>::max()},
        {"string for a Boolean", "includeHidden", "false"},
        {"number for a Boolean", "trashOrphans", 0},
        {"number for the exclude text", "exclude", 3},
        {"direction as a number", "direction", 0},
    };
    for (const auto& c : cases) {
        json j = defaultsJson();
        // Null stands for removal, so this table cannot test a member that is present with a null
        // value.
        if (c.value.is_null()) j.erase(c.member);
        else j[c.member] = c.value;
        EXPECT_THROW(j.get<Options>(), json::exception) << c.what;
    }
    EXPECT_THROW(decodeOptions("[]"), json::exception);
    // Text cut off midway raises a parse error, which shares the base class json::exception with
    // the type and range errors, so callers need to catch only one type.
    EXPECT_THROW(decodeOptions("{\"direction\":"), json::exception);
}

TEST(Options, HoursAtTheBoundsAreRead) {
    // Both bounds are inclusive; the table above shows that one hour further out is refused.
    for (std::int64_t hours : {maxTimeOffsetHours, -maxTimeOffsetHours}) {
        json j = defaultsJson();
        j["timeOffsetHours"] = hours;
        EXPECT_EQ(j.get<Options>().timeOffsetHours, hours);
    }
}

TEST(Options, EqualityTakesEveryFieldAndLetterCaseOfExclusions) {
    Options a, b;
    a.exclude = "*.TMP";
    b.exclude = "*.tmp";
    // Only the letter case of the pattern differs, and that already makes the options unequal.
    EXPECT_NE(a, b);
    b.exclude = "*.TMP";
    EXPECT_EQ(a, b);
    b.trashOrphans = true;
    EXPECT_NE(a, b);
}

TEST(Options, RawValuesMatchExactly) {
    for (auto d : allDirections) EXPECT_EQ(directionFromRaw(toRaw(d)), d);
    for (auto c : allComparisons) EXPECT_EQ(comparisonFromRaw(toRaw(c)), c);
    // Raw values are matched without case folding or trimming: a capital letter, a trailing space
    // and empty text each give no value.
    EXPECT_FALSE(directionFromRaw("LeftToRight"));
    EXPECT_FALSE(directionFromRaw("leftToRight "));
    EXPECT_FALSE(comparisonFromRaw(""));
}

namespace {

// The time is given in nanoseconds since the epoch, so cases can differ by a single nanosecond.
Snapshot snap(Snapshot::Kind kind, std::int64_t size, std::int64_t nanos) {
    return {kind, size, Date(std::chrono::nanoseconds(nanos))};
}

// Nanoseconds in one second, the unit for the times below.
constexpr std::int64_t s = 1'000'000'000;

}  // namespace

TEST(Differ, SizesTimesOffsetsAndPackages) {
    using K = Snapshot::Kind;
    const std::int64_t t = 1'700'000'000 * s;
    struct Case {
        const char* what;
        Snapshot left, right;
        std::int64_t offsetHours;
        bool sizeAndDate, size, date;
    };
    // Times may lie up to and including 2 s apart: t + 2 * s counts as equal, one nanosecond more
    // does not. The offset is added to the right side: t - 3600 * s with offset 1 becomes t again,
    // so nothing differs. Sizes count only between files, so 7 against a package's 0 is no
    // difference, while the 3 s gap is. The extreme offsets overflow 64 bits when turned into
    // nanoseconds, and must still come out as different dates rather than wrap round to a match.
    const Case cases[] = {
        {"equal", snap(K::file, 5, t), snap(K::file, 5, t), 0, false, false, false},
        {"exactly 2.0 s apart", snap(K::file, 5, t), snap(K::file, 5, t + 2 * s), 0, false, false, false},
        {"2.0 s and one nanosecond", snap(K::file, 5, t + 2 * s + 1), snap(K::file, 5, t), 0, true, false, true},
        {"2.5 s apart", snap(K::file, 5, t), snap(K::file, 5, t + 5 * s / 2), 0, true, false, true},
        {"sizes differ", snap(K::file, 5, t), snap(K::file, 6, t), 0, true, true, false},
        {"right an hour earlier, offset 1", snap(K::file, 5, t), snap(K::file, 5, t - 3600 * s), 1, false, false, false},
        {"right an hour earlier, offset 0", snap(K::file, 5, t), snap(K::file, 5, t - 3600 * s), 0, true, false, true},
        {"negative offset shifts right back", snap(K::file, 5, t), snap(K::file, 5, t + 3600 * s), -1, false, false, false},
        {"packages never differ in size", snap(K::package, 0, t), snap(K::package, 9, t), 0, false, false, false},
        {"file against package by date only", snap(K::file, 7, t), snap(K::package, 0, t + 3 * s), 0, true, false, true},
        {"largest offset against any date", snap(K::file, 5, t), snap(K::file, 5, t), std::numeric_limits<std::int64_t>::max(), true, false, true},
        {"smallest offset against any date", snap(K::file, 5, t), snap(K::file, 5, t), std::numeric_limits<std::int64_t>::min(), true, false, true},
    };
    // Each case runs under all three comparisons, so a size difference must stay unseen by date
    // and a date difference unseen by size.
    for (const auto& c : cases) {
        Options o;
        o.timeOffsetHours = c.offsetHours;
        o.comparison = Comparison::sizeAndDate;
        EXPECT_EQ(differ(c.left, c.right, o), c.sizeAndDate) << c.what;
        o.comparison = Comparison::size;
        EXPECT_EQ(differ(c.left, c.right, o), c.size) << c.what;
        o.comparison = Comparison::date;
        EXPECT_EQ(differ(c.left, c.right, o), c.date) << c.what;
    }
}

TEST(Entry, FolderTestLooksLeftFirstAndCountsIgnoreSides) {
    using K = Snapshot::Kind;
    Entry e{"a", ActionCase::Update{Side::right}, snap(K::package, 0, 0), snap(K::folder, 0, 0)};
    // The left snapshot decides when there is one: a package is not a folder, even though the
    // right side is one.
    EXPECT_FALSE(e.isFolder());
    e.left.reset();
    EXPECT_TRUE(e.isFolder());
    e.right.reset();
    // With neither side present the answer is false.
    EXPECT_FALSE(e.isFolder());

    CompareResult r;
    r.entries = {{"a", ActionCase::Add{Side::left}, {}, {}},
                 {"b", ActionCase::Add{Side::left}, {}, {}},
                 {"c", ActionCase::Add{Side::right}, {}, {}},
                 {"d", ActionCase::Conflict{"x"}, {}, {}}};
    // Two adds towards the left and one towards the right make 3, as the side plays no part in the
    // count.
    EXPECT_EQ(r.addCount(), 3u);
    EXPECT_EQ(r.conflictCount(), 1u);
    EXPECT_EQ(r.updateCount() + r.trashCount(), 0u);

    // Actions are equal only if both the case and its contents match: the same side under Add and
    // Update differs, and so do conflicts with different texts.
    EXPECT_NE(Action(ActionCase::Add{Side::left}), Action(ActionCase::Update{Side::left}));
    EXPECT_NE(Action(ActionCase::Conflict{"x"}), Action(ActionCase::Conflict{"y"}));
}
