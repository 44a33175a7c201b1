#include "app/access/FolderAccess.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestHolding.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/MainWindowController.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <stdexcept>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

namespace {

bool always() { return true; }

// A dark palette for the dark snapshot; the window gets its usual palette back afterwards.
QPalette darkPalette() {
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Mid, QColor(0x44, 0x44, 0x44));
    dark.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x70));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x70));
    return dark;
}

}  // namespace

const std::vector<Group>& groups() {
    static const std::vector<Group> table{
        {"sandbox", Stage::afterListing, FolderAccess::isSandboxed, sandboxChecks},
        // The sidebar group comes last of its stage: it runs the tail at its end.
        {"sidebar", Stage::features, always, sidebarChecks},
        {"layout direction", Stage::closing, always, layoutDirectionChecks},
    };
    return table;
}

Task<> runGroups(Stage stage, Context context) {
    for (const auto& group : groups())
        if (group.stage == stage && group.runs()) co_await group.checks(context);
}

void makeFixture(const Path& fixture) {
    fs::create_directories(fixture / "Left");
    for (const char* folder : {"Right", "Slow", "Left/Sub"}) fs::create_directory(fixture / folder);
    for (const char* name : {"a.txt", "b.txt", "דוח שנתי.txt", "Report – סיכום.md", "noext", ".hidden"})
        writeFile(fixture / "Left" / name, std::string("content of ") + name + "\n");
    writeFile(fixture / "Left/Sub/inner.txt", "inner\n");
    writeFile(fixture / "Slow/only-in-slow.txt", "slow\n");
}

Task<> body(Context context) {
    makeFixture(context.fixture);

    Preferences::store().setValue(Preferences::showHiddenFilesKey, false);
    Preferences::postDidChange();
    Preferences::setDirectoriesFirst(plantedFault() != Fault::foldersAfterFiles);
    Preferences::setTransferConflictPolicy(std::nullopt);
    Preferences::store().setValue(Preferences::mergeFoldersKey, true);

    if (!context.controller || !context.window) throw std::runtime_error("no main window");
    const DisposerGuard disposer(context.controller);
    QWidget* window = context.window;
    window->setGeometry(80, 80, 1180, 720);
    window->show();
    window->raise();
    window->activateWindow();
    co_await waitUntil(5, [&] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive && window->isActiveWindow();
    });

    context.left->start(std::vector<Path>{context.leftFolder}, 0);
    context.right->start(std::vector<Path>{context.rightFolder}, 0);
    context.controller->activate(context.left, true);
    const bool loaded = co_await waitUntil(5, [&] {
        return context.left->activeTab().hasLoaded && context.right->activeTab().hasLoaded;
    });
    check(loaded, "Both panes load their folders");

    co_await listingChecks(context);
    co_await runGroups(Stage::afterListing, context);
    co_await focusChecks(context);
    co_await navigationChecks(context);
    co_await selectionChecks(context);
    co_await filterChecks(context);
    co_await hiddenFileChecks(context);
    co_await copyChecks(context);
    co_await runGroups(Stage::features, context);
    co_await closingChecks(context);
}

Task<> closingChecks(Context context) {
    PaneViewController* left = context.left;
    const Path leftFolder = context.leftFolder;
    context.controller->activate(left, true);
    if (!paneShows(left, leftFolder)) {
        left->navigate(leftFolder);
        co_await waitUntil(5, [&] { return paneShows(left, leftFolder) && !left->isLoading(); });
    }
    left->select({"a.txt", "Report – סיכום.md"});
    co_await runGroups(Stage::closing, context);

    QPointer<QWidget> window = context.window;
    window->setPalette(QPalette());
    co_await wait(0.3);
    if (window) snapshot(window, outputFolder() / "snapshot-light.png");
    if (window) window->setPalette(darkPalette());
    co_await wait(0.3);
    if (window) snapshot(window, outputFolder() / "snapshot-dark.png");
    if (window) window->setPalette(QPalette());
}

}  // namespace varomel::app::SelfTest
