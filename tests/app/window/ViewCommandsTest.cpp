/*
 * Drives the main window's view commands through performCommand and checks what they change in the
 * settings, the panes and the Sync Folders window; validateCommand supplies the enabled, checked
 * and title state that a menu shows. The fixture builds a small folder tree and opens its left and
 * right folders in the two panes before a test body runs. Folder measuring passes through a
 * replaceable function, so a test can record which folders are asked for without walking them.
 * Selections are set by name in the left pane, and the commands then act on that selection.
 */
#include "WindowTestSupport.h"
#include "app/commands/Commands.h"

#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "core/settings/Preferences.h"
#include "core/tools/FolderSize.h"
#include "support/OperationTestSupport.h"
#include "support/StandIn.h"

#include <QPointer>

#include <filesystem>
#include <mutex>

using namespace varomel;
using namespace varomel::test;

namespace {

class ViewCommandsTest : public WindowTest {
protected:
    ViewCommandsTest() {
        dir.mkdir("left/a");
        dir.mkdir("left/b");
        dir.mkdir("left/c");
        dir.write("left/file.txt");
        // This has to come before show(): with no controller yet, show() calls make(), which
        // builds the window from system as it stands at that moment.
        system.panes.sizes.measureFolder = measureFolder.function();
        show(left, right);
    }

    // Does not ask validateCommand first, so a test can also run a disabled command and check that
    // it leaves everything as it was. The object carries a menu item's payload, such as the folder
    // of a Remove Favorite item.
    void command(QLatin1String id, const QVariant& object = {}) {
        app::CommandSender sender;
        sender.object = object;
        controller->performCommand(QString(id), sender);
    }
    app::CommandState state(QLatin1String id) const {
        return controller->validateCommand(QString(id), {});
    }

    // The base class creates dir before these members, so both folders exist by the time the
    // constructor body fills left and opens them.
    Path left = dir.mkdir("left");
    Path right = dir.mkdir("right");
    // How the panes measure folders: the real walk until a test says otherwise.
    StandIn<std::optional<FolderSize::Result>(const Path& folder, const OperationContext& context)> measureFolder{
        app::PaneSizes::System::defaults().measureFolder};
};

TEST_F(ViewCommandsTest, EachToggleFlipsItsSettingWithOneNotificationAndTwiceRestoresIt) {
    int notifications = 0;
    const auto observer = settings->addObserver([&] { ++notifications; });
    struct Case {
        QLatin1String id;
        const char* key;
    };
    for (const auto& c : {Case{app::Commands::toggleHiddenFiles, Preferences::showHiddenFilesKey},
                          Case{app::Commands::toggleKindColumn, Preferences::showKindColumnKey},
                          Case{app::Commands::toggleComfortableRows, Preferences::comfortableRowsKey},
                          Case{app::Commands::toggleDirectoriesFirst, Preferences::directoriesFirstKey},
                          Case{app::Commands::toggleFunctionKeyBar, Preferences::showFunctionKeyBarKey}}) {
        const bool before = settings->store().boolValue(c.key);
        // Counting restarts for each case, so 1 after the first command and 2 after the second
        // mean one notification per toggle.
        notifications = 0;
        command(c.id);
        EXPECT_EQ(notifications, 1) << c.id.data();
        EXPECT_EQ(settings->store().boolValue(c.key), !before) << c.id.data();
        command(c.id);
        EXPECT_EQ(notifications, 2) << c.id.data();
        EXPECT_EQ(settings->store().boolValue(c.key), before) << c.id.data();
    }
    // The observer refers to the local counter, while settings belongs to the fixture and outlives
    // this body, so it has to go before the counter does.
    settings->removeObserver(observer);

    // The menu shows each option as it is now.
    settings->store().setValue(Preferences::showHiddenFilesKey, true);
    EXPECT_EQ(state(app::Commands::toggleHiddenFiles).checked, true);
    settings->setShowFunctionKeyBar(true);
    EXPECT_EQ(state(app::Commands::toggleFunctionKeyBar).title, QStringLiteral("Hide Function Key Bar"));
    command(app::Commands::toggleFunctionKeyBar);
    EXPECT_EQ(state(app::Commands::toggleFunctionKeyBar).title, QStringLiteral("Show Function Key Bar"));
}

TEST_F(ViewCommandsTest, FavouritesAreKeptOnceAndOnlyFoldersOfTheSelectionCount) {
    command(app::Commands::addToFavorites);
    // With no folder chosen by hand the pane's own folder is added, and the repeat must leave a
    // single entry.
    command(app::Commands::addToFavorites);
    EXPECT_EQ(settings->favorites(), std::vector<Path>{left});

    selectNames(controller->leftPane(), {"a", "file.txt"});  // not only folders: nothing to add
    EXPECT_FALSE(state(app::Commands::addSelectionToFavorites).enabled);
    command(app::Commands::addSelectionToFavorites);
    EXPECT_EQ(settings->favorites().size(), 1u);

    selectNames(controller->leftPane(), {"a", "b"});
    command(app::Commands::addSelectionToFavorites);
    EXPECT_EQ(settings->favorites(), (std::vector<Path>{left, left / "a", left / "b"}));

    selectNames(controller->leftPane(), {"c"});  // not a favourite: nothing to remove
    EXPECT_FALSE(state(app::Commands::removeSelectionFromFavorites).enabled);
    command(app::Commands::removeSelectionFromFavorites);
    EXPECT_EQ(settings->favorites().size(), 3u);

    // One favourite in the selection is enough to enable the command: b is removed, c is passed
    // over, and three entries become two.
    selectNames(controller->leftPane(), {"b", "c"});
    EXPECT_TRUE(state(app::Commands::removeSelectionFromFavorites).enabled);
    command(app::Commands::removeSelectionFromFavorites);
    EXPECT_EQ(settings->favorites(), (std::vector<Path>{left, left / "a"}));

    // A Remove Favorite item names its folder by the path's bytes; anything else names nothing.
    command(app::Commands::removeFavorite, QString::fromStdString((left / "a").native()));
    EXPECT_EQ(settings->favorites().size(), 2u);
    command(app::Commands::removeFavorite, QByteArray::fromStdString((left / "a").native()));
    EXPECT_EQ(settings->favorites(), std::vector<Path>{left});
}

TEST_F(ViewCommandsTest, FolderSizesMeasureTheSelectedFoldersOrEveryListedOne) {
    std::mutex lock;
    std::vector<std::string> measured;
    measureFolder.set([&](const Path& folder, const OperationContext&) {
        std::lock_guard guard(lock);
        measured.push_back(folder.filename().native());
        return std::optional<FolderSize::Result>(FolderSize::Result{});
    });
    auto measuredNow = [&] {
        std::lock_guard guard(lock);
        return measured;
    };

    selectNames(controller->leftPane(), {"file.txt"});
    EXPECT_FALSE(state(app::Commands::calculateFolderSizes).enabled);

    selectNames(controller->leftPane(), {"b", "file.txt"});
    command(app::Commands::calculateFolderSizes);
    ASSERT_TRUE(processUntil([&] { return !controller->leftPane()->sizes().isMeasuring(); }));
    EXPECT_EQ(measuredNow(), std::vector<std::string>{"b"});

    selectNames(controller->leftPane(), {});
    EXPECT_TRUE(state(app::Commands::calculateFolderSizes).enabled);
    command(app::Commands::calculateFolderSizes);
    // The list is not cleared between commands: one entry from the first run plus a, b and c from
    // this one makes 4, with b measured a second time.
    ASSERT_TRUE(processUntil([&] { return measuredNow().size() == 4; }));
    EXPECT_EQ(measuredNow(), (std::vector<std::string>{"b", "a", "b", "c"}));
}

// Two panes on one folder (the right through a link) open Sync Folders all the same, and the
// window says why there is nothing to sync rather than the command doing nothing.
TEST_F(ViewCommandsTest, SyncFoldersOfOneFolderSaysWhyAndABreakdownTurnsItOff) {
    std::filesystem::create_directory_symlink(left, dir.path() / "link");
    // The spy is connected before navigate() so that a load finishing early is still counted.
    QSignalSpy loaded(controller->rightPane(), &app::PaneViewController::loadFinished);
    controller->rightPane()->navigate(dir.path() / "link");
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 0; }, 5000));
    EXPECT_TRUE(state(app::Commands::syncFolders).enabled);
    command(app::Commands::syncFolders);
    // A QPointer turns null if the window is deleted, so it can be held across close() without
    // dangling.
    QPointer<app::SyncWindowController> window = app::SyncWindowController::current();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->model()->status(), "Both sides are the same folder, “" + left.native() +
                                             "”: there is nothing to sync. Choose two different folders.");
    window->close();
    controller->leftPane()->showBreakdown(left);
    EXPECT_FALSE(state(app::Commands::syncFolders).enabled);
}

}  // namespace
