/*
 * Checks a feedback report from its validation to the answer the user gets. The first tests cover
 * the message problem() gives and the email check, the next the JSON that toJson builds, and the
 * last how FeedbackClient::send turns a transport's status or exception into a FeedbackResult. A
 * fake transport keeps the bodies it is given, so the tests can also tell that a report was sent
 * once or not at all. Messages are compared as English text, so the language has to be set first.
 */
#include "core/server/FeedbackClient.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/Base64.h"
#include "core/model/CancellationToken.h"

#include "support/FakeTransport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace varomel;
using test::FakeTransport;

namespace {

// Sets the language and text direction through static calls, because the messages are compared
// word for word. It has no destructor, so nothing is put back when it goes out of scope.
struct English {
    English() {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        DisplayText::setInterfaceIsRightToLeft(false);
    }
};

const Uuid id = *Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
const std::string emoji = "\xF0\x9F\x90\x9E";  // one character, two UTF-16 units

// The images are identical three-byte fillers, since the cases that use them depend on their
// number and not on their content.
FeedbackReport report(const std::string& title, const std::string& details, const std::string& email = "",
                      std::size_t images = 0) {
    return FeedbackReport(id, FeedbackReport::Kind::bug, title, details, email, "0.1.0", "Debian 12", "en",
                          std::vector<FeedbackImage>(images, FeedbackImage{"image/png", {1, 2, 3}}));
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(FeedbackReport, ProblemsInTheirOrder) {
    English en;
    const std::string title = "Copy stops";
    const std::string details = "It stops at 50%.";
    // The title limit of 200 counts UTF-16 units, not bytes or characters: 100 emoji are 400 bytes
    // but 200 units and pass, while 101 are 202 units and fail. Where two things are wrong the
    // earlier check wins: an empty title is named before empty details, a long title before a bad
    // email. Text made only of white space counts as empty, which is a problem for title and
    // details but fine for the email.
    struct Case {
        FeedbackReport report;
        std::optional<std::string> problem;
    } cases[] = {
        {report(title, details), std::nullopt},
        {report("", ""), "Add a short title."},
        {report(" \n\t", details), "Add a short title."},
        {report(std::string(200, 't'), details), std::nullopt},
        {report(std::string(201, 't'), details), "Keep the title under 200 characters."},
        {report(repeat(emoji, 100), details), std::nullopt},
        {report(repeat(emoji, 101), details), "Keep the title under 200 characters."},
        {report(title, "  "), "Describe what happened or what you’d like."},
        {report(title, std::string(5000, 'd')), std::nullopt},
        {report(title, std::string(5001, 'd')), "Keep the description under 5000 characters."},
        {report(title, details, "", 3), std::nullopt},
        {report(title, details, "me@example.org", 4), "Add at most 3 images."},
        {report(title, details, "not an address"),
         "The email address doesn’t look right. Leave it empty if you don’t need an answer."},
        {report(std::string(201, 't'), details, "not an address"), "Keep the title under 200 characters."},
        {report(title, details, " \n "), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.report.problem(), c.problem) << c.report.title;
}

TEST(FeedbackReport, LooksLikeEmail) {
    const std::string long_ = std::string(188, 'a') + "@example.org";  // 200 units
    struct Case {
        std::string text;
        bool looks;
    } cases[] = {
        {"me@example.org", true},
        {"first.last+tag@mail.example.co.uk", true},
        {"ü@bücher.de", true},
        {long_, true},
        {"a" + long_, false},
        {"me@localhost", false},
        {"me@.example.org", false},
        {"me@example.org.", false},
        {"me@example..org", false},
        {"@example.org", false},
        {"me@you@example.org", false},
        {"me@exam ple.org", false},
        {"me@example.org\n", false},
        {"me\u00A0x@example.org", false},
        {"", false},
        {"plain", false},
    };
    // The text is judged as it stands, without trimming, so a trailing newline fails, and a
    // no-break space counts as white space too.
    for (const auto& c : cases) EXPECT_EQ(FeedbackReport::looksLikeEmail(c.text), c.looks) << c.text;
}

TEST(FeedbackReport, BodyHasItsNineMembers) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0, 0xFF, 0x10};
    // Padding around the texts shows that they are trimmed, an email of white space alone becomes
    // null, and a version of 41 characters is cut to 40.
    FeedbackReport withImage(id, FeedbackReport::Kind::feature, "  Title \n", "\tDetails  ", "  \n ",
                             std::string(41, 'v'), "Debian GNU/Linux 12", "en", {FeedbackImage{"image/png", png}});
    auto json = withImage.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // The order matters as well as the names. It is not alphabetical, the order a plain
    // nlohmann::json object would give, so toJson has to keep the order of insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{"installId", "kind", "title", "details", "email", "appVersion", "system",
                                              "locale", "images"}));
    EXPECT_EQ(json["installId"], "0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9");
    EXPECT_EQ(json["kind"], "feature");
    EXPECT_EQ(json["title"], "Title");
    EXPECT_EQ(json["details"], "Details");
    EXPECT_TRUE(json["email"].is_null());
    EXPECT_EQ(json["appVersion"], std::string(40, 'v'));
    EXPECT_EQ(json["locale"], "en");
    ASSERT_EQ(json["images"].size(), 1u);
    // The first 19 characters end just after the type's value, so this also pins that the type
    // comes before the data.
    EXPECT_EQ(json["images"][0].dump().substr(0, 19), R"({"type":"image/png")");
    EXPECT_EQ(Base64::decode(json["images"][0]["data"].get<std::string>()), std::string(png.begin(), png.end()));

    auto plain = report("t", "d", " me@example.org ").toJson();
    EXPECT_EQ(plain["email"], "me@example.org");
    EXPECT_EQ(plain["images"], nlohmann::json::array());
}

TEST(FeedbackClient, StatusesBecomeResults) {
    CancellationToken token;
    auto r = report("t", "d");
    struct Case {
        int status;
        FeedbackResult result;
    } cases[] = {{200, FeedbackResult::sent},        {400, FeedbackResult::rejected},
                 {429, FeedbackResult::limit},       {201, FeedbackResult::unavailable},
                 {302, FeedbackResult::unavailable}, {403, FeedbackResult::unavailable},
                 {500, FeedbackResult::unavailable}, {503, FeedbackResult::unavailable},
                 {0, FeedbackResult::unavailable}};
    // Only 200 counts as sent; even 201, a success in HTTP, becomes unavailable. One body per call
    // shows that a failing status is not retried.
    for (const auto& c : cases) {
        FakeTransport transport(c.status, {'{', '}'});
        EXPECT_EQ(FeedbackClient::send(r, transport, token), c.result) << c.status;
        ASSERT_EQ(transport.sent.size(), 1u);
        auto sent = nlohmann::json::parse(transport.sent[0]);
        EXPECT_EQ(sent.size(), 9u);
    }
    FakeTransport timedOut([]() -> ServerResponse { throw TransportError("timed out"); });
    EXPECT_EQ(FeedbackClient::send(r, timedOut, token), FeedbackResult::offline);

    FakeTransport unused(200);
    // The lone byte E9 is not valid UTF-8, so the report cannot be put into JSON. It is rejected
    // before the transport is used, whose 200 would otherwise have made it sent.
    EXPECT_EQ(FeedbackClient::send(report("caf\xE9", "d"), unused, token), FeedbackResult::rejected);
    EXPECT_TRUE(unused.sent.empty());
}
