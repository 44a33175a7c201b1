/*
 * Turns an HTTP status and raw body into an AskReply with AskReply::parse and compares the result
 * with a reply built through form() or refused(). The status picks the rule: 200 needs a
 * well-formed answer, 403 must say "off", 429 falls back to the daily limit, and 400 and 5xx do
 * not depend on the body. Whatever fits no rule has to end as badReply. The last test checks that
 * the raw names of AskUnclear convert there and back.
 */
#include "core/ask/AskReply.h"

#include <gtest/gtest.h>

#include <string>

using namespace varomel;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Spliced into larger bodies as a bare JSON value. It has to describe the same intent as
// countForm(), or the accepted cases fail.
const std::string intent = R"({"operation": "copy", "patterns": ["*.pdf"], "destination": "otherPane"})";

AskReply countForm(std::optional<AskUnclear> unclear = std::nullopt) {
    AskIntent expected;
    expected.operation = AskIntent::Operation::copy;
    expected.patterns = {"*.pdf"};
    expected.destination = AskIntent::Destination::otherPane;
    return AskReply::form(expected, unclear);
}

}  // namespace

TEST(AskReply, StatusAndBodyGiveOneReply) {
    const auto badReply = AskReply::refused(AskRefusal::badReply);
    // A 200 body passes only as an object with an intent and, if wanted, an unclear that is null
    // or an exactly spelled name. An additional key such as "note" spoils the whole answer, even
    // when its value is null.
    struct Case {
        int status;
        std::string body;
        AskReply expected;
    } cases[] = {
        {200, "{\"intent\": " + intent + "}", countForm()},
        {200, "{\"intent\": " + intent + ", \"unclear\": null}", countForm()},
        {200, "{\"intent\": " + intent + ", \"unclear\": \"files\"}", countForm(AskUnclear::files)},
        {200, "{\"unclear\": \"newName\", \"intent\": " + intent + "}", countForm(AskUnclear::newName)},
        {200, "{\"intent\": " + intent + ", \"unclear\": \"Files\"}", badReply},
        {200, "{\"intent\": " + intent + ", \"unclear\": \"everything\"}", badReply},
        {200, "{\"intent\": " + intent + ", \"unclear\": 1}", badReply},
        {200, "{\"intent\": " + intent + ", \"error\": \"off\"}", badReply},
        {200, "{\"intent\": " + intent + ", \"note\": null}", badReply},
        {200, "{\"unclear\": \"files\"}", badReply},
        {200, "{}", badReply},
        {200, "{\"intent\": null}", badReply},
        {200, "{\"intent\": []}", badReply},
        {200, R"({"intent": {"operation": "delete", "patterns": [], "destination": "none"}})", badReply},
        {200, "[" + intent + "]", badReply},
        {200, "\"copy\"", badReply},
        {200, "", badReply},
        {200, "{\"intent\": " + intent, badReply},
        {200, "{\"intent\": " + intent + "} trailing", badReply},
        // Not UTF-8: one stray byte inside a string of an otherwise valid answer.
        {200, R"({"intent": {"operation": "copy", "patterns": ["a)" "\xFF" R"("], "destination": "none"}})", badReply},
        {403, R"({"error": "off"})", AskReply::refused(AskRefusal::off)},
        {403, R"({"error": "Off"})", badReply},
        {403, R"({"error": "daily"})", badReply},
        {403, "", badReply},
        {429, R"({"error": "monthlyCap"})", AskReply::refused(AskRefusal::monthlyCap)},
        {429, R"({"error": "daily"})", AskReply::refused(AskRefusal::dailyLimit)},
        {429, R"({"error": 1})", AskReply::refused(AskRefusal::dailyLimit)},
        {429, "<html>busy</html>", AskReply::refused(AskRefusal::dailyLimit)},
        {400, "{\"intent\": " + intent + "}", AskReply::refused(AskRefusal::badRequest)},
        {400, "", AskReply::refused(AskRefusal::badRequest)},
        {500, "", AskReply::refused(AskRefusal::unavailable)},
        {503, R"({"error": "off"})", AskReply::refused(AskRefusal::unavailable)},
        {599, "", AskReply::refused(AskRefusal::unavailable)},
    };
    for (const auto& c : cases) EXPECT_EQ(AskReply::parse(c.status, bytes(c.body)), c.expected) << c.status << " " << c.body;

    // A perfectly good body does not rescue an unexpected status. 499 and 600 sit just outside the
    // 5xx range, and 201 and 204 show that success other than 200 is refused too.
    for (int status : {499, 600, 201, 204, 301, 302, 401, 404, 0, -1, 100})
        EXPECT_EQ(AskReply::parse(status, bytes("{\"intent\": " + intent + "}")), badReply) << status;
}

TEST(AskReply, DeeplyNestedBodyIsOnlyABadReply) {
    // The brackets balance, so this is well-formed JSON of 65536 bytes and 32768 levels. Parsing
    // has to come back with a refusal instead of exhausting the stack.
    std::string nested(32 * 1024, '[');
    nested += std::string(32 * 1024, ']');
    EXPECT_EQ(AskReply::parse(200, bytes(nested)), AskReply::refused(AskRefusal::badReply));
    std::string objects;
    // Here each level is an object under the key "intent", so the outermost one has the expected
    // key. The final "{}" closes itself, which leaves 8000 braces to close.
    for (int i = 0; i < 8000; ++i) objects += "{\"intent\":";
    EXPECT_EQ(AskReply::parse(200, bytes(objects + "{}" + std::string(8000, '}'))),
              AskReply::refused(AskRefusal::badReply));
}

TEST(AskReply, UnclearRawValues) {
    // A value added to AskUnclear has to be added to this list by hand to be covered.
    for (auto unclear : {AskUnclear::files, AskUnclear::destination, AskUnclear::folderName, AskUnclear::newName,
                         AskUnclear::option})
        EXPECT_EQ(askUnclearFromRaw(toRaw(unclear)), unclear);
    EXPECT_FALSE(askUnclearFromRaw("Files"));
    EXPECT_FALSE(askUnclearFromRaw(""));
}
