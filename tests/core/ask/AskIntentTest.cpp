/*
 * Checks how AskIntent is read from JSON, how its enum values map to raw names and back, and how
 * text from the server is prepared for display. The reading tests start from the smallest accepted
 * object and change one member at a time, so a refusal can be put down to that member. Reading is
 * strict: a wrong type, an unknown key or an unknown enum name makes fromJson return no value,
 * with no fallback to a default.
 */
#include "core/ask/AskIntent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace varomel;
using json = nlohmann::json;

namespace {

// The three required members and nothing else; removing one of them makes the object invalid.
json minimal() { return json::parse(R"({"operation": "count", "patterns": [], "destination": "none"})"); }

// Adds the member, or replaces it when minimal() already has it, as with operation, patterns and
// destination.
json with(const char* key, json value) {
    json j = minimal();
    j[key] = std::move(value);
    return j;
}

}  // namespace

TEST(AskIntent, MinimalObjectTakesTheDefaults) {
    auto intent = AskIntent::fromJson(minimal());
    ASSERT_TRUE(intent);
    AskIntent expected;
    expected.operation = AskIntent::Operation::count;
    expected.destination = AskIntent::Destination::none;
    EXPECT_EQ(*intent, expected);
    EXPECT_EQ(intent->source, AskIntent::Source::active);
    EXPECT_EQ(intent->scope, AskIntent::Scope::matching);
    EXPECT_FALSE(intent->inOtherPane);
    EXPECT_FALSE(intent->includeSubfolders);
    EXPECT_FALSE(intent->turnOn);
    EXPECT_FALSE(intent->limit);
}

TEST(AskIntent, EveryFieldIsRead) {
    // Texts are kept exactly as they arrive: the repeated and the empty pattern stay, the outer
    // spaces of the two replacement texts are not trimmed, and the empty reason stays an empty
    // text.
    auto intent = AskIntent::fromJson(json::parse(R"({
        "operation": "batchRename", "patterns": ["*.txt", "*.txt", ""], "destination": "path",
        "folderName": "~/Notes", "reason": "", "inOtherPane": true, "newName": "a b",
        "sortBy": "size", "turnOn": false, "textToReplace": " x", "replacement": "y ",
        "source": "both", "scope": "selection", "clarify": "Which?", "includeSubfolders": true,
        "limit": 100, "option": "breakdownFollowsCursor"})"));
    ASSERT_TRUE(intent);
    AskIntent expected{AskIntent::Operation::batchRename,
                       {"*.txt", "*.txt", ""},
                       AskIntent::Destination::path,
                       "~/Notes",
                       "",
                       true,
                       "a b",
                       SortColumn::size,
                       false,
                       " x",
                       "y ",
                       AskIntent::Source::both,
                       AskIntent::Scope::selection,
                       "Which?",
                       true,
                       100,
                       AskIntent::ViewOption::breakdownFollowsCursor};
    EXPECT_EQ(*intent, expected);
    auto other = expected;
    // Guards the equality operator itself: if it passed over clarify, the comparison above could
    // succeed with a wrong value.
    other.clarify = "Which one?";
    EXPECT_NE(other, expected);
}

TEST(AskIntent, MembersReadStrictly) {
    // Each row puts one value over the minimal object. A limit must be a whole number from 1 to
    // 100, so 5.0 and 1e2 pass while 5.5, 0 and 101 fail, and 18446744073709551615 checks a number
    // beyond the signed 64-bit range. Null counts as absent for the optional members tried here,
    // but not for operation or patterns. The keys comment and Operation are unknown and spoil the
    // object, even though its operation is valid.
    struct Case {
        const char* key;
        json value;
        bool valid;
    } cases[] = {
        {"limit", 5.0, true},      {"limit", 5.5, false},     {"limit", 0, false},
        {"limit", 101, false},     {"limit", -3, false},      {"limit", true, false},
        {"limit", "5", false},     {"limit", nullptr, true},  {"limit", 1e2, true},
        {"limit", 18446744073709551615ull, false},
        {"inOtherPane", 1, false}, {"inOtherPane", nullptr, true}, {"turnOn", nullptr, true},
        {"turnOn", 0, false},      {"includeSubfolders", "true", false},
        {"folderName", 42, false}, {"folderName", nullptr, true}, {"folderName", "", true},
        {"reason", json::array(), false}, {"clarify", json::object(), false},
        {"scope", "Matching", false}, {"scope", nullptr, true}, {"source", "", false},
        {"option", "hidden", false}, {"sortBy", "modified", false}, {"sortBy", "date", true},
        {"comment", nullptr, false}, {"Operation", "count", false},
        {"operation", "delete", false}, {"operation", "unsupported", true}, {"operation", nullptr, false},
        {"destination", "elsewhere", false}, {"destination", 1, false},
        {"patterns", nullptr, false}, {"patterns", "*.txt", false},
        {"patterns", json::array({"*.txt", 3}), false}, {"patterns", json::array({"*.txt", nullptr}), false},
    };
    for (const auto& c : cases) {
        auto intent = AskIntent::fromJson(with(c.key, c.value));
        EXPECT_EQ(intent.has_value(), c.valid) << c.key << " = " << c.value.dump();
    }
    // The table has shown these objects to be valid, so the results are dereferenced directly.
    EXPECT_EQ(AskIntent::fromJson(with("limit", 5.0))->limit, 5);
    EXPECT_EQ(AskIntent::fromJson(with("inOtherPane", nullptr))->inOtherPane, false);
    EXPECT_EQ(AskIntent::fromJson(with("folderName", ""))->folderName, "");
    EXPECT_EQ(AskIntent::fromJson(with("reason", "because"))->reason, "because");
}

TEST(AskIntent, RequiredMembersAndTheTopLevel) {
    for (const char* key : {"operation", "patterns", "destination"}) {
        json j = minimal();
        j.erase(key);
        EXPECT_FALSE(AskIntent::fromJson(j)) << key;
    }
    for (const char* text : {"[]", "\"count\"", "null", "{}", "5", "true"})
        EXPECT_FALSE(AskIntent::fromJson(json::parse(text))) << text;
}

TEST(AskIntent, RawValuesRoundTripAndQuestionsAreTheSeven) {
    int questions = 0;
    // The cast relies on the enumerators running from 0 to askOperationCount - 1 without gaps.
    for (std::size_t i = 0; i < askOperationCount; ++i) {
        auto operation = static_cast<AskIntent::Operation>(i);
        EXPECT_EQ(askOperationFromRaw(toRaw(operation)), operation);
        // True adds 1, so the sum is the number of operations that are questions.
        questions += isQuestion(operation);
    }
    EXPECT_EQ(questions, 7);
    EXPECT_TRUE(isQuestion(AskIntent::Operation::count));
    EXPECT_TRUE(isQuestion(AskIntent::Operation::compare));
    EXPECT_FALSE(isQuestion(AskIntent::Operation::sync));
    EXPECT_FALSE(isQuestion(AskIntent::Operation::openFile));
    EXPECT_EQ(toRaw(AskIntent::Operation::newFolderWithItems), "newFolderWithItems");
    EXPECT_EQ(toRaw(AskIntent::Destination::standardFolder), "standardFolder");
    EXPECT_EQ(askViewOptionFromRaw("functionKeyBar"), AskIntent::ViewOption::functionKeyBar);
    EXPECT_FALSE(askSourceFromRaw("Left"));
}

TEST(AskIntent, ServerTextIsShownCutAndWithItsControlsVisible) {
    std::string long_(600, 'a');
    EXPECT_EQ(AskIntent::shownServerText(long_), std::string(500, 'a'));
    // A cut never splits a character: 499 letters and a flag of two code points is 500 characters.
    std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    // The flag is eight bytes and two code points but one visible character, so 499 letters and
    // the flag fill the limit of 500 and only "bc" is cut.
    EXPECT_EQ(AskIntent::shownServerText(std::string(499, 'a') + flag + "bc"), std::string(499, 'a') + flag);
    // The input holds an escape character and U+202E, the right-to-left override; neither may be
    // left in its raw form, while the ordinary words around them must remain.
    auto shown = AskIntent::shownServerText("Which\x1b[2Jfolder\u202E?");
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find("\u202E"), std::string::npos);
    EXPECT_NE(shown.find("folder"), std::string::npos);
}
