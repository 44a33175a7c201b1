/*
 * Drives the self-test inside the running application. `start` sets up a heartbeat on the UI
 * thread and a watchdog on its own thread; then `run` saves the settings, runs the checks as a
 * coroutine, restores what they changed and calls `finish`, which writes the report and ends the
 * event loop. If the heartbeat goes stale or the run takes too long, the watchdog writes the
 * report and ends the process itself. The flag `finishing_` decides which of the two ends the run,
 * and an event filter closes modal dialogs that nobody would answer.
 */
#include "app/selftest/SelfTest.h"

#include "app/jobs/Jobs.h"
#include "app/selftest/SelfTestHome.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/shell/AppDelegate.h"
#include "app/window/MainWindowController.h"
#include "core/model/Uuid.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace varomel::app::SelfTest {

namespace {

// The settings a run may change, saved before it and put back after it.
const char* const savedKeys[] = {
    Preferences::showHiddenFilesKey,        Preferences::directoriesFirstKey,   Preferences::showKindColumnKey,
    Preferences::favoriteLocationsKey,      Preferences::recentLocationsKey,    Preferences::transferConflictPolicyKey,
    Preferences::mergeFoldersKey,           Preferences::showFunctionKeyBarKey, Preferences::breakdownFollowsCursorKey,
    "MainWindowSidebar",                    Preferences::comfortableRowsKey,    "syncOptions",
    Preferences::renamePresetsKey,          Preferences::syncPresetsKey,        Preferences::askEnabledKey,
    Preferences::askInstallIdKey};

// A steady clock, so a change of the system time can't look like a stall.
long long monotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<Fault> faultFromText(const std::string& text) {
    if (text.empty()) return Fault::none;
    if (text == "folders-after-files") return Fault::foldersAfterFiles;
    if (text == "no-main-window") return Fault::noMainWindow;
    if (text == "favorites-reorder-keeps-order") return Fault::favoritesReorderKeepsOrder;
    if (text == "sync-copies-unchecked-row") return Fault::syncCopiesUncheckedRow;
    if (text == "replace-deletes") return Fault::replaceDeletes;
    if (text == "duplicate-in-active-pane") return Fault::duplicateInActivePane;
    if (text == "feedback-extra-key") return Fault::feedbackExtraKey;
    if (text == "ask-body-loses-selection") return Fault::askBodyLosesSelection;
    if (text == "unanswered-dialog") return Fault::unansweredDialog;
    if (text == "stalled-ui") return Fault::stalledUi;
    return std::nullopt;
}

Fault plantedFault() {
    const char* text = std::getenv("VAROMEL_SELF_TEST_FAULT");
    // An unknown name counts as no fault here; `run` reports it as a failure, else a misspelt
    // switch would pass for an ordinary run.
    return faultFromText(text ? text : "").value_or(Fault::none);
}

Runner::Runner(AppDelegate& delegate, ThrowAwayHome* home, StandIns standIns)
    : delegate_(delegate), home_(home), standIns_(std::move(standIns)) {}

Runner::~Runner() {
    stopWatchdog();
    if (qApp) qApp->removeEventFilter(this);
}

void Runner::start() {
    qApp->installEventFilter(this);
    // Decided here, so that the watchdog thread never reads the environment.
    stallLimitSeconds_ = plantedFault() == Fault::stalledUi ? plantedStallSeconds : stallSeconds;
    // Set before the watchdog starts, which would otherwise compare the clock with a beat that
    // never happened.
    heartbeat_ = monotonicMilliseconds();
    auto* heartbeat = new QTimer(this);
    // Ticks only while the event loop turns, so a blocked UI thread shows as a beat that grows
    // old.
    connect(heartbeat, &QTimer::timeout, this, [this] { heartbeat_ = monotonicMilliseconds(); });
    heartbeat->start(250);
    startWatchdog();
    task_ = run();
    // Once the window is shown and the event loop turns.
    QTimer::singleShot(0, this, [this] { task_.start(); });
}

Task<> Runner::run() {
    std::vector<std::pair<std::string, std::optional<SettingValue>>> saved;
    // A key without a value is kept as none, so that it is removed afterwards rather than left
    // with what the run wrote.
    for (const char* key : savedKeys) saved.emplace_back(key, delegate_.settings().store().value(key));

    if (const char* text = std::getenv("VAROMEL_SELF_TEST_FAULT"); text && !faultFromText(text))
        fail(std::string("Fault switch names no known fault: ") + text);
    MainWindowController* controller =
        plantedFault() == Fault::noMainWindow ? nullptr : delegate_.mainWindowController();
    // Turns null if the window is destroyed during the run; its geometry is then not put back.
    QPointer<QWidget> window = controller ? controller->window() : nullptr;
    const std::optional<QRect> frame = window ? std::optional<QRect>(window->geometry()) : std::nullopt;

    std::error_code ec;
    Path temporary = home_ ? home_->temporaryDirectory() : environmentTemporaryDirectory();
    // Resolved so that paths compare equal when the temporary folder is reached through a link; on
    // failure the unresolved path stays.
    if (Path resolved = std::filesystem::canonical(temporary, ec); !ec) temporary = resolved;

    Context context;
    context.controller = controller;
    context.window = window;
    context.left = controller ? controller->leftPane() : nullptr;
    context.right = controller ? controller->rightPane() : nullptr;
    context.fixture = temporary / ("VaromelSelfTest-" + Uuid::random().string());
    context.home = home_ ? home_->root() : context.fixture;
    context.leftFolder = context.fixture / "Left";
    context.rightFolder = context.fixture / "Right";
    context.slowFolder = context.fixture / "Slow";
    context.automation = &automation_;
    context.standIns = standIns_;
    context.settings = delegate_.sharedSettings();

    // From here on every dialog takes its answer from the prepared ones and shows nothing.
    delegate_.setDialogAnswerer(&automation_);
    std::optional<std::string> aborted;
    // An exception must not leave this block, or the restoring below would be skipped and `finish`
    // never reached.
    try {
        co_await body(context);
    } catch (const std::exception& error) {
        aborted = error.what();
    } catch (...) {
        aborted = "an unknown error";
    }
    if (aborted) fail("Self-test aborted: " + *aborted);

    // Work still running stops as it does when the application quits.
    if (MainWindowController* window = delegate_.mainWindowController()) window->jobs().stopAll();
    for (const auto& [key, value] : saved) {
        if (value) delegate_.settings().store().setValue(key, *value);
        else delegate_.settings().store().remove(key);
    }
    delegate_.settings().store().sync();
    if (window && frame) window->setGeometry(*frame);
    // Trouble goes into `ec` and is ignored, so leftovers don't keep the run from finishing.
    std::filesystem::remove_all(context.fixture, ec);
    delegate_.setDialogAnswerer(nullptr);
    finish();
}

void Runner::finish() {
    // Set before the watchdog is stopped: if it wakes now, it finds the flag set and leaves the
    // ending to this method. If it came first, it holds the mutex until the process ends and
    // `stopWatchdog` waits there, so the report is not written twice.
    finishing_ = true;
    stopWatchdog();
    const auto counts = report().counts();
    writeReport(counts);
    QCoreApplication::exit(exitStatus(counts));
}

bool Runner::eventFilter(QObject* watched, QEvent* event) {
    // A dialog that the prepared answers do not stand in for would wait for a user who is not
    // there: it fails the run and is closed, so the run goes on.
    if (event->type() == QEvent::Show && !finishing_) {
        // Tool windows are dialogs too, but they ask nothing: only a modal dialog waits for an answer.
        if (auto* dialog = qobject_cast<QDialog*>(watched);
            dialog && dialog->isWindow() && dialog->windowModality() != Qt::NonModal) {
            QString title = dialog->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(dialog); box && title.isEmpty()) title = box->text();
            fail("A dialog that nobody answers was shown, and closed (“" + withoutIsolates(title.toStdString()) + "”)");
            // Where no window manager hands the activation back to the window under a closed
            // dialog (offscreen), every key after it would go nowhere and the run could not go on.
            QPointer<QDialog> closing(dialog);
            QPointer<QWidget> under = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
            // Put off to the next turn of the event loop, since the dialog is still being shown;
            // the pointers turn null if either widget is gone by then.
            QTimer::singleShot(0, this, [closing, under] {
                if (closing) closing->reject();
                if (under && under->isVisible()) under->activateWindow();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void Runner::startWatchdog() {
    watchdog_ = std::thread([this] { watch(); });
}

void Runner::stopWatchdog() {
    {
        // The flag changes under the mutex, so the watchdog can't check it, miss the notification
        // and then sleep through its full wait.
        std::lock_guard lock(watchdogMutex_);
        watchdogStop_ = true;
    }
    watchdogWake_.notify_all();
    // Once joined, the thread is no longer joinable, so the destructor may call this again after
    // `finish`.
    if (watchdog_.joinable() && watchdog_.get_id() != std::this_thread::get_id()) watchdog_.join();
}

void Runner::watch() {
    const long long started = monotonicMilliseconds();
    std::unique_lock lock(watchdogMutex_);
    while (!watchdogStop_) {
        // The wait releases the mutex, and a stop ends it early; otherwise the limits are checked
        // about twice a second.
        watchdogWake_.wait_for(lock, std::chrono::milliseconds(500));
        if (watchdogStop_) return;
        const long long now = monotonicMilliseconds();
        std::string reason;
        if (now - heartbeat_ > stallLimitSeconds_ * 1000LL)
            reason = "the application stopped responding for " + std::to_string(stallLimitSeconds_) + " seconds";
        else if (now - started > runSeconds * 1000LL)
            reason = "the run took longer than " + std::to_string(runSeconds / 60) + " minutes";
        if (reason.empty()) continue;
        // The exchange returns the earlier value: true means `finish` has begun and this thread
        // withdraws, false claims the ending for it.
        if (finishing_.exchange(true)) return;
        fail("Self-test aborted: " + reason);
        writeReport(report().counts());
        if (home_) home_->remove();
        // Ends the process at once, without destructors or the event loop, which may be what
        // hangs; the report and the removal of the home therefore come first.
        std::_Exit(1);
    }
}

}  // namespace varomel::app::SelfTest
