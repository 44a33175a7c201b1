#include "AskRunTestSupport.h"
#include "app/commands/Commands.h"
#include "core/zip/ZipWriter.h"

#include <functional>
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

// An archive made or unpacked, by its command or by an Ask step, is selected where it is shown: in
// the pane beside the items for the command, in the run's own pane for an archive planned there.
TEST_F(AskRunTest, ArchivesSelectTheirResultInThePaneShowingIt) {
    dir.write("pack/packed.txt", "packed");
    ASSERT_TRUE(ZipWriter::compress({dir / "pack/packed.txt"}, left / "p.zip", {}).failures.empty());
    files({"a.txt"});
    struct Case {
        const char* road;
        std::function<void()> start;
        Path made;
    };
    const std::vector<Case> cases{
        {"Compress",
         [&] {
             selectNames(controller->leftPane(), {"a.txt"});
             automation.textResponses = {"a.zip"};
             controller->performCommand(QString(app::Commands::compressItems), {});
         },
         right / "a.zip"},
        {"Extract",
         [&] {
             selectNames(controller->leftPane(), {"p.zip"});
             controller->performCommand(QString(app::Commands::extractArchive), {});
         },
         right / "packed.txt"},
        {"Ask's compress", [&] { waitSettled(run({AskPlan::Compress{{left / "a.txt"}, left / "b.zip"}})); }, left / "b.zip"},
        {"Ask's extract", [&] { waitSettled(run({AskPlan::Extract{left / "p.zip", right / "Sub"}})); }, right / "Sub/packed.txt"},
    };
    std::filesystem::create_directory(right / "Sub");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        auto* receiving = c.made.parent_path() == left ? controller->leftPane() : controller->rightPane();
        waitBoth([&] {
            receiving->navigate(c.made.parent_path());
            controller->otherPane(receiving)->reload(false);
        });
        selectNames(controller->leftPane(), {});
        selectNames(controller->rightPane(), {});
        c.start();
        settle();
        EXPECT_TRUE(std::filesystem::exists(c.made));
        EXPECT_TRUE(processUntil([&] { return selected(receiving) == std::vector<std::string>{c.made.filename().native()}; }, 3000));
    }
}
