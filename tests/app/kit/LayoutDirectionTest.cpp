/*
 * Pins which way the interface is laid out: the direction derived from the start arguments and the
 * language, and the one a launched main window ends up with. prepare works the direction out,
 * apply sets it for the application, and the delegate then builds its window under it. The
 * direction and the L10n bundle are process-wide, so the launching test puts left-to-right and
 * English back at its end.
 */
#include "app/kit/LayoutDirection.h"
#include "app/shell/AppDelegate.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

namespace {

TEST(LayoutDirection, LanguageDecidesUnlessTheCommandLineDoes) {
    struct Case {
        std::vector<std::string> arguments;
        std::string language;
        Qt::LayoutDirection expected;
    };
    // An option on the command line beats the language, whether its value follows an equals sign
    // or stands as the next argument. -reverse is Qt's own switch for right-to-left.
    const Case cases[] = {
        {{"varomel"}, "he", Qt::RightToLeft},
        {{"varomel"}, "ar", Qt::RightToLeft},
        {{"varomel"}, "en", Qt::LeftToRight},
        {{"varomel"}, "de", Qt::LeftToRight},
        {{"varomel"}, "es", Qt::LeftToRight},
        {{"varomel"}, "fr", Qt::LeftToRight},
        {{"varomel"}, "ru", Qt::LeftToRight},
        {{"varomel", "--layout-direction=ltr"}, "he", Qt::LeftToRight},
        {{"varomel", "--layout-direction", "ltr"}, "ar", Qt::LeftToRight},
        {{"varomel", "--layout-direction=rtl"}, "en", Qt::RightToLeft},
        {{"varomel", "-reverse"}, "en", Qt::RightToLeft},
        {{"varomel", "--layout-direction=sideways"}, "he", Qt::RightToLeft},  // not a choice: the language decides
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += a + " ";
        EXPECT_EQ(LayoutDirection::prepare(c.arguments, c.language), c.expected) << shown << c.language;
    }
}

// What a user sees: the language chosen in the settings turns the whole window around.
TEST(LayoutDirection, StartedWithAStoredLanguageTheWindowFollowsIt) {
    for (const auto& [language, expected] : {std::pair{"he", Qt::RightToLeft}, std::pair{"ar", Qt::RightToLeft},
                                             std::pair{"en", Qt::LeftToRight}}) {
        auto settings = std::make_shared<Settings>();
        settings->setAppLanguage(std::string(language));
        std::vector<std::string> arguments = {"varomel", "--self-test"};
        // The language comes first because the direction is derived from it, and the direction is
        // applied before the delegate builds its window.
        LayoutDirection::apply(LayoutDirection::prepare(arguments, AppDelegate::chooseInterfaceLanguage(*settings)));
        auto system = AppDelegate::System::defaults();
        // The delegate gets the very object that holds the stored language.
        system.window.settings = settings;
        AppDelegate delegate(arguments, system);
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(delegate.mainWindow());
        EXPECT_EQ(delegate.mainWindow()->layoutDirection(), expected) << language;
        EXPECT_EQ(DisplayText::interfaceIsRightToLeft(), expected == Qt::RightToLeft) << language;
        EXPECT_EQ(L10n::bundle()->language(), language);
        delegate.mainWindow()->close();
    }
    LayoutDirection::apply(Qt::LeftToRight);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

TEST(AppDelegate, TestModeAndPrivacyAddress) {
    EXPECT_TRUE(AppDelegate::isTestMode({"varomel", "--showcase", "/tmp/x"}));
    EXPECT_TRUE(AppDelegate::isTestMode({"varomel", "--self-test", "--showcase"}));
    // The match is on the whole argument: another letter case or an attached value does not count.
    EXPECT_FALSE(AppDelegate::isTestMode({"varomel", "--Self-Test", "--self-test=1"}));

    // Given "ru" and "en", the first wins; "pt" and an empty list fall back to the English page.
    EXPECT_EQ(AppDelegate::privacyPolicyURL({"he"}), "https://varomel.app/he/privacy/");
    EXPECT_EQ(AppDelegate::privacyPolicyURL({"ru", "en"}), "https://varomel.app/ru/privacy/");
    EXPECT_EQ(AppDelegate::privacyPolicyURL({"pt"}), "https://varomel.app/en/privacy/");
    EXPECT_EQ(AppDelegate::privacyPolicyURL({}), "https://varomel.app/en/privacy/");
}

}  // namespace
