/*
 * Tests saving and loading the window session, two panes of tabs with their sort orders, as JSON
 * bytes under one key. Loading is all or nothing: extra members are tolerated, but a missing or
 * mistyped one means no session, where a preset list would drop just the bad element. Saving
 * either replaces the stored session with a complete one or leaves it alone.
 */
#include "core/settings/Preferences.h"
#include "core/settings/SessionStore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

using namespace varomel;
using nlohmann::json;

namespace {

class SessionStoreTest : public ::testing::Test {
protected:
    void storeText(const std::string& text) { store->setValue("session", Data(text.begin(), text.end())); }

    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Settings settings{store};
};

// Avoids default-looking values so that a dropped member shows up in the comparison: two tabs
// against one, a path outside ASCII, differing sort orders, and the right pane active. The ratio
// 0.375 is exact in binary, so comparing it for equality is sound.
SessionState sample() {
    SessionState s;
    s.left.tabs = {{"/home/u", {SortColumn::name, true}}, {"/tmp/אב", {SortColumn::size, false}}};
    s.left.activeTab = 1;
    s.right.tabs = {{"/", {SortColumn::kind, true}}};
    s.right.activeTab = 7;  // stored as it was, even out of range
    s.activeIsRight = true;
    s.dividerRatio = 0.375;
    return s;
}

// A small valid session in its stored form. The tests alter a copy of it, so a failed load can be
// traced to that one change.
json sampleJson() { return json::parse(R"({
    "left": {"tabs": [{"path": "/a", "sort": {"column": "date", "ascending": false}}], "activeTab": 0},
    "right": {"tabs": [{"path": "/b", "sort": {"column": "name", "ascending": true}}], "activeTab": 0},
    "activeIsRight": false, "dividerRatio": 0.5})"); }

TEST_F(SessionStoreTest, FreshStoreHasNoSessionAndASavedOneLoadsEqual) {
    EXPECT_FALSE(SessionStore::load(settings));
    SessionStore::save(settings, sample());
    EXPECT_EQ(SessionStore::load(settings), sample());
}

TEST_F(SessionStoreTest, ExtraMembersAreIgnored) {
    auto j = sampleJson();
    j["version"] = 3;
    // Extra members are tried at two depths, at the top and inside a tab, because each level is
    // decoded on its own.
    j["left"]["tabs"][0]["history"] = json::array();
    storeText(j.dump());
    auto loaded = SessionStore::load(settings);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->left.tabs[0].sort, (SortSpec{SortColumn::date, false}));
}

TEST_F(SessionStoreTest, AnyFaultLoadsNoSessionAtAll) {
    // The faults sit at different depths, and several are near misses that a lenient reader would
    // convert, such as 1 for a Boolean, "0.5" for a number or 0.5 for an index.
    const std::pair<const char*, std::function<void(json&)>> faults[] = {
        {"missing activeIsRight", [](json& j) { j.erase("activeIsRight"); }},
        {"unknown sort column", [](json& j) { j["right"]["tabs"][0]["sort"]["column"] = "colour"; }},
        {"number for a Boolean", [](json& j) { j["activeIsRight"] = 1; }},
        {"text for the ratio", [](json& j) { j["dividerRatio"] = "0.5"; }},
        {"fraction for the tab index", [](json& j) { j["left"]["activeTab"] = 0.5; }},
        {"tabs not an array", [](json& j) { j["left"]["tabs"] = json::object(); }},
        {"path not a text", [](json& j) { j["left"]["tabs"][0]["path"] = json::array(); }},
        {"missing sort", [](json& j) { j["left"]["tabs"][0].erase("sort"); }},
        {"not an object", [](json& j) { j = json::array(); }},
    };
    for (const auto& [name, breakIt] : faults) {
        auto j = sampleJson();
        breakIt(j);
        storeText(j.dump());
        EXPECT_FALSE(SessionStore::load(settings)) << name;
    }
    storeText("{not json");
    EXPECT_FALSE(SessionStore::load(settings));
    // The content is a valid session, but dump() returns a std::string, so the type of the stored
    // value alone makes the load fail.
    store->setValue("session", sampleJson().dump());  // text, not data
    EXPECT_FALSE(SessionStore::load(settings));
}

TEST_F(SessionStoreTest, UnwritableStateKeepsThePreviousSession) {
    SessionStore::save(settings, sample());
    // JSON has no way to write either of these numbers, so the state cannot be stored faithfully.
    for (double ratio : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto bad = sample();
        // Makes the bad state differ from the saved one in its tabs as well, so a partial write
        // would show in the comparison below.
        bad.left.tabs.clear();
        bad.dividerRatio = ratio;
        SessionStore::save(settings, bad);
        EXPECT_EQ(SessionStore::load(settings), sample());
    }
}

TEST_F(SessionStoreTest, ATabWhosePathIsNotUtf8IsSavedAndComesBackByteForByte) {
    auto latin1 = sample();
    // By default the JSON library throws when it has to write text that is not UTF-8, so such
    // paths cannot go in as plain strings. One path here ends in a stray Latin-1 letter, the other
    // in the first byte of a two-byte character.
    latin1.left.tabs[0].path = "/tmp/caf\xE9";
    latin1.right.tabs[0].path = "/srv/\xC3";  // a sequence cut short
    SessionStore::save(settings, latin1);
    EXPECT_EQ(SessionStore::load(settings), latin1);
}

}  // namespace
