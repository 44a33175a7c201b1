#pragma once

#include "app/kit/DialogAutomation.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/PaneViewController.h"
#include "app/platform/MountTable.h"
#include "app/platform/Volumes.h"
#include "app/window/MainWindowController.h"
#include "core/settings/Preferences.h"
#include "support/Files.h"
#include "support/StandIn.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace varomel::test {

// A main window over a memory settings store, its dialogs answered by an automation.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        settings->registerDefaults();
        system.settings = settings;
        system.panes.loader.homeDirectory = [home = dir.path()] { return home; };
        system.panes.loader.userHomeDirectory = [home = dir.path()] { return home; };
        system.ask.transport = askTransport.function();
    }
    ~WindowTest() override {
        controller.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Makes the controller under the given direction.
    void make(Qt::LayoutDirection direction = Qt::LeftToRight) {
        QApplication::setLayoutDirection(direction);
        controller = std::make_unique<app::MainWindowController>(app::Dialogs(&automation), nullptr, launchers, system);
    }
    // The mount table that the window that make() builds, its panes and its sidebar read: the
    // text of a mountinfo file, asked for at each look.
    void mountTable(std::function<std::string()> text) {
        auto read = [text] { return app::MountTable::parse(text()); };
        system.mounts = read;
        system.panes.loader.mounts = read;
        system.sidebar.places.volumes = [read] { return app::Volumes::userVisible(read(), app::Volumes::systemSources()); };
    }
    // Runs `start` and waits until both panes have finished a load.
    template <typename Start>
    void waitBoth(Start start) {
        QSignalSpy left(controller->leftPane(), &app::PaneViewController::loadFinished);
        QSignalSpy right(controller->rightPane(), &app::PaneViewController::loadFinished);
        start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return left.count() > 0 && right.count() > 0; }, 5000));
    }
    // Both panes at these folders, shown, the left one active.
    void show(const Path& leftFolder, const Path& rightFolder) {
        if (!controller) make();
        waitBoth([&] {
            controller->leftPane()->tabs().start(leftFolder);
            controller->rightPane()->tabs().start(rightFolder);
        });
        showWindow();
    }
    // Shows the window and waits until it is active, so that commands reach it.
    void showWindow() {
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        controller->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    }
    void selectNames(app::PaneViewController* pane, const std::set<std::string>& names) {
        auto* selection = pane->tableView()->selectionModel();
        selection->clearSelection();
        for (int r = 0; r < pane->rowCount(); ++r)
            if (names.count(pane->row(r).name))
                selection->select(pane->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static std::vector<std::string> selected(app::PaneViewController* pane) {
        std::vector<std::string> out;
        for (const auto& item : pane->selectedItems()) out.push_back(item.name);
        return out;
    }
    // The name of the row the keyboard works from.
    static std::string cursorName(app::PaneViewController* pane) {
        const int row = pane->selectionSummary().focusedRow;
        return row < 0 ? std::string() : pane->row(row).isParentLink ? ".." : pane->row(row).name.str();
    }

    English english;
    TempDir dir;
    // The settings of the window that make() builds, in memory.
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    app::DialogAutomation automation;
    // How the window that make() builds opens files with other applications.
    app::MainWindowController::Launchers launchers;
    // What the window that make() builds asks of the system: the panes' homes are the test's folder.
    app::MainWindowController::System system = app::MainWindowController::System::defaults();
    // Where the window's Ask requests go; the application's own transport until a test changes it.
    StandIn<std::shared_ptr<ServerTransport>()> askTransport{system.ask.transport};
    std::unique_ptr<app::MainWindowController> controller;
};

}  // namespace varomel::test
