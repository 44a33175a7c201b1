/*
 * Checks how a folder for video frames is prepared, how frames and their holds are written, and
 * whether the fixed Ask replies can be parsed. The folder tests build real files in temporary
 * directories and look at what is left on disk; a refusal is a std::runtime_error and must remove
 * nothing. VideoFrames is driven through capture and then finish, and its numbered pictures are
 * compared with frames.json. The reply test passes each exchange's text to AskReply::parse and
 * compares the resulting intent field by field.
 */
#include "app/selftest/Showcase.h"
#include "core/ask/AskReply.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace varomel;
using namespace varomel::app;
namespace fs = std::filesystem;

TEST(ShowcaseVideo, AnEarlierVideoIsClearedButAFolderHoldingAnythingElseIsLeftWhole) {
    test::TempDir temp;
    Showcase::prepareVideoFolder(temp / "new/ask-video");
    EXPECT_TRUE(fs::is_directory(temp / "new/ask-video"));

    // A frame name has four digits or more: 12345.png is cleared like 0000.png, while 001.png is
    // refused below.
    for (const char* name : {"ask-video/0000.png", "ask-video/0105.png", "ask-video/12345.png", "ask-video/frames.json"})
        temp.write(name, "old");
    Showcase::prepareVideoFolder(temp / "ask-video");
    EXPECT_TRUE(fs::is_empty(temp / "ask-video"));

    struct Case {
        const char* foreign;
        bool folder;
    } cases[] = {{"notes.txt", false}, {"0001.PNG", false}, {"001.png", false}, {"0002.png", true}, {"frames.json.bak", false}};
    for (const auto& c : cases) {
        test::TempDir other;
        // A real frame lies beside the foreign entry, so a clearing that deletes as it goes,
        // before it has looked at everything, shows up as a missing file.
        other.write("ask-video/0000.png", "frame");
        if (c.folder) other.mkdir(std::string("ask-video/") + c.foreign);
        else other.write(std::string("ask-video/") + c.foreign, "mine");
        try {
            Showcase::prepareVideoFolder(other / "ask-video");
            ADD_FAILURE() << c.foreign << " was not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.foreign), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::namesIn(other / "ask-video").size(), 2u) << c.foreign;
    }

    // A link named like a frame is not an earlier frame: neither it nor what it names goes.
    test::TempDir linked;
    // The target lies outside ask-video, so its contents show whether clearing followed the link.
    const Path target = linked.write("precious.png", "mine");
    linked.mkdir("ask-video");
    fs::create_symlink(target, linked / "ask-video/0000.png");
    EXPECT_THROW(Showcase::prepareVideoFolder(linked / "ask-video"), std::runtime_error);
    EXPECT_TRUE(fs::is_symlink(linked / "ask-video/0000.png"));
    EXPECT_EQ(test::contents(target), "mine");
}

TEST(ShowcaseVideo, EveryHoldHasItsFrameInOrder) {
    test::TempDir temp;
    QWidget window;
    window.resize(64, 48);
    Showcase::VideoFrames frames(temp.path());
    // Two equal holds in a row still get a picture each; they are not merged into one frame of
    // 0.09.
    for (double hold : {1.2, 0.045, 0.045, 3.6}) frames.capture(&window, hold);
    frames.finish();
    EXPECT_EQ(test::namesIn(temp.path()),
              (std::vector<std::string>{"0000.png", "0001.png", "0002.png", "0003.png", "frames.json"}));
    EXPECT_EQ(test::contents(temp / "frames.json"), "[1.2,0.045,0.045,3.6]");

    // No picture, no hold: the list stays in step with the files.
    EXPECT_THROW(frames.capture(nullptr, 0.5), std::runtime_error);
    EXPECT_EQ(frames.holds().size(), 4u);
    EXPECT_EQ(Showcase::VideoFrames::frameName(105), "0105.png");
}

TEST(ShowcaseAsk, TheFixedRepliesAreIntentsTheAskClientTakes) {
    struct Case {
        Showcase::AskExchange exchange;
        // Exact size of the reply, so a change to its wording needs a new number here.
        std::size_t bytes;
        AskIntent::Operation operation;
        std::optional<std::string> folderName;
        std::optional<std::int64_t> limit;
    } cases[] = {
        {Showcase::planExchange(), 327, AskIntent::Operation::copy, std::nullopt, std::nullopt},
        {Showcase::answerExchange(), 300, AskIntent::Operation::count, std::nullopt, std::nullopt},
        {Showcase::videoMoveExchange(), 332, AskIntent::Operation::move, "Archive", std::nullopt},
        {Showcase::videoQuestionExchange(), 300, AskIntent::Operation::largest, std::nullopt, 3},
    };
    for (const auto& c : cases) {
        const auto& reply = c.exchange.reply;
        EXPECT_EQ(reply.size(), c.bytes) << reply;
        const auto parsed = AskReply::parse(200, std::vector<std::uint8_t>(reply.begin(), reply.end()));
        const auto* form = parsed.asForm();
        // Stops here when the reply is no form, since the lines below read through the pointer.
        ASSERT_NE(form, nullptr) << reply;
        EXPECT_EQ(form->intent.operation, c.operation) << reply;
        EXPECT_EQ(form->intent.folderName, c.folderName) << reply;
        EXPECT_EQ(form->intent.limit, c.limit) << reply;
    }
}
