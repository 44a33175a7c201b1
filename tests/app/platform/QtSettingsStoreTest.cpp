#include "app/platform/QtSettingsStore.h"
#include "app/settings/PreferencesNotifier.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace varomel;
using varomel::test::TempDir;

namespace {

TEST(QtSettingsStore, ValuesReadBackWithTheirTypesAfterReopening) {
    TempDir dir;
    auto file = QString::fromStdString((dir / "varomel.ini").native());
    const std::vector<std::pair<std::string, SettingValue>> values = {
        {"yes", true},
        {"no", false},
        {"count", 42LL},
        {"ratio", 0.25},
        {"whole", 2.0},  // a double that happens to be whole stays a double
        {"text", std::string("true")},
        {"comma", std::string("a, b")},
        {"at", std::string("@ByteArray(x)")},
        {"latin1", std::string("/tmp/caf\xE9")},
        {"one", std::vector<std::string>{"/home/a"}},
        {"none", std::vector<std::string>{}},
        {"paths", std::vector<std::string>{"/a,b", "/tmp/caf\xE9", "\xD7\xA9"}},
        {"data", Data{'{', '}', 0, 0xFF}},
        {"dataList", std::vector<Data>{{1, 2}, {}}},
        {"emptyDataList", std::vector<Data>{}},
    };
    {
        app::QtSettingsStore store(file);
        for (const auto& [key, value] : values) store.setValue(key, value);
        store.setValue("gone", true);
        store.remove("gone");
    }
    app::QtSettingsStore reopened(file);
    for (const auto& [key, value] : values) EXPECT_EQ(reopened.value(key), value) << key;
    EXPECT_FALSE(reopened.value("gone"));
    EXPECT_FALSE(reopened.value("never"));
    // Typed reads: a value of another type is absent.
    EXPECT_FALSE(reopened.stringList("text"));
    EXPECT_FALSE(reopened.string("one"));
    EXPECT_FALSE(reopened.dataList("none"));
}

}  // namespace

namespace {

TEST(QtSettingsStore, UserFileLivesInTheXdgConfigFolder) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (!config || !*config) GTEST_SKIP() << "XDG_CONFIG_HOME is not set (scripts/test sets it)";
    EXPECT_EQ(app::QtSettingsStore::defaultFile().toStdString(), std::string(config) + "/varomel/varomel.ini");
}

TEST(PreferencesNotifier, EveryPostedChangeIsOneSignalAfterTheValueIsStored) {
    Preferences::setStore(std::make_shared<MemorySettingsStore>());
    std::vector<bool> seen;
    auto connection = QObject::connect(&app::PreferencesNotifier::instance(),
                                       &app::PreferencesNotifier::preferencesDidChange,
                                       [&] { seen.push_back(Preferences::directoriesFirst()); });
    Preferences::setDirectoriesFirst(false);
    Preferences::setDirectoriesFirst(false);
    Preferences::addRecent("/tmp");  // recents are stored without the notification
    QObject::disconnect(connection);
    Preferences::setStore(nullptr);
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

}  // namespace
