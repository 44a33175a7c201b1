#include "SettingsTestSupport.h"

#include "app/shell/CommandRouter.h"
#include "app/shell/Dialogs.h"
#include "core/localization/L10n.h"
#include "app/settings/LanguageChange.h"
#include "app/settings/SettingsView.h"

#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::answerAlert;
using varomel::test::FreshPreferences;

namespace {

// Stands in for the application's own commands: records that quitting was asked for.
struct QuitRecorder : CommandHandler {
    int quits = 0;
    bool handlesCommand(const QString& id) const override { return id == "terminate:"; }
    void performCommand(const QString&, const CommandSender&) override { ++quits; }
};

class LanguageChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        CommandRouter::instance().setApplicationHandler(&quit);
        LanguageChange::setLauncher([this](const QString& program) {
            launched.push_back(program);
            syncsAtLaunch = prefs.store->syncs;
        });
    }
    void TearDown() override {
        LanguageChange::setLauncher({});
        CommandRouter::instance().setApplicationHandler(nullptr);
    }

    std::optional<std::vector<std::string>> storedLanguages() const {
        return Preferences::store().stringList(Preferences::interfaceLanguagesKey);
    }

    FreshPreferences prefs;
    QuitRecorder quit;
    std::vector<QString> launched;
    int syncsAtLaunch = -1;
};

}  // namespace

TEST_F(LanguageChangeTest, PickingWhatIsStoredDoesNothing) {
    SettingsModel model;
    EXPECT_FALSE(model.chooseLanguage(""));  // the system's language, and none stored
    EXPECT_FALSE(storedLanguages());

    Preferences::store().setValue(Preferences::interfaceLanguagesKey, std::vector<std::string>{"en-GB"});
    SettingsView view(&model);
    auto* picker = view.findChild<QComboBox*>(QStringLiteral("language"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("English"));
    bool refresh = model.refresh();
    EXPECT_FALSE(model.chooseLanguage("en"));
    EXPECT_EQ(storedLanguages(), std::vector<std::string>{"en-GB"});
    EXPECT_EQ(model.refresh(), refresh);

    Preferences::store().setValue(Preferences::interfaceLanguagesKey, std::vector<std::string>{"pt-BR"});
    Q_EMIT model.changed();
    EXPECT_EQ(picker->currentIndex(), 0);  // a language we do not carry shows as the system's
    EXPECT_EQ(prefs.notifications, 0);
    EXPECT_TRUE(launched.empty());
}

TEST_F(LanguageChangeTest, LaterStoresTheLanguageQuietlyForTheNextLaunch) {
    SettingsModel model;
    SettingsView view(&model);
    auto* picker = view.findChild<QComboBox*>(QStringLiteral("language"));
    Q_EMIT picker->activated(picker->findData(QStringLiteral("de")));
    auto offer = answerAlert(QStringLiteral("Later"));

    ASSERT_TRUE(offer.shown);
    EXPECT_EQ(offer.text.toStdString(), Dialogs::inInterfaceDirection("Restart Varomel now to use the new language?"));
    EXPECT_EQ(offer.informative.toStdString(),
              Dialogs::inInterfaceDirection("Open windows and tabs are restored after the restart."));
    EXPECT_EQ(storedLanguages(), std::vector<std::string>{"de"});
    EXPECT_EQ(picker->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(prefs.notifications, 0);
    EXPECT_EQ(L10n::bundle()->language(), "en");
    QCoreApplication::processEvents();
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(quit.quits, 0);

    Q_EMIT picker->activated(0);  // back to the system's language
    EXPECT_TRUE(answerAlert(QStringLiteral("Later")).shown);
    EXPECT_FALSE(storedLanguages());
}

TEST_F(LanguageChangeTest, RestartNowWritesTheSettingsStartsThisProgramAndQuits) {
    SettingsModel model;
    EXPECT_TRUE(model.chooseLanguage("he"));
    EXPECT_TRUE(launched.empty());  // nothing before the answer
    auto offer = answerAlert(QStringLiteral("Restart Now"));
    ASSERT_TRUE(offer.shown);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], QCoreApplication::applicationFilePath());
    EXPECT_EQ(syncsAtLaunch, 1);  // on disk before the new instance reads it
    EXPECT_EQ(quit.quits, 0);     // the quit comes once the alert's event is over
    QCoreApplication::processEvents();
    EXPECT_EQ(quit.quits, 1);
    EXPECT_EQ(storedLanguages(), std::vector<std::string>{"he"});
}
