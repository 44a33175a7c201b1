/*
 * Runs sync and rename presets through PresetCommands and checks which window opens with what, or
 * which alert is told instead. The windows are found through the static current calls of their
 * controllers, and the headlines of alerts are read from the list that automation keeps. Rename
 * presets are looked up by id in the settings, so one has to be saved there before it can run.
 */
#include "ToolHostFixture.h"

#include "app/jobs/Jobs.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/PresetCommands.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "core/settings/Presets.h"

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::ToolHostFixture;

namespace {

struct PresetCommandsTest : ToolHostFixture, ::testing::Test {
    test::TempDir dir;
    // This body runs before dir is destroyed, so the jobs are stopped while their folders still
    // exist.
    ~PresetCommandsTest() override { jobs->stopAll(); }
};

TEST_F(PresetCommandsTest, ASyncPresetWithMissingFoldersNamesEachLeftFirst) {
    // Never created; the suffixes below turn it into two different missing paths.
    const std::string gone = (dir / "gone").native();
    const std::string here = dir.mkdir("here").native();
    SyncPreset preset{Uuid::random(), "Backup", gone + "-left", gone + "-right", {}};
    auto alert = PresetCommands::missingFolders(preset);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->headline, "The preset “Backup” can’t run.");
    EXPECT_EQ(alert->body, "“" + gone + "-left” can’t be found. Is its disk connected?\n“" + gone +
                               "-right” can’t be found. Is its disk connected?");

    // With the left folder present, its line drops out of the body and only the right one is
    // named.
    preset.left = here;
    alert = PresetCommands::missingFolders(preset);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->body, "“" + gone + "-right” can’t be found. Is its disk connected?");

    // One missing folder is enough: no window opens, and the user gets a single alert.
    PresetCommands::openSyncPreset(preset, host());
    EXPECT_EQ(SyncWindowController::current(), nullptr);
    EXPECT_EQ(automation.alerts, (std::vector<std::string>{"The preset “Backup” can’t run."}));
}

TEST_F(PresetCommandsTest, ASyncPresetComparesWithItsOptionsButOnlyFrontsABusyWindow) {
    auto a = dir.mkdir("a"), b = dir.mkdir("b");
    SyncPreset preset{Uuid::random(), "P", a.native(), b.native(), {}};
    preset.options.exclude = "*.bak";
    PresetCommands::openSyncPreset(preset, host());
    auto* window = SyncWindowController::current();
    ASSERT_NE(window, nullptr);
    SyncModel* model = window->model();
    // Opening the preset starts the comparison by itself; nothing here asks for one.
    EXPECT_TRUE(model->isComparing());
    EXPECT_EQ(model->options().exclude, "*.bak");
    // The preset's options are also stored in the settings as the saved ones.
    EXPECT_EQ(SyncModel::savedOptions(*settings).exclude, "*.bak");

    // Swapped folders and default options, so anything taken over from this preset would show in
    // the left folder or the exclusion.
    SyncPreset other{Uuid::random(), "Q", b.native(), a.native(), {}};
    PresetCommands::openSyncPreset(other, host());
    EXPECT_EQ(SyncWindowController::current(), window);
    EXPECT_EQ(model->left(), a);
    EXPECT_EQ(model->options().exclude, "*.bak");
    // Lets the comparison end before the test does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isBusy(); }));
}

TEST_F(PresetCommandsTest, FilesDroppedOnARenamePresetAreTheOnesRenamed) {
    RenamePreset preset{Uuid::random(), "Upper", {}};
    preset.rule.caseChange = BatchRenameRule::CaseChange::upper;
    Presets::save(*settings, std::vector<RenamePreset>{preset}, Preferences::renamePresetsKey);
    // The two files lie in different folders, so they share no direct parent; the window's folder
    // is then the active one.
    const std::vector<Path> dropped = {dir.write("one/a"), dir.write("two/b")};
    const std::vector<Path> selected = {dir.write("one/selected")};
    const Path active = dir.mkdir("active");

    PresetCommands::runPreset(preset.id, dropped, selected, active, host());
    auto* window = BatchRenameWindowController::current();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->model()->urls(), dropped);
    EXPECT_EQ(window->model()->folder(), active);
    EXPECT_EQ(window->model()->rule(), preset.rule);

    // From the row itself: the selection, whose shared parent is the window's folder.
    PresetCommands::runPreset(preset.id, std::nullopt, selected, active, host());
    EXPECT_EQ(BatchRenameWindowController::current()->model()->folder(), dir / "one");

    // An empty selection with nothing dropped has nothing to rename, so the user is told.
    PresetCommands::runPreset(preset.id, std::nullopt, {}, active, host());
    EXPECT_EQ(automation.alerts, (std::vector<std::string>{"Select the items to rename first."}));
    PresetCommands::runPreset(Uuid::random(), dropped, selected, active, host());
    // An id that no saved preset has adds no second alert.
    EXPECT_EQ(automation.alerts.size(), 1u);
}

}  // namespace
