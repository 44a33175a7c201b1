#pragma once

#include "app/kit/DialogAutomation.h"
#include "app/selftest/SelfTestStandIns.h"
#include "app/selftest/SelfTestTask.h"
#include "core/model/Path.h"
#include "core/settings/Settings.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace varomel::app {
class AppDelegate;
class MainWindowController;
class PaneViewController;
}  // namespace varomel::app

// The application's UI self-test (`varomel --self-test [FOLDER]`): drives the main window through
// its features as a user would, with key presses, commands, prepared dialog answers and a fixture
// of files, records one line per check and ends the process with status 0 only when every check
// passed.
namespace varomel::app::SelfTest {

class ThrowAwayHome;

// What every check group works with: the window, its panes, the fixture's folders and the
// answers prepared for the dialogs.
struct Context {
    MainWindowController* controller = nullptr;
    QWidget* window = nullptr;
    PaneViewController* left = nullptr;
    PaneViewController* right = nullptr;
    Path home;  // the run's throw-away home (the fixture without one): no step acts outside it
    Path fixture;
    Path leftFolder;   // fixture/Left
    Path rightFolder;  // fixture/Right
    Path slowFolder;   // fixture/Slow
    DialogAutomation* automation = nullptr;
    StandIns standIns;  // the servers the application reaches and its slow folder reads
    std::shared_ptr<Settings> settings;  // the application's, in the run's throw-away home
};

// A fault planted on purpose, so that a run can show that a broken application fails it. Read
// from VAROMEL_SELF_TEST_FAULT, only in self-test mode. unansweredDialog and stalledUi break the
// application as a whole rather than one feature: a modal dialog that no prepared answer stands in
// for, and a UI thread that stops turning.
enum class Fault { none, foldersAfterFiles, noMainWindow, replaceDeletes, favoritesReorderKeepsOrder, syncCopiesUncheckedRow,
                   duplicateInActivePane, feedbackExtraKey, askBodyLosesSelection, unansweredDialog, stalledUi };
std::optional<Fault> faultFromText(const std::string& text);  // none for an unknown name
Fault plantedFault();

// Where in the main flow a check group runs: right after the listing checks; after the viewer
// check (the feature groups, the sidebar group last); at the end of the sidebar group, which
// runs them only when the window has its sidebar column; before the closing snapshots.
enum class Stage { afterListing, features, sidebarTail, closing };

// The check groups in the order they run; groups that are not built are absent.
struct Group {
    const char* name;
    Stage stage;
    bool (*runs)();
    Task<> (*checks)(Context context);
};
const std::vector<Group>& groups();
// Runs the groups of one stage, each to its end before the next.
Task<> runGroups(Stage stage, Context context);

// The main flow: makes the fixture, sets the window up, runs the browsing checks and the groups.
// Throws when the fixture cannot be made or there is no main window.
Task<> body(Context context);

// The fixture's tree, made under `fixture` (its parents included). Throws on the first failure.
void makeFixture(const Path& fixture);

// Check phases of the main flow, in their order.
Task<> listingChecks(Context context);
Task<> focusChecks(Context context);
Task<> navigationChecks(Context context);
Task<> selectionChecks(Context context);
Task<> filterChecks(Context context);
Task<> hiddenFileChecks(Context context);
Task<> copyChecks(Context context);
Task<> renameChecks(Context context);
Task<> loadingChecks(Context context);
Task<> favoriteChecks(Context context);
// Folder sizes, then a ZIP made in the other pane and unpacked again into a third folder.
Task<> sizeAndArchiveChecks(Context context);
// A file written behind the app's back, then opened in the viewer. Throws when the file cannot be
// written.
Task<> externalChangeChecks(Context context);
// The divider and the panes' widths as the window shrinks and grows.
Task<> dividerChecks(Context context);
Task<> closingChecks(Context context);

// Check groups.
Task<> sandboxChecks(Context context);
Task<> functionKeyChecks(Context context);
Task<> breakdownChecks(Context context);
Task<> breakdownFollowChecks(Context context);
Task<> sidebarChecks(Context context);
Task<> sidebarFavoritesChecks(Context context);
Task<> windowDesignChecks(Context context);
Task<> syncChecks(Context context);
Task<> presetChecks(Context context);
Task<> newFolderWithSelectionChecks(Context context);
Task<> localizationChecks(Context context);
Task<> askChecks(Context context);
Task<> duplicateInPaneChecks(Context context);
Task<> undoChecks(Context context);
Task<> feedbackChecks(Context context);
Task<> ejectedVolumeChecks(Context context);
Task<> layoutDirectionChecks(Context context);

// Starts the run once the event loop turns, and ends the process's event loop with the run's
// status when it is done. A watchdog thread writes the report so far and ends the process when
// the UI thread stops turning or the run takes far too long.
class Runner : public QObject {
    Q_OBJECT
public:
    // `standIns` are those the delegate was made with.
    Runner(AppDelegate& delegate, ThrowAwayHome* home, StandIns standIns);
    ~Runner() override;

    void start();

    // How long the UI thread may stand still, and the whole run may take, before the watchdog
    // ends it.
    static constexpr int stallSeconds = 60;
    static constexpr int runSeconds = 15 * 60;
    // The stall limit while the stalled-UI fault is planted, so that its run ends in seconds.
    static constexpr int plantedStallSeconds = 5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Task<> run();
    void finish();
    void startWatchdog();
    void stopWatchdog();
    void watch();

    AppDelegate& delegate_;
    ThrowAwayHome* home_;
    StandIns standIns_;
    DialogAutomation automation_;
    Task<> task_;

    std::atomic<long long> heartbeat_{0};  // monotonic milliseconds of the UI thread's last turn
    std::atomic<bool> finishing_{false};
    int stallLimitSeconds_ = stallSeconds;
    std::thread watchdog_;
    std::mutex watchdogMutex_;
    std::condition_variable watchdogWake_;
    bool watchdogStop_ = false;
};

}  // namespace varomel::app::SelfTest
