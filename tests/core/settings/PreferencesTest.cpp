/*
 * Exercises Settings on top of an in-memory store, looking at both sides: the typed getters and
 * setters, and the raw values under their keys. Writing through the store plants values of a wrong
 * type or form, and reading through it shows what a setter really left there. A counter fed by an
 * observer tells which setters post a change notice and which stay silent. The last test covers
 * the Uuid type that the install identifier is made of.
 */
#include "core/settings/Preferences.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace varomel;
using varomel::test::TempDir;

namespace {

// Each test starts on a fresh store in memory and counts the change notifications.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Defaults are registered before the observer is added, so the counter starts at zero
        // whatever registering does.
        settings.registerDefaults();
        settings.addObserver([this] { ++notifications; });
    }

    // Declared before settings, which is initialised from it; members are built in the order of
    // declaration. Both share the one store, so a value set through either side is visible through
    // the other.
    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Settings settings{store};
    int notifications = 0;
};

TEST_F(PreferencesTest, FreshStoreReadsTheRegisteredDefaults) {
    const std::pair<const char*, bool> expected[] = {
        {"showHiddenFiles", false}, {"directoriesFirst", true},    {"showKindColumn", false},
        {"useExternalEditor", false}, {"watchDirectories", true},  {"mergeFolders", true},
        {"showFunctionKeyBar", true}, {"showAskPanel", true},      {"comfortableRows", false},
        {"breakdownFollowsCursor", true}, {"askEnabled", false},
    };
    // The values are read by key and not through the getters, so this pins the key names as well
    // as the defaults.
    for (const auto& [key, value] : expected) EXPECT_EQ(store->boolValue(key), value) << key;
    EXPECT_TRUE(settings.favorites().empty());
    EXPECT_TRUE(settings.recents().empty());
    EXPECT_FALSE(settings.externalEditor());
    EXPECT_FALSE(settings.appLanguage());
    EXPECT_FALSE(settings.transferConflictPolicy());
    // Registering writes nothing to the user's values.
    EXPECT_FALSE(store->value("directoriesFirst"));
}

TEST_F(PreferencesTest, ValueOfAnotherTypeCountsAsAbsent) {
    // The default of this key is true, so the text "false" tells the two outcomes apart:
    // converting the text would give false, while ignoring it falls back to true.
    store->setValue("directoriesFirst", std::string("false"));
    EXPECT_TRUE(settings.directoriesFirst());
    store->setValue("favoriteLocations", std::string("/tmp"));
    EXPECT_TRUE(settings.favorites().empty());
    store->setValue("externalEditorPath", 3LL);
    EXPECT_FALSE(settings.externalEditor());
}

TEST_F(PreferencesTest, BooleanSettersPostEvenWithoutChange) {
    // True is already the default, so this call changes nothing in effect, yet it accounts for one
    // of the three notices expected below.
    settings.setDirectoriesFirst(true);
    settings.setShowFunctionKeyBar(false);
    settings.setBreakdownFollowsCursor(false);
    EXPECT_EQ(notifications, 3);
    EXPECT_TRUE(settings.directoriesFirst());
    EXPECT_FALSE(settings.showFunctionKeyBar());
    EXPECT_FALSE(settings.breakdownFollowsCursor());
}

// Each setter writes its own key and names it in the notice, which an observer can filter on.
TEST_F(PreferencesTest, TheNoticeNamesTheSettingThatChanged) {
    std::vector<std::string> keys;
    // An observer may take the key as a parameter or, like the counter in SetUp, take none; both
    // kinds are called for the same change.
    settings.addObserver([&](const std::string& key) { keys.push_back(key); });
    // Pairs a setter with its getter and the key they should share, so that a setter wired to a
    // neighbour's key is caught.
    struct Case {
        void (Settings::*set)(bool);
        bool (Settings::*get)() const;
        const char* key;
    };
    const Case cases[] = {
        {&Settings::setShowHiddenFiles, &Settings::showHiddenFiles, "showHiddenFiles"},
        {&Settings::setDirectoriesFirst, &Settings::directoriesFirst, "directoriesFirst"},
        {&Settings::setShowKindColumn, &Settings::showKindColumn, "showKindColumn"},
        {&Settings::setComfortableRows, &Settings::comfortableRows, "comfortableRows"},
        {&Settings::setShowFunctionKeyBar, &Settings::showFunctionKeyBar, "showFunctionKeyBar"},
        {&Settings::setBreakdownFollowsCursor, &Settings::breakdownFollowsCursor, "breakdownFollowsCursor"},
        {&Settings::setWatchDirectories, &Settings::watchDirectories, "watchDirectories"},
        {&Settings::setUseExternalEditor, &Settings::useExternalEditor, "useExternalEditor"},
        {&Settings::setMergeFolders, &Settings::mergeFolders, "mergeFolders"},
        {&Settings::setShowAskPanel, &Settings::showAskPanel, "showAskPanel"},
        {&Settings::setAskEnabled, &Settings::askEnabled, "askEnabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Starting from the opposite of the current value makes each round a real change, whatever
        // the default is.
        const bool flipped = !store->boolValue(c.key);
        keys.clear();
        (settings.*c.set)(flipped);
        EXPECT_EQ(store->boolValue(c.key), flipped);
        EXPECT_EQ((settings.*c.get)(), flipped);
        // The list was emptied just before the call, so this demands exactly one notice with the
        // right name, not merely one among several.
        EXPECT_EQ(keys, std::vector<std::string>{c.key});
    }
    keys.clear();
    settings.addFavorites({"/a"});
    settings.setExternalEditor(Path("/usr/bin/ed"));
    settings.addRecent("/r");  // posts nothing
    // Three calls but two names: adding a recent location is silent.
    EXPECT_EQ(keys, (std::vector<std::string>{"favoriteLocations", "externalEditorPath"}));
}

TEST_F(PreferencesTest, ObserverSeesTheNewValue) {
    bool seen = false;
    // The observer reads the setting while it is being notified. As the default is true, seen
    // turns true only if the new value was stored before the notice went out.
    auto id = settings.addObserver([&] { seen = settings.showFunctionKeyBar() == false; });
    settings.setShowFunctionKeyBar(false);
    // The observer writes to a local variable, while settings belongs to the fixture and lives on
    // after this body, so it is taken off here.
    settings.removeObserver(id);
    EXPECT_TRUE(seen);
}

TEST_F(PreferencesTest, RecentsMoveToTheFrontAndStopAtTwenty) {
    settings.addRecent("/a");
    settings.addRecent("/b");
    settings.addRecent("/a");
    // Adding /a again moves it to the front and leaves no second copy.
    EXPECT_EQ(settings.recents(), (std::vector<Path>{"/a", "/b"}));
    // With /a and /b already there, 27 different paths have been added. The newest 20 remain, from
    // /f24 at the front down to /f5, and the older seven fall off the end.
    for (int i = 0; i < 25; ++i) settings.addRecent("/f" + std::to_string(i));
    auto list = settings.recents();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front(), Path("/f24"));
    EXPECT_EQ(list.back(), Path("/f5"));
    EXPECT_EQ(notifications, 0);
}

TEST_F(PreferencesTest, FavoritesCompareByCanonicalPathRecentsByText) {
    TempDir dir;
    auto target = dir.mkdir("target");
    auto link = dir / "link";
    std::filesystem::create_directory_symlink(target, link);

    settings.addRecent(target);
    settings.addRecent(link);
    // A link and its target are the same folder but different texts, so recents keep both.
    EXPECT_EQ(settings.recents().size(), 2u);

    // The three entries resolve to one folder, so only the first is kept, in the spelling it was
    // given. The whole call posts a single notice.
    settings.addFavorites({link, target, link});
    EXPECT_EQ(settings.favorites(), std::vector<Path>{link});  // stored as given, not resolved
    EXPECT_TRUE(settings.isFavorite(target));
    EXPECT_TRUE(settings.isFavorite(link));
    EXPECT_EQ(notifications, 1);

    // Adding an existing one, or removing one that is not there, still writes and posts.
    settings.addFavorites({target});
    settings.removeFavorites({dir / "elsewhere"});
    EXPECT_EQ(settings.favorites(), std::vector<Path>{link});
    // One notice from the first call and one from each of the two calls that changed nothing.
    EXPECT_EQ(notifications, 3);

    // The stored entry is the link, but removal also compares resolved paths, so naming the target
    // removes it.
    settings.removeFavorites({target});
    EXPECT_TRUE(settings.favorites().empty());
}

TEST_F(PreferencesTest, FavoritePathsKeepTheirBytes) {
    // The byte E9 is a letter in Latin-1 but not valid UTF-8 at the end of a text. The path has to
    // be stored as bytes, since a pass through Unicode text would alter it.
    Path latin1(std::string("/tmp/caf\xE9"));
    settings.addFavorites({latin1});
    EXPECT_EQ(settings.favorites(), std::vector<Path>{latin1});
}

TEST_F(PreferencesTest, ExternalEditorWritesAndRemoves) {
    settings.setExternalEditor(Path("/usr/bin/editor"));
    EXPECT_EQ(settings.externalEditor(), Path("/usr/bin/editor"));
    settings.setExternalEditor(std::nullopt);
    // Passing nothing removes the key instead of storing an empty path. Both the write and the
    // removal post a notice.
    EXPECT_FALSE(store->value("externalEditorPath"));
    EXPECT_EQ(notifications, 2);
}

TEST_F(PreferencesTest, ConflictPolicyReadsOnlyItsEightNames) {
    EXPECT_FALSE(settings.transferConflictPolicy());
    settings.setTransferConflictPolicy(ConflictChoice::replaceIfOlder);
    EXPECT_EQ(store->string("transferConflictPolicy"), "replaceIfOlder");
    EXPECT_EQ(settings.transferConflictPolicy(), ConflictChoice::replaceIfOlder);
    // Names must match exactly: a capital letter, an unknown word and an empty text each read as
    // no policy, not as some fallback choice.
    for (const char* other : {"Skip", "askMe", ""}) {
        store->setValue("transferConflictPolicy", std::string(other));
        EXPECT_FALSE(settings.transferConflictPolicy()) << other;
    }
    settings.setTransferConflictPolicy(std::nullopt);
    EXPECT_FALSE(store->value("transferConflictPolicy"));
    // Unlike the boolean setters, neither setting nor clearing the policy posts a notice.
    EXPECT_EQ(notifications, 0);
}

TEST_F(PreferencesTest, AppLanguageMatchesCodesAndRegions) {
    // The part before the hyphen decides, so en-US gives en, and the first entry of the list wins,
    // so he-IL before en gives he. The word "english" gives nothing, which shows that a code is
    // compared whole and not by its first letters.
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{"en-US"}, "en"}, {{"he-IL", "en"}, "he"}, {{"ru"}, "ru"},
        {{"pt-BR"}, std::nullopt}, {{"zh-Hans"}, std::nullopt}, {{"english"}, std::nullopt}, {{}, std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        store->setValue(Preferences::interfaceLanguagesKey, stored);
        EXPECT_EQ(settings.appLanguage(), expected) << (stored.empty() ? "(empty)" : stored.front());
    }
    settings.setAppLanguage("ar");
    // Choosing a language replaces the stored list with that single code; choosing none removes
    // the key. Both are silent.
    EXPECT_EQ(store->stringList(Preferences::interfaceLanguagesKey), std::vector<std::string>{"ar"});
    settings.setAppLanguage(std::nullopt);
    EXPECT_FALSE(store->value(Preferences::interfaceLanguagesKey));
    EXPECT_EQ(notifications, 0);
}

TEST_F(PreferencesTest, InstallIdIsMadeOnceAndReplacesGarbage) {
    auto first = settings.askInstallId();
    // The first call made and stored the identifier; this one must find it again instead of making
    // another.
    EXPECT_EQ(settings.askInstallId(), first);
    EXPECT_EQ(store->string("askInstallId"), first.string());

    store->setValue("askInstallId", std::string("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
    // The stored text is in lower case, but printing a parsed identifier gives upper case.
    EXPECT_EQ(settings.askInstallId().string(), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    // A stored value that parses is never rewritten, not even into upper case.
    EXPECT_EQ(store->string("askInstallId"), "6f9619ff-8b86-d011-b42d-00cf4fc964ff");

    store->setValue("askInstallId", std::string("not a uuid"));
    auto replaced = settings.askInstallId();
    EXPECT_NE(replaced, first);
    // The replacement was stored too, otherwise this call would meet the garbage again and make a
    // third identifier.
    EXPECT_EQ(settings.askInstallId(), replaced);
}

TEST(Uuid, ParsesOnlyTheStandardForm) {
    auto random = Uuid::random();
    auto text = random.string();
    ASSERT_EQ(text.size(), 36u);
    // Eight digits, a hyphen, four digits and a hyphen take positions 0 to 13, so 14 is the first
    // digit of the third group.
    EXPECT_EQ(text[14], '4');  // version 4
    EXPECT_EQ(Uuid::parse(text), random);
    EXPECT_NE(Uuid::random(), random);
    // Each text breaks the form in one way, apart from the empty one: no hyphens, braces around
    // it, G as a digit, and an underscore in place of a hyphen.
    for (const char* bad : {"", "6F9619FF8B86D011B42D00CF4FC964FF", "{6F9619FF-8B86-D011-B42D-00CF4FC964FF}",
                            "6F9619FF-8B86-D011-B42D-00CF4FC964FG", "6F9619FF-8B86-D011-B42D_00CF4FC964FF"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

}  // namespace
