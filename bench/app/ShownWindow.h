#pragma once

#include "app/pane/PaneViewController.h"
#include "app/window/MainWindowController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace varomel::bench {

// Settings of a scene's own, in memory, with their defaults: a scene never touches the user's.
inline std::shared_ptr<Settings> sceneSettings() {
    auto settings = std::make_shared<Settings>();
    settings->registerDefaults();
    return settings;
}

// What a pane scene's window is made with: a folder that cannot be read stops the scene.
inline app::PaneViewController::System throwingPaneSystem() {
    auto system = app::PaneViewController::System::defaults();
    system.loader.presentNavigationError = [](const app::Dialogs&, const std::exception& error, const Path&, QWidget*) {
        throw std::runtime_error(error.what());
    };
    return system;
}
inline app::MainWindowController::System throwingWindowSystem() {
    auto system = app::MainWindowController::System::defaults();
    system.panes = throwingPaneSystem();
    system.settings = sceneSettings();
    return system;
}

// Lists `folder` in the window's left pane and "/" in its right, then shows the window and waits
// until it is active. A pane scene's errors are thrown with `command` in front; the window is
// made with throwingWindowSystem().
inline void showWindowOn(app::MainWindowController& controller, const Path& folder, const std::string& command) {
    int loads = 0;
    std::vector<QMetaObject::Connection> counting;
    for (auto* p : {controller.leftPane(), controller.rightPane()}) {
        counting.push_back(QObject::connect(p, &app::PaneViewController::loadFinished, [&loads] { ++loads; }));
    }
    controller.leftPane()->tabs().start(folder);
    controller.rightPane()->tabs().start(Path("/"));
    while (loads < 2) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (const auto& connection : counting) QObject::disconnect(connection);
    controller.showWindow();
    if (!QTest::qWaitForWindowExposed(controller.window())) throw std::runtime_error(command + ": no window");
    controller.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(controller.window()))
        throw std::runtime_error(command + ": the window is not active");
}

}  // namespace varomel::bench
