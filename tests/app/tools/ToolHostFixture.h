#pragma once

#include "app/kit/DialogAutomation.h"
#include "app/tools/ToolWindowHost.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace varomel::test {

// A frame as QWidget::saveGeometry writes it for a window that stood at `frame`.
inline Data savedFrame(const QRect& frame) {
    QWidget probe;
    probe.setGeometry(frame);
    const QByteArray bytes = probe.saveGeometry();
    return Data(bytes.begin(), bytes.end());
}

// A host for the tool windows that records what they ask of the main window: pane reloads, undo
// entries (in an undo history of its own) and alerts. Items go to a Trash folder of the test's
// own; settings live in memory.
struct ToolHostFixture {
    English english;
    TempDir trashDir;
    app::DialogAutomation automation;
    app::FileUndoCenter undo;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    // The running jobs every operation of the fixture's tool windows joins.
    std::shared_ptr<app::Jobs> jobs = std::make_shared<app::Jobs>();
    int refreshes = 0;
    int trashed = 0;
    std::function<void()> beforeTrashing = [] {};

    ToolHostFixture() {
        settings->registerDefaults();
        undo.setServices(app::OperationServices{app::Dialogs(&automation), nullptr, nullptr, {}, std::nullopt, jobs.get()});
        undo.setTrash(trash());
    }
    ~ToolHostFixture() {
        for (auto* w : QApplication::topLevelWidgets()) w->close();
        QApplication::processEvents();
        QTest::qWait(1);  // deferred deletions
    }

    // Items go to the test's own Trash folder.
    TrashFunction trash() {
        return [this](const Path& item) -> std::optional<Path> {
            beforeTrashing();
            auto place = trashDir.path() / (std::to_string(++trashed) + "-" + item.filename().native());
            std::filesystem::rename(item, place);
            return place;
        };
    }

    app::ToolWindowHost host() {
        app::ToolWindowHost h(settings);
        h.dialogs = app::Dialogs(&automation);
        h.undo = &undo;
        h.refreshPanes = [this] { ++refreshes; };
        h.trash = trash();
        h.jobs = jobs;
        return h;
    }

    // Takes back the newest entry of the undo history and waits until it is back.
    void undoLast() {
        undo.undo();
        ASSERT_TRUE(QTest::qWaitFor([this] { return undo.isIdle(); }));
    }
};

}  // namespace varomel::test
