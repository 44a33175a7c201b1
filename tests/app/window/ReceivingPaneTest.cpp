#include "AskRunTestSupport.h"
#include "app/commands/Commands.h"

#include <string>
#include <vector>

using namespace varomel;
using namespace varomel::test;

// Whichever way a copy starts (the dialog of F5, an Ask plan, a drop), its results are selected in
// the pane that shows the destination, however the destination or the pane's folder is spelt.
TEST_F(AskRunTest, EveryCopySelectsItsResultsInThePaneShowingTheDestination) {
    files({"a.txt"}, {"Sub/"});
    std::filesystem::create_directory_symlink(right, dir / "link");
    struct Case {
        const char* what;
        std::string destination;  // as typed, planned or dropped on
        Path shown;               // what the right pane shows
    };
    const std::vector<Case> cases{
        {"as typed", right.native(), right},
        {"through a link", (dir / "link").native(), right},
        {"shown through a link", right.native(), dir / "link"},
        {"with a trailing slash", right.native() + "/", right},
        {"as the parent of a child", (right / "Sub/..").native(), right},
    };
    auto* source = controller->leftPane();
    auto* receiving = controller->rightPane();
    for (const auto& c : cases) {
        const std::vector<std::pair<const char*, std::function<void()>>> roads{
            {"F5",
             [&] {
                 selectNames(source, {"a.txt"});
                 automation.textResponses = {c.destination};
                 controller->performCommand(QString(app::Commands::copyToOtherPane), {});
             }},
            {"Ask", [&] { waitSettled(run({AskPlan::Transfer{AskPlan::Kind::copy, {left / "a.txt"}, Path(c.destination)}})); }},
            {"drop", [&] { controller->acceptDrop(receiving, {left / "a.txt"}, Path(c.destination), false); }},
        };
        for (const auto& [road, copy] : roads) {
            SCOPED_TRACE(std::string(c.what) + ", " + road);
            std::filesystem::remove(right / "a.txt");
            receiving->navigate(c.shown);
            settle();
            waitBoth([&] { controller->refreshPanes(); });
            selectNames(source, {});
            selectNames(receiving, {});
            copy();
            settle();
            EXPECT_TRUE(std::filesystem::exists(right / "a.txt"));
            EXPECT_TRUE(processUntil([&] { return selected(receiving) == std::vector<std::string>{"a.txt"}; }, 3000));
        }
    }
}
