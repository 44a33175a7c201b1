#pragma once

#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/DialogAutomation.h"
#include "app/kit/QuestionBridge.h"
#include "support/Files.h"
#include "support/OperationTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace varomel::test {

// The undo history of one test, with operations run through the runner that records its
// entries, and a Trash of its own beside the files.
class UndoCenterTest : public ::testing::Test {
protected:
    UndoCenterTest() {
        undo.setServices(services);
        undo.setOnFinished([this](const app::FileUndoCenter::Done& done) {
            ++refreshes;
            finished.push_back(done);
        });
        // The test's own Trash: a folder beside the files; a closed gate holds it up.
        undo.setTrash([this](const Path& item) -> std::optional<Path> {
            if (holdTrash) gate.wait();
            auto aside = dir.mkdir("trash") / item.filename();
            std::filesystem::rename(item, aside);
            return aside;
        });
    }
    ~UndoCenterTest() override {
        gate.open();
        jobs.stopAll();
        processFor(50);
    }

    // Copies src/name into dst through the runner, which records the entry.
    void copy(const std::string& name) {
        auto source = dir.write("src/" + name, "data " + name);
        dir.mkdir("dst");
        bool done = false;
        app::Job* job = app::OperationRunner::transfer(
            services, {.action = TransferAction::copy, .sources = {source}, .destination = dir / "dst"}, nullptr);
        QObject::connect(job, &app::Job::ended, [&] { done = true; });
        ASSERT_TRUE(processUntil([&] { return done; }));
    }
    bool idle() {
        return processUntil([this] { return undo.isIdle(); });
    }

    English english;
    TempDir dir;
    app::DialogAutomation automation;
    app::QuestionBridge bridge;
    app::FileUndoCenter undo;
    app::Jobs jobs;
    app::OperationServices services{app::Dialogs(&automation), &bridge, &undo, {}, std::nullopt, &jobs};
    Gate gate;
    bool holdTrash = false;
    int refreshes = 0;
    std::vector<app::FileUndoCenter::Done> finished;
};

}  // namespace varomel::test
