/*
 * Tests prompts and confirmations answered by a DialogAutomation instead of a person. A test fills
 * the automation's answer queues, hands it to Dialogs, and then reads back the titles it logged.
 * The fixture's save() drives Presets::saveNamed through that path against its own Settings, whose
 * observer counts the changes, so a test can tell a stored preset from a refused one. The last
 * test checks the marks that give each line of a text the interface's direction.
 */
#include "app/kit/DialogAutomation.h"
#include "app/kit/Dialogs.h"
#include "app/settings/PresetNaming.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

namespace {

// Equality covers the id as well as the name, which is how a replaced preset is told from the one
// that had its name before.
struct NamedPreset {
    Uuid id;
    std::string name;
    bool operator==(const NamedPreset&) const = default;
};

void to_json(nlohmann::json& j, const NamedPreset& p) { j = {{"id", p.id.string()}, {"name", p.name}}; }

void from_json(const nlohmann::json& j, NamedPreset& p) {
    p = NamedPreset{Uuid::parse(j.at("id").get<std::string>()).value(), j.at("name").get<std::string>()};
}

class DialogAutomationTest : public ::testing::Test {
protected:
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    void SetUp() override {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        notifications = 0;
        // The counter is cleared before the observer is added, so it counts only changes made by
        // the test body.
        observer = settings->addObserver([this] { ++notifications; });
    }
    void TearDown() override {
        settings->removeObserver(observer);
    }
    // With an answerer every question is answered at once, so the save has finished on return.
    bool save() {
        std::optional<bool> saved;
        // Each call makes its preset with a fresh random id, so saving under a taken name leaves a
        // visible trace: same name, new id.
        Presets::saveNamed<NamedPreset>(
            Dialogs(&automation), settings, "presets", "Save Test Preset", "exists",
            [](const std::string& name) { return NamedPreset{Uuid::random(), name}; },
            [&](bool s) { saved = s; });
        EXPECT_TRUE(saved.has_value());
        return saved.value_or(false);
    }

    DialogAutomation automation;
    Settings::ObserverId observer = 0;
    int notifications = 0;
};

TEST_F(DialogAutomationTest, TheInjectedAnswererAnswersConfirmationsAndDefaultsToYes) {
    // One answer for two questions: the first takes the false, the second finds the queue empty
    // and gets yes.
    automation.confirmResponses = {false};
    Dialogs dialogs(&automation);
    std::vector<bool> answers;
    dialogs.confirm("First?", "m", "OK", [&](bool yes) { answers.push_back(yes); });
    dialogs.confirm("Second?", "m", "OK", [&](bool yes) { answers.push_back(yes); });
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(automation.alerts, (std::vector<std::string>{"First?", "Second?"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // nothing was shown
}

TEST_F(DialogAutomationTest, NoPreparedNameSavesNothing) {
    EXPECT_FALSE(save());
    // An empty queue and a prepared nullopt both count as a cancelled prompt.
    automation.textResponses = {std::nullopt};
    EXPECT_FALSE(save());
    EXPECT_EQ(automation.prompts, (std::vector<std::string>{"Save Test Preset", "Save Test Preset"}));
    EXPECT_TRUE(Presets::load<NamedPreset>(*settings, "presets").empty());
    EXPECT_EQ(notifications, 0);
}

TEST_F(DialogAutomationTest, ExistingNameIsReplacedInPlaceUnlessDeclined) {
    // Three saves fill the list, "  two " then replaces the second entry, which shows that names
    // are trimmed before they are compared, and the last "two" is the one declined.
    automation.textResponses = {"one", "two", "three", "  two ", "two"};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(save());
    auto before = Presets::load<NamedPreset>(*settings, "presets");

    EXPECT_TRUE(save());  // no prepared confirmation: the answer is yes
    auto after = Presets::load<NamedPreset>(*settings, "presets");
    ASSERT_EQ(Presets::names(after), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1].id, before[1].id);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(automation.alerts.size(), 1u);
    EXPECT_EQ(automation.alerts[0], L("Replace the preset “%@”?", std::string("two")));

    automation.confirmResponses = {false};
    EXPECT_FALSE(save());
    EXPECT_EQ(Presets::load<NamedPreset>(*settings, "presets"), after);
    // Three new presets and one replacement; the declined save notifies nobody.
    EXPECT_EQ(notifications, 4);
}

}  // namespace

namespace {

TEST(Dialogs, EveryLineRunsInTheInterfaceDirection) {
    DisplayText::setInterfaceIsRightToLeft(true);
    // The text ends in a newline, so an empty third line follows and gets its mark too.
    EXPECT_EQ(Dialogs::inInterfaceDirection("\u2068a\u2069 \u05D0\n\u2022 b\n"),
              "\u200F\u2068a\u2069 \u05D0\n\u200F\u2022 b\n\u200F");
    // The direction is shared by the whole process, so it is put back to left to right for later
    // tests.
    DisplayText::setInterfaceIsRightToLeft(false);
    EXPECT_EQ(Dialogs::inInterfaceDirection("x"), "\u200Ex");
}

}  // namespace
