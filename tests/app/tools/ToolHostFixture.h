#pragma once

#include "app/shell/DialogAutomation.h"
#include "app/tools/ToolWindowHost.h"
#include "core/operations/UndoRecord.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <memory>
#include <vector>

namespace varomel::test {

// A host for the tool windows that records what they ask of the main window: pane reloads,
// undo entries, runs and alerts. Items go to a Trash folder of the test's own; settings live in
// memory.
struct ToolHostFixture {
    English english;
    TempDir trashDir;
    app::DialogAutomation automation;
    std::vector<UndoRecord> undo;
    int refreshes = 0;
    int runs = 0;
    int trashed = 0;
    std::function<void()> beforeTrashing = [] {};

    ToolHostFixture() {
        Preferences::setStore(std::make_shared<MemorySettingsStore>());
        Preferences::registerDefaults();
    }
    ~ToolHostFixture() {
        for (auto* w : QApplication::topLevelWidgets()) w->close();
        QApplication::processEvents();
        QTest::qWait(1);  // deferred deletions
        Preferences::setStore(nullptr);
    }

    app::ToolWindowHost host() {
        app::ToolWindowHost h;
        h.dialogs = app::Dialogs(&automation);
        h.refreshPanes = [this] { ++refreshes; };
        h.recordUndo = [this](const UndoRecord& r) {
            if (!r.isEmpty()) undo.push_back(r);
        };
        h.trash = [this](const Path& item) -> std::optional<Path> {
            beforeTrashing();
            auto place = trashDir.path() / (std::to_string(++trashed) + "-" + item.filename().native());
            std::filesystem::rename(item, place);
            return place;
        };
        h.runner = [this](const app::ToolWindowHost& host, const app::ToolOperation& op, app::ToolWork work,
                          app::ToolCompletion done) {
            ++runs;
            app::runOnOwnThread(host, op, std::move(work), std::move(done));
        };
        return h;
    }

    // The context an undo runs with: the same Trash.
    OperationContext undoContext() {
        OperationContext c;
        c.trash = host().trash;
        return c;
    }
};

}  // namespace varomel::test
