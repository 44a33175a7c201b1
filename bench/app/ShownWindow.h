#pragma once

#include "app/pane/PaneViewController.h"
#include "app/window/MainWindowController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace varomel::bench {

// Lists `folder` in the window's left pane and "/" in its right, then shows the window and waits
// until it is active. A pane scene's errors are thrown with `command` in front.
inline void showWindowOn(app::MainWindowController& controller, const Path& folder, const std::string& command) {
    int loads = 0;
    std::vector<QMetaObject::Connection> counting;
    for (auto* p : {controller.leftPane(), controller.rightPane()}) {
        p->loader().presentNavigationError = [](const std::exception& error, const Path&) { throw std::runtime_error(error.what()); };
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
