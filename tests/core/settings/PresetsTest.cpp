/*
 * Tests the preset lists that Settings keeps as JSON bytes under a key, first with a tiny preset
 * type made for the purpose and then with the real rename and sync presets. Saving and loading
 * form a round trip in which one unreadable element must neither spoil its neighbours nor get lost
 * at the next save. The helpers for naming a preset and placing it in a list are checked on plain
 * values, without touching the store.
 */
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include <gtest/gtest.h>

using namespace varomel;
using nlohmann::json;

namespace {

// A preset of the smallest shape: identity, name and one required member.
struct NotePreset {
    Uuid id;
    std::string name;
    std::string note;

    // Compares the identifier as well as the texts, so a loaded list equals the saved one only if
    // the identities survived.
    bool operator==(const NotePreset&) const = default;
    json toJson() const { return {{"id", id.string()}, {"name", name}, {"note", note}}; }
};

// The JSON library finds this function and the next by argument-dependent lookup, so they have to
// live in the same namespace as NotePreset.
void to_json(json& j, const NotePreset& p) { j = p.toJson(); }

void from_json(const json& j, NotePreset& p) {
    // A missing member makes at() throw and a member that is not text makes get_ref() throw, so a
    // note of 5 is refused and not converted. A bad identifier throws from the same exception
    // family, which lets a caller treat the three cases alike.
    auto id = Uuid::parse(j.at("id").get_ref<const json::string_t&>());
    if (!id) throw json::other_error::create(501, "bad id", &j);
    // The target is assigned only after the members have been read, so a throw leaves it as it
    // was.
    p = NotePreset{*id, j.at("name").get_ref<const json::string_t&>(), j.at("note").get_ref<const json::string_t&>()};
}

// Each call draws a new identifier, so two presets of the same name and note still compare
// unequal.
NotePreset preset(const std::string& name, const std::string& note = "") { return {Uuid::random(), name, note}; }

class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.addObserver([this] { ++notifications; });
    }
    // Stores the text as Data, the type preset lists are kept in; a std::string under the same key
    // counts as another type and is not read.
    void storeText(const std::string& text) { store->setValue("notes", Data(text.begin(), text.end())); }
    // Gives the raw array, including elements that loading would skip, or a null value when the
    // key holds no data.
    json stored() const {
        auto d = store->data("notes");
        return d ? json::parse(d->begin(), d->end()) : json();
    }

    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Settings settings{store};
    int notifications = 0;
};

TEST_F(PresetsTest, SavedListLoadsEqualAndEverySavePosts) {
    std::vector<NotePreset> list = {preset("a", "1"), preset("b", "2")};
    Presets::save(settings, list, "notes");
    EXPECT_EQ(Presets::load<NotePreset>(settings, "notes"), list);
    Presets::save(settings, list, "notes");
    // The second save writes an identical list and still posts.
    EXPECT_EQ(notifications, 2);
}

TEST_F(PresetsTest, UnreadableValuesLoadEmpty) {
    EXPECT_TRUE(Presets::load<NotePreset>(settings, "notes").empty());
    // No bytes at all, broken JSON, and two valid JSON values that are not arrays: each loads as
    // an empty list without an exception reaching the caller.
    for (const char* text : {"", "not json", "{\"id\":1}", "42"}) {
        storeText(text);
        EXPECT_TRUE(Presets::load<NotePreset>(settings, "notes").empty()) << text;
    }
    store->setValue("notes", std::string("[]"));  // text, not data
    EXPECT_TRUE(Presets::load<NotePreset>(settings, "notes").empty());
}

TEST_F(PresetsTest, UndecodableElementIsSkippedOnLoadAndKeptOnSave) {
    auto good = preset("good");
    json missing = {{"id", Uuid::random().string()}, {"name", "lost its note"}};
    json wrongType = {{"id", Uuid::random().string()}, {"name", "x"}, {"note", 5}};
    json array = json::array({good.toJson(), missing, wrongType});
    storeText(array.dump());

    EXPECT_EQ(Presets::load<NotePreset>(settings, "notes"), std::vector<NotePreset>{good});

    auto added = preset("added");
    Presets::save(settings, std::vector<NotePreset>{good, added}, "notes");
    // The presets passed to save come first, and the two undecodable elements follow in their
    // stored order. They are carried over from the old value, since the caller never saw them.
    EXPECT_EQ(stored(), json::array({good.toJson(), added.toJson(), missing, wrongType}));

    // Deleting every preset the user can see still keeps the ones that could not be read.
    Presets::save(settings, std::vector<NotePreset>{}, "notes");
    EXPECT_EQ(stored(), json::array({missing, wrongType}));
}

TEST_F(PresetsTest, SettlingANameTrimsAndAsksBeforeReplacing) {
    std::vector<std::string> existing = {"Photos", "Music"};
    std::vector<std::string> asked;
    // Both callbacks record the name they are asked about, so the test can tell a refusal from a
    // question that was never put.
    auto yes = [&](const std::string& name) { asked.push_back(name); return true; };
    auto no = [&](const std::string& name) { asked.push_back(name); return false; };

    // The name is trimmed before the lookup, so the padded text collides with the existing Photos,
    // and the question shows the trimmed form.
    EXPECT_EQ(Presets::settleName("  Photos\n", existing, yes), "Photos");
    EXPECT_EQ(asked, std::vector<std::string>{"Photos"});
    EXPECT_EQ(Presets::settleName("Photos", existing, no), std::nullopt);
    // The callback would refuse, so getting the name back means that it was not consulted.
    EXPECT_EQ(Presets::settleName("photos", existing, no), "photos");  // letter case makes another name
    // Trimming goes beyond ASCII: a no-break space in front and an ideographic space behind are
    // removed too.
    EXPECT_EQ(Presets::settleName("\u00A0New\u3000", existing, no), "New");
    asked.clear();
    // No answer, an empty one and one of nothing but white space settle on no name, and the user
    // is not asked about replacing.
    for (std::optional<std::string> empty : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>(" \t\n ")})
        EXPECT_EQ(Presets::settleName(empty, existing, yes), std::nullopt);
    EXPECT_TRUE(asked.empty());
}

TEST_F(PresetsTest, PlacingKeepsTheReplacedPresetsPlace) {
    std::vector<NotePreset> list = {preset("a"), preset("b"), preset("c")};
    // Has the same name as the second preset but another identifier, so a match can come only from
    // the name.
    auto replacement = preset("b", "new");
    auto placed = Presets::placing(list, replacement);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0], list[0]);
    EXPECT_EQ(placed[1], replacement);
    EXPECT_EQ(placed[2], list[2]);

    // Every preset of that name goes; the new one takes the first one's place.
    list = {preset("a"), preset("b"), preset("x"), preset("b")};
    placed = Presets::placing(list, replacement);
    // Four presets shrink to three: the b at index 1 gives its place to the replacement and the b
    // at index 3 is dropped.
    EXPECT_EQ(Presets::names(placed), (std::vector<std::string>{"a", "b", "x"}));
    EXPECT_EQ(placed[1], replacement);

    // A name not yet in the list goes to the end, and the two older presets named b are left
    // alone, since only the placed name is cleared.
    EXPECT_EQ(Presets::names(Presets::placing(list, preset("z"))), (std::vector<std::string>{"a", "b", "x", "b", "z"}));
}

}  // namespace

namespace {

TEST_F(PresetsTest, RenameAndSyncPresetsRoundTripAndOneBadRuleSpoilsOnlyItself) {
    BatchRenameRule rule;
    rule.nameTemplate = "[N]-[C]";
    rule.caseChange = BatchRenameRule::CaseChange::upper;
    // The second preset has a default rule, so both a changed and an untouched rule make the round
    // trip.
    std::vector<RenamePreset> renames = {{Uuid::random(), "Upper", rule}, {Uuid::random(), "Plain", {}}};
    Presets::save(settings, renames, "renamePresets");
    EXPECT_EQ(Presets::load<RenamePreset>(settings, "renamePresets"), renames);

    FolderSync::Options options;
    options.exclude = "*.tmp";
    options.trashOrphans = true;
    std::vector<SyncPreset> syncs = {{Uuid::random(), "Backup", "/home/u", "/media/b", options}};
    Presets::save(settings, syncs, "syncPresets");
    EXPECT_EQ(Presets::load<SyncPreset>(settings, "syncPresets"), syncs);

    auto d = *store->data("renamePresets");
    auto array = json::parse(d.begin(), d.end());
    // Element 0 loses its rule and element 1 gets an unknown case change. The appended copy of the
    // Plain preset is intact, so it is the only one to load.
    array[0].erase("rule");
    array[1]["rule"]["caseChange"] = "sideways";
    array.push_back(json(renames[1]));
    std::string text = array.dump();
    store->setValue("renamePresets", Data(text.begin(), text.end()));
    EXPECT_EQ(Presets::load<RenamePreset>(settings, "renamePresets"), std::vector<RenamePreset>{renames[1]});
}

TEST_F(PresetsTest, SyncFoldersThatAreNotUtf8ComeBackByteForByte) {
    // Neither E9 before a slash nor a lone FF is valid UTF-8, whereas the right folder is plain
    // ASCII, so the two sides need different treatment.
    std::vector<SyncPreset> syncs = {{Uuid::random(), "Old disk", "/media/caf\xE9/\xFF", "/home/u", {}}};
    Presets::save(settings, syncs, "syncPresets");
    EXPECT_EQ(Presets::load<SyncPreset>(settings, "syncPresets"), syncs);

    // The stored text stays JSON a person can read, with the exact bytes beside the readable path.
    auto d = *store->data("syncPresets");
    auto stored = json::parse(d.begin(), d.end())[0];
    // Each invalid byte shows as one replacement character. That loses the original, which is why
    // the exact bytes are stored beside it, and only for the side that needs them.
    EXPECT_EQ(stored["left"], "/media/caf\uFFFD/\uFFFD");
    EXPECT_TRUE(stored.contains("leftBytes"));
    EXPECT_FALSE(stored.contains("rightBytes"));

    // A value written before the exact form existed still reads; a malformed exact form spoils
    // only its own preset.
    stored.erase("leftBytes");
    stored["left"] = "/media/old";
    auto broken = stored;
    broken["id"] = Uuid::random().string();
    broken["leftBytes"] = "not base64!";
    std::string text = json::array({stored, broken}).dump();
    store->setValue("syncPresets", Data(text.begin(), text.end()));
    auto loaded = Presets::load<SyncPreset>(settings, "syncPresets");
    // The preset without the exact form falls back to its readable path; the one with the
    // malformed form is skipped and does not fall back.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].left, "/media/old");
}

}  // namespace
