#include "SettingsTestSupport.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandRouter.h"
#include "app/kit/Dialogs.h"
#include "app/settings/LanguageChange.h"
#include "app/settings/SettingsView.h"
#include "app/settings/SettingsWindow.h"
#include "app/tools/EditorPrompts.h"
#include "app/tools/EditorWindowController.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::answerAlert;
using varomel::test::FreshPreferences;

namespace {

// Stands in for the application's own commands: records that quitting was asked for.
struct QuitRecorder : CommandHandler {
    int quits = 0;
    bool handlesCommand(const QString& id) const override { return id == Commands::terminate; }
    void performCommand(const QString&, const CommandSender&) override { ++quits; }
};

class LanguageChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        router.setApplicationHandler(&quit);
    }

    std::optional<std::vector<std::string>> storedLanguages() const {
        return prefs.settings->store().stringList(Preferences::interfaceLanguagesKey);
    }

    FreshPreferences prefs;
    QuitRecorder quit;
    CommandRouter router;
    std::vector<QString> launched;
    int syncsAtLaunch = -1;
    int sessionSaves = 0;
    int sessionSavesAtLaunch = -1;
    // As the application makes it, with the editors' check, starting nothing but a record.
    LanguageChange change{router, &EditorWindowController::confirmCloseAll, [this](const QString& program) {
                              launched.push_back(program);
                              syncsAtLaunch = prefs.store->syncs;
                              sessionSavesAtLaunch = sessionSaves;
                          }};
};

}  // namespace

TEST_F(LanguageChangeTest, PickingWhatIsStoredDoesNothing) {
    SettingsModel model(prefs.settings, &change);
    EXPECT_FALSE(model.chooseLanguage(""));  // the system's language, and none stored
    EXPECT_FALSE(storedLanguages());

    prefs.settings->store().setValue(Preferences::interfaceLanguagesKey, std::vector<std::string>{"en-GB"});
    SettingsView view(&model);
    auto* picker = view.findChild<QComboBox*>(QStringLiteral("language"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("English"));
    bool refresh = model.refresh();
    EXPECT_FALSE(model.chooseLanguage("en"));
    EXPECT_EQ(storedLanguages(), std::vector<std::string>{"en-GB"});
    EXPECT_EQ(model.refresh(), refresh);

    prefs.settings->store().setValue(Preferences::interfaceLanguagesKey, std::vector<std::string>{"pt-BR"});
    Q_EMIT model.changed();
    EXPECT_EQ(picker->currentIndex(), 0);  // a language we do not carry shows as the system's
    EXPECT_EQ(prefs.notifications, 0);
    EXPECT_TRUE(launched.empty());
}

TEST_F(LanguageChangeTest, LaterStoresTheLanguageQuietlyForTheNextLaunch) {
    SettingsModel model(prefs.settings, &change);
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

// Settings opened and a few keys pressed by mistake: no key changes the language, neither on the
// form nor on the closed language box, and Escape on the restart question takes a choice back.
TEST_F(LanguageChangeTest, StrayKeysAndEscapeLeaveTheLanguageAsItWas) {
    const std::vector<std::string> french{"fr"};
    prefs.settings->store().setValue(Preferences::interfaceLanguagesKey, french);
    SettingsWindow window(prefs.settings, Dialogs(), &change);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    auto* picker = window.view()->findChild<QComboBox*>(QStringLiteral("language"));
    // The window opens with the keyboard on the language box, so the first key acts there: the
    // keys that would step to another language open the list instead, and Escape on the opened
    // list closes the list alone, the window staying.
    EXPECT_TRUE(picker->hasFocus());
    const std::vector<int> keys{Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_E};
    for (int key : keys) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        if (QWidget* list = QApplication::activePopupWidget()) {
            QTest::keyClick(list, Qt::Key_Escape);
            EXPECT_FALSE(QApplication::activePopupWidget());
            EXPECT_TRUE(window.window()->isVisible());
        }
    }
    EXPECT_TRUE(picker->hasFocus());
    QWheelEvent wheel(QPointF(5, 5), picker->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picker, &wheel);
    EXPECT_EQ(storedLanguages(), french);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Français"));
    EXPECT_FALSE(QApplication::activeModalWidget());

    // Chosen from the list, then Escape on the question: French again, here and in the store.
    Q_EMIT picker->activated(picker->findData(QStringLiteral("de")));
    auto* question = QApplication::activeModalWidget();
    ASSERT_TRUE(question);
    EXPECT_EQ(storedLanguages(), std::vector<std::string>{"de"});
    QTest::keyClick(question, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(storedLanguages(), french);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Français"));
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(quit.quits, 0);
    window.window()->close();
}

TEST_F(LanguageChangeTest, RestartNowQuitsAndStartsThisProgramOnlyOnceTheQuitHasGoneThrough) {
    SettingsModel model(prefs.settings, &change);
    EXPECT_TRUE(model.chooseLanguage("he"));
    auto offer = answerAlert(QStringLiteral("Restart Now"));
    ASSERT_TRUE(offer.shown);
    EXPECT_EQ(quit.quits, 0);  // the quit comes once the alert's event is over
    QCoreApplication::processEvents();
    EXPECT_EQ(quit.quits, 1);
    EXPECT_TRUE(launched.empty());  // the quit path may still be declined

    change.applicationEnding([this] {
        ++sessionSaves;
        prefs.store->sync();
    });
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], QCoreApplication::applicationFilePath());
    EXPECT_EQ(sessionSavesAtLaunch, 1);  // the new instance finds the windows and tabs to restore
    EXPECT_EQ(syncsAtLaunch, 1);         // and the settings on disk
    EXPECT_EQ(storedLanguages(), std::vector<std::string>{"he"});
    change.applicationEnding([this] {
        ++sessionSaves;
        prefs.store->sync();
    });
    EXPECT_EQ(launched.size(), 1u);
}

namespace {

// Answers every editor question with Cancel.
struct CancellingPrompts : EditorPrompts {
    std::vector<std::string> asked;
    void ask(const Prompt& prompt, QWidget*, std::function<void(int)> done) override {
        asked.push_back(prompt.message);
        auto cancel = std::find(prompt.buttons.begin(), prompt.buttons.end(), L("Cancel"));
        done(static_cast<int>(cancel - prompt.buttons.begin()));
    }
    void chooseSavePath(const Path&, QWidget*, std::function<void(std::optional<Path>)> done) override {
        done(std::nullopt);
    }
};

}  // namespace

// Whichever question is cancelled, this instance runs on alone: nothing is started, then or when
// it quits later on its own.
TEST_F(LanguageChangeTest, ACancelOnTheWayStartsNoSecondInstance) {
    varomel::test::TempDir dir;
    CancellingPrompts prompts;
    EditorServices services(prefs.settings);
    services.prompts = &prompts;
    EditorWindowController::edit(dir.write("notes.txt", "notes"), nullptr, services);
    ASSERT_EQ(EditorWindowController::openEditors().size(), 1u);
    EditorWindowController* editor = EditorWindowController::openEditors().front();
    editor->textView()->insertPlainText(QStringLiteral("more "));

    SettingsModel model(prefs.settings, &change);
    EXPECT_TRUE(model.chooseLanguage("de"));
    ASSERT_TRUE(answerAlert(QStringLiteral("Restart Now")).shown);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.asked, std::vector<std::string>{L("Do you want to save the changes to “%@”?", "notes.txt")});
    EXPECT_EQ(quit.quits, 0);
    EXPECT_TRUE(editor->hasUnsavedEdits());
    EXPECT_EQ(varomel::test::contents(dir / "notes.txt"), "notes");
    change.applicationEnding([this] {
        ++sessionSaves;
        prefs.store->sync();
    });
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(sessionSaves, 0);
    delete editor;

    // The editors agree, then the quit is declined (a running operation kept).
    EXPECT_TRUE(model.chooseLanguage("fr"));
    ASSERT_TRUE(answerAlert(QStringLiteral("Restart Now")).shown);
    QCoreApplication::processEvents();
    EXPECT_EQ(quit.quits, 1);
    change.quitDeclined();
    change.applicationEnding([this] {
        ++sessionSaves;
        prefs.store->sync();
    });
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(storedLanguages(), std::vector<std::string>{"fr"});
}
