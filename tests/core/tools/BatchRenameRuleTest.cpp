/*
 * Pins down the JSON form of a batch rename rule: its keys, the order they are written in, and the
 * stored values that are refused. A rule is written by assigning it to a json value and read back
 * with get, so the tests exercise nlohmann's conversion hooks for the type. Every refusal has to
 * arrive as a json::exception.
 */
#include "core/tools/BatchRenameRule.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace varomel;
using nlohmann::json;

TEST(BatchRenameRule, WritesTheTenKeysInFieldOrderAndReadsThemBack) {
    BatchRenameRule rule;
    rule.nameTemplate = "[P]-[N]_[C]";
    rule.extensionTemplate = "";
    rule.find = "(\\d+)";
    rule.replace = "#$1";
    rule.useRegularExpression = true;
    rule.caseSensitive = true;
    rule.caseChange = BatchRenameRule::CaseChange::title;
    rule.counterStart = 1'000'000;
    rule.counterStep = 1'000;
    // Ten is the widest counter accepted: it reads back here, while the refusal cases further down
    // turn away 0 and 11.
    rule.counterDigits = 10;

    // ordered_json keeps insertion order while plain json sorts its keys, so only this type can
    // show the order in which the fields are written.
    const nlohmann::ordered_json ordered = rule;
    // JSON escapes the backslash, so (\d+) in the rule is written as (\\d+), which the raw strings
    // show exactly as dumped.
    const std::string expected =
        R"j({"nameTemplate":"[P]-[N]_[C]","extensionTemplate":"","find":"(\\d+)","replace":"#$1",)j"
        R"j("useRegularExpression":true,"caseSensitive":true,"caseChange":"title","counterStart":1000000,)j"
        R"j("counterStep":1000,"counterDigits":10})j";
    EXPECT_EQ(ordered.dump(), expected);
    EXPECT_EQ(json::parse(ordered.dump()).get<BatchRenameRule>(), rule);
    EXPECT_EQ(ordered.get<BatchRenameRule>(), rule);

    const json defaults = BatchRenameRule();
    EXPECT_EQ(defaults.at("caseChange"), "none");
    EXPECT_EQ(defaults.get<BatchRenameRule>(), BatchRenameRule());
}

TEST(BatchRenameRule, RefusesAMissingKeyAWrongTypeAndValuesOutOfRange) {
    const json good = BatchRenameRule();
    struct Case {
        const char* key;
        json value;  // null: the key is removed
    } cases[] = {
        {"nameTemplate", nullptr},
        {"counterDigits", nullptr},
        {"find", 3},
        {"useRegularExpression", 1},
        {"caseSensitive", "true"},
        {"caseChange", "Upper"},
        {"caseChange", "sentence"},
        {"counterStart", 1.5},
        {"counterStart", true},
        {"counterStart", 9223372036854775808ull},  // one past the 64-bit signed range
        {"counterStep", "1"},
        {"counterStep", 18446744073709551615ull},
        {"counterDigits", 0},
        {"counterDigits", 11},
        {"counterDigits", 18446744073709551615ull},
    };
    for (const auto& c : cases) {
        json bad = good;
        // Null is only a marker for removal, so no case here stores an actual null under a key.
        if (c.value.is_null()) bad.erase(c.key);
        else bad[c.key] = c.value;
        EXPECT_THROW(bad.get<BatchRenameRule>(), json::exception) << bad.dump();
    }
    EXPECT_THROW(json::array().get<BatchRenameRule>(), json::exception);
    // Unknown keys are ignored and the order of keys does not matter.
    json extra = good;
    extra["comment"] = "from a preset";
    EXPECT_EQ(extra.get<BatchRenameRule>(), BatchRenameRule());
    EXPECT_EQ(caseChangeFromRaw("lower"), BatchRenameRule::CaseChange::lower);
}

// The window offers starts from 0 and steps from 1, but a stored rule (a preset, an Ask step) may
// count down or from below zero: the swap of two names is start 2, step -1.
TEST(BatchRenameRule, AcceptsAnySixtyFourBitStartAndStep) {
    const json good = BatchRenameRule();
    // The extremes are accepted because reading a rule does no counting; overflow matters only
    // once a counter is expanded for an item.
    const std::int64_t cases[][2] = {
        {2, -1},
        {-2, 1},
        {0, 0},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& [start, step] : cases) {
        json stored = good;
        stored["counterStart"] = start;
        stored["counterStep"] = step;
        const auto rule = stored.get<BatchRenameRule>();
        EXPECT_EQ(rule.counterStart, start);
        EXPECT_EQ(rule.counterStep, step);
        // Comparing whole objects also shows that no other key was changed or added.
        EXPECT_EQ(json(rule), stored);
    }
}
