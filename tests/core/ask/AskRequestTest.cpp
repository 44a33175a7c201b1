/*
 * Builds AskRequest values from typed text, paths and file names, and checks what they keep and
 * what toJson() writes. Cleaning takes place on construction: texts are trimmed and cut, names
 * filtered and capped. The static isAcceptable and sentPath are checked on their own with tables.
 * Lengths are measured in two ways, characters for the cut of the version and UTF-16 units for the
 * limit on a request, and the emoji cases tell them apart.
 */
#include "core/ask/AskRequest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace varomel;
using Path = std::filesystem::path;

namespace {

// Given in upper case, while the expected body below has it in lower case.
const Uuid id = *Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");

// The active folder is Downloads whichever side is active; activeIsLeft only decides whether it is
// sent as leftPath or rightPath. The home folder is fixed, so Downloads goes out as "~/Downloads".
AskRequest make(const std::string& request, const std::vector<std::string>& names = {}, bool activeIsLeft = true,
                std::optional<AskRequest::Previous> previous = std::nullopt) {
    return AskRequest(id, request, "0.1.0", "en", "/home/user/Downloads", "/media/Backup", names, activeIsLeft,
                      {"b.pdf"}, {}, std::move(previous), Path("/home/user"));
}

// For an ASCII character, count is at once the number of bytes, characters and UTF-16 units.
std::string units(std::size_t count, char c = 'n') { return std::string(count, c); }

const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units

}  // namespace

TEST(AskRequest, BodyOfAMoveToTheOtherPane) {
    auto request = make("  move the pdfs to the other pane \n", {"a.pdf", "b.pdf", "notes.txt"});
    // Compared as text, so the order of the keys counts as well as their values. Without a
    // previous exchange the body has no "previous" key at all.
    EXPECT_EQ(request.toJson().dump(),
              R"({"installId":"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9","request":"move the pdfs to the other pane",)"
              R"("appVersion":"0.1.0","locale":"en","activePath":"~/Downloads","otherPath":"/media/Backup",)"
              R"("names":["a.pdf","b.pdf","notes.txt"],"features":["view","more","scope","info"],)"
              R"("leftPath":"~/Downloads","rightPath":"/media/Backup","activeSide":"left",)"
              R"("activeSelection":["b.pdf"],"otherSelection":[]})");

    auto right = make("x", {}, false, AskRequest::Previous("copy them", "Which folder?"));
    auto json = right.toJson();
    EXPECT_EQ(json["leftPath"], "/media/Backup");
    EXPECT_EQ(json["rightPath"], "~/Downloads");
    EXPECT_EQ(json["activeSide"], "right");
    EXPECT_EQ(json["previous"].dump(), R"({"request":"copy them","question":"Which folder?"})");
    // back() is the last member written, so "previous" has to come after all the other keys.
    EXPECT_EQ(json.back().dump(), json["previous"].dump());
}

TEST(AskRequest, TextsAreTrimmedAndCut) {
    // The ends hold an ideographic space and a line separator besides ASCII blanks, so trimming
    // must know Unicode white space. The double space inside is left as it is.
    EXPECT_EQ(make("\u3000\t  inner  spaces stay \r\n\u2028").request, "inner  spaces stay");

    AskRequest long_(id, "x", std::string(25, 'v'), "en", "/", "/", {}, true, {}, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(long_.appVersion, std::string(20, 'v'));
    EXPECT_EQ(long_.locale, "en");
    // Characters, not bytes nor code units: twenty emoji stay whole.
    std::string twentyOne;
    // 21 emoji are 84 bytes and 42 UTF-16 units; the cut at 20 characters leaves 80 bytes.
    for (int i = 0; i < 21; ++i) twentyOne += emoji;
    AskRequest wide(id, "x", twentyOne, "de-DE", "/", "/", {}, true, {}, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(wide.appVersion, twentyOne.substr(0, 20 * emoji.size()));

    AskRequest::Previous previous(units(700, 'r'), units(501, 'q') + emoji);
    EXPECT_EQ(previous.request, units(500, 'r'));
    EXPECT_EQ(previous.question, units(500, 'q'));
}

TEST(AskRequest, Acceptable) {
    // The limit of 500 applies after trimming and counts UTF-16 units: 498 letters and an emoji
    // make 500 and pass, 499 and an emoji make 501 and fail.
    struct Case {
        std::string text;
        bool acceptable;
    } cases[] = {
        {"", false},
        {"    ", false},
        {"\n\r\n", false},
        {" a ", true},
        {"  " + units(500) + "\n", true},
        {units(501), false},
        {units(498) + emoji, true},
        {units(499) + emoji, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AskRequest::isAcceptable(c.text), c.acceptable) << c.text.size();
}

TEST(AskRequest, NamesAreFilteredThenCapped) {
    std::vector<std::string> names;
    std::vector<std::string> expected;
    // Of 250 names, ten are too long and one is not UTF-8, which leaves 239 to choose from. The
    // first 200 good ones end at "name 209", because dropped names must not use up places under
    // the cap.
    for (int i = 0; i < 250; ++i) {
        if (i % 25 == 3) {
            names.push_back(units(256));  // ten of them: dropped
        } else if (i == 100) {
            names.push_back("bad\xFFname");  // not UTF-8: dropped
        } else {
            names.push_back("name " + std::to_string(i));
            if (expected.size() < 200) expected.push_back(names.back());
        }
    }
    // Each good name put in front pushes one off the end of the capped list, hence the pop_back
    // after each insert. After both, the list ends at "name 207".
    names.insert(names.begin(), units(255));
    expected.insert(expected.begin(), units(255));
    expected.pop_back();
    names.insert(names.begin() + 1, units(127) + emoji);  // 129 units: kept
    expected.insert(expected.begin() + 1, units(127) + emoji);
    expected.pop_back();

    auto request = make("x", names);
    EXPECT_EQ(request.names, expected);
    EXPECT_EQ(request.names.size(), AskRequest::maxNames);
    // The body can be written: no name may make the whole request unreadable.
    EXPECT_NO_THROW(request.toJson().dump());
    // The selections go through the same filter and cap as the names.
    EXPECT_TRUE(AskRequest(id, "x", "v", "en", "/", "/", {}, true, names, names, std::nullopt, std::nullopt)
                    .otherSelection == expected);
}

TEST(AskRequest, SentPaths) {
    // The home folder is shortened only at a whole path component, so "/home/username" stays. It
    // is normalised first (a trailing slash or "." makes no difference), and a home of "/"
    // shortens nothing.
    struct Case {
        const char* path;
        std::optional<Path> home;
        std::string sent;
    } cases[] = {
        {"/home/user", Path("/home/user"), "~"},
        {"/home/user/Music", Path("/home/user"), "~/Music"},
        {"/home/user/Documents/Notes", Path("/home/user/"), "~/Documents/Notes"},
        {"/home/username", Path("/home/user"), "/home/username"},
        {"/media/Data", Path("/home/user"), "/media/Data"},
        {"/home/user/Music", std::nullopt, "/home/user/Music"},
        {"/home/user/Music", Path("/"), "/home/user/Music"},
        {"/", Path("/"), "/"},
        {"/home/user/Music", Path("/home/./user"), "~/Music"},
    };
    for (const auto& c : cases) EXPECT_EQ(AskRequest::sentPath(c.path, c.home), c.sent) << c.path;

    // A lone 0xE9 is not UTF-8. The byte must not survive, yet the home folder in front of it is
    // still shortened.
    auto odd = AskRequest::sentPath("/home/user/caf\xE9", Path("/home/user"));
    EXPECT_EQ(odd.rfind("~/caf", 0), 0u);
    EXPECT_EQ(odd.find('\xE9'), std::string::npos);
    // nlohmann's dump() throws on a string that is not valid UTF-8, so both paths have to be
    // cleaned before they reach the body.
    auto body = AskRequest(id, "x", "v", "en", "/home/user/caf\xE9", "/tmp/\xFF", {}, true, {}, {}, std::nullopt,
                           Path("/home/user"))
                    .toJson();
    EXPECT_NO_THROW(body.dump());
}
