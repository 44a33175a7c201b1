/*
 * Checks that settings survive the trip through an INI file with their types, and that changes are
 * announced. Values go in through one QtSettingsStore, a hand-written file or a plain QSettings,
 * and are read through a store opened afterwards on the same path. Text that does not fit the
 * requested type counts as absent, which lets a registered default take over. The last test
 * follows a change from the Settings setter to the PreferencesNotifier signal.
 */
#include "app/platform/QtSettingsStore.h"
#include "app/settings/PreferencesNotifier.h"

#include "support/TempDir.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace varomel;
using varomel::test::TempDir;

namespace {

TEST(QtSettingsStore, ValuesReadBackWithTheirTypesAfterReopening) {
    TempDir dir;
    auto file = QString::fromStdString((dir / "varomel.ini").native());
    // The entries are picked to be mistaken for one another: text that looks like a Boolean, a
    // list or a byte array, a list of one beside plain text, and empty lists. \xE9 on its own is
    // not valid UTF-8, so a path holding it survives only if its bytes are kept rather than
    // converted as text.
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
        // The block ends this store's life before the next one opens the same file.
        app::QtSettingsStore store(file);
        for (const auto& [key, value] : values) store.setValue(key, value);
        store.setValue("gone", true);
        store.remove("gone");
    }
    app::QtSettingsStore reopened(file);
    for (const auto& [key, value] : values) EXPECT_EQ(reopened.valueAs(key, value), value) << key;
    EXPECT_FALSE(reopened.value("gone"));
    EXPECT_FALSE(reopened.value("never"));
    // Typed reads: a value whose form does not fit the type is absent.
    EXPECT_FALSE(reopened.valueAs("text", 0LL));
    // The second argument of valueAs names the wanted type and is no fallback: asking for "ratio"
    // with true gives absent, not true.
    EXPECT_FALSE(reopened.valueAs("ratio", true));
    // An empty list keeps its kind: "none" was stored as a list of strings and is not also an
    // empty list of data.
    EXPECT_FALSE(reopened.dataList("none"));

    // The file reads as text: no byte arrays where the INI has a form of its own.
    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(ini.readAll());
    for (const char* line : {"yes=true", "count=42", "ratio=0.25", "one=/home/a"})
        EXPECT_TRUE(written.contains(QString::fromLatin1(line))) << line << "\n" << written.toStdString();
}

TEST(QtSettingsStore, ValuesEditedByHandAreReadAndWrongFormsReadAsAbsent) {
    TempDir dir;
    // QSettings puts keys without a group under [General], so they are asked for by their bare
    // names below.
    const auto path = dir.write("varomel.ini",
                                "[General]\n"
                                "showHiddenFiles=true\n"
                                "directoriesFirst=FALSE\n"
                                "comfortableRows=yes\n"
                                "watchDirectories=1\n"
                                "interfaceLanguages=de\n"
                                "recentLocations=/srv/a, /srv/b\n"
                                "externalEditorPath=/usr/bin/gedit\n"
                                "count=12x\n"
                                "session=\"{\\\"left\\\": 1}\"\n");
    app::QtSettingsStore store(QString::fromStdString(path.native()));
    // The default for comfortableRows is the opposite of what "yes" suggests, so reading that word
    // as true would show.
    store.registerDefaults({{"comfortableRows", false}, {"watchDirectories", true}});
    EXPECT_TRUE(store.boolValue("showHiddenFiles"));
    EXPECT_FALSE(store.boolValue("directoriesFirst"));
    EXPECT_FALSE(store.boolValue("comfortableRows"));  // "yes" is no INI Boolean: the default
    EXPECT_TRUE(store.boolValue("watchDirectories"));  // "1" neither
    EXPECT_EQ(store.stringList("interfaceLanguages"), std::vector<std::string>{"de"});
    // A comma splits the text into items and the space after it is dropped; the line before shows
    // that text without a comma is a list of one.
    EXPECT_EQ(store.stringList("recentLocations"), (std::vector<std::string>{"/srv/a", "/srv/b"}));
    EXPECT_EQ(store.string("externalEditorPath"), "/usr/bin/gedit");
    EXPECT_FALSE(store.valueAs("count", 0LL));
    // The file holds the quotes escaped with backslashes inside a quoted value. Reading undoes
    // that, and the data is the remaining text byte by byte.
    auto session = store.data("session");
    ASSERT_TRUE(session);
    EXPECT_EQ(std::string(session->begin(), session->end()), "{\"left\": 1}");
}

TEST(QtSettingsStore, ValuesWrittenByEarlierVersionsStillRead) {
    TempDir dir;
    const auto path = QString::fromStdString((dir / "varomel.ini").native());
    {
        // Every value used to be a JSON document in a byte array.
        QSettings earlier(path, QSettings::IniFormat);
        // QSettings writes pending changes when it is destroyed, so the block has to close before
        // the store reads the file.
        earlier.setValue("showHiddenFiles", QByteArray("true"));
        // A path that is not valid UTF-8 cannot be a JSON string, so it stands in an object with
        // its bytes in base64; both kinds may share a list.
        earlier.setValue("favoriteLocations", QByteArray(R"(["/a",{"bytes":"L3RtcC9jYWbp"}])"));
        earlier.setValue("session", QByteArray(R"({"data":"e30="})"));
    }
    app::QtSettingsStore store(path);
    EXPECT_TRUE(store.boolValue("showHiddenFiles"));
    EXPECT_EQ(store.stringList("favoriteLocations"), (std::vector<std::string>{"/a", "/tmp/caf\xE9"}));
    EXPECT_EQ(store.data("session"), (Data{'{', '}'}));
}

}  // namespace

namespace {

TEST(QtSettingsStore, UserFileLivesInTheXdgConfigFolder) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The expected path is built from the variable, so there is nothing to compare with when it is
    // missing or empty.
    if (!config || !*config) GTEST_SKIP() << "XDG_CONFIG_HOME is not set (scripts/test sets it)";
    EXPECT_EQ(app::QtSettingsStore::defaultFile().toStdString(), std::string(config) + "/varomel/varomel.ini");
}

TEST(PreferencesNotifier, EveryPostedChangeIsOneSignalAfterTheValueIsStored) {
    std::vector<bool> seen;
    auto settings = std::make_shared<Settings>();
    app::PreferencesNotifier notifier(settings);
    // The lambda runs directly inside the emission, without an event loop. It reads the setting
    // back at that moment, so what it records shows whether the value was stored before the
    // signal.
    auto connection = QObject::connect(&notifier, &app::PreferencesNotifier::preferencesDidChange,
                                       [&] { seen.push_back(settings->directoriesFirst()); });
    settings->setDirectoriesFirst(false);
    // Setting the same value again still signals, which gives the second false in the result.
    settings->setDirectoriesFirst(false);
    settings->addRecent("/tmp");  // recents are stored without the notification
    QObject::disconnect(connection);
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

}  // namespace
