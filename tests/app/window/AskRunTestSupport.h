#pragma once

#include "CommandTestSupport.h"
#include "app/window/AskCommands.h"
#include "core/ask/AskPlan.h"

#include <QSignalSpy>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace varomel::test {

inline std::vector<Path> under(const Path& folder, const std::vector<std::string>& names) {
    std::vector<Path> paths;
    for (const auto& name : names) paths.push_back(folder / name);
    return paths;
}

// The command window with files in both panes, and Ask plans run in it.
class AskRunTest : public CommandWindowTest {
protected:
    AskRunTest() : settled(&controller->askCommands(), &app::AskCommands::settled) {}

    // Writes files (a trailing "/" makes a folder) into the pane folders and lists them again.
    void files(const std::vector<std::string>& leftNames, const std::vector<std::string>& rightNames = {}) {
        for (const auto& [folder, names] : {std::pair{left, leftNames}, std::pair{right, rightNames}})
            for (const auto& name : names) {
                if (!name.empty() && name.back() == '/') std::filesystem::create_directories(folder / name);
                else writeFile(folder / name, "data " + name);
            }
        relist();
    }
    static void writeFile(const Path& at, const std::string& bytes) {
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << bytes;
    }
    void relist() {
        waitBoth([this] { controller->refreshPanes(); });
        processFor(20);
    }

    std::int64_t run(std::vector<AskPlan::Step> steps, AskContext::Side side = AskContext::Side::left) {
        AskPlan plan;
        plan.steps = std::move(steps);
        plan.side = side;
        return controller->askCommands().run(plan);
    }
    // Waits until the run has settled, and then for the reloads that its end started.
    bool waitSettled(std::int64_t id) {
        const bool done = processUntil([&] {
            for (const auto& signal : settled)
                if (signal.at(0).toLongLong() == id) return true;
            return false;
        });
        settle();
        return done;
    }
    int settledCount(std::int64_t id) const {
        int count = 0;
        for (const auto& signal : settled) count += signal.at(0).toLongLong() == id;
        return count;
    }

    QSignalSpy settled;
};

}  // namespace varomel::test
