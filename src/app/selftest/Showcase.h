#pragma once

#include "app/selftest/SelfTestStandIns.h"
#include "app/selftest/SelfTestTask.h"
#include "core/model/Path.h"
#include "core/settings/Settings.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace varomel::app {
class AppDelegate;
class MainWindowController;
namespace SelfTest {
class ThrowAwayHome;
}
}  // namespace varomel::app

// `varomel --showcase [FOLDER] [--with-sidebar] [--with-video]`: builds a demo folder tree in a
// throw-away home, stages the main scenes of the application on it, writes a light and a dark
// image of each into FOLDER, and ends the process: status 0 when every image was written.
namespace varomel::app::Showcase {

// ---- Where the images go

// The folder named right after the first "--showcase" (relative to `currentDirectory`); none when
// nothing follows it or what follows is a switch ("--with-video" is no folder).
std::optional<Path> requestedOutputFolder(const std::vector<std::string>& arguments, const Path& currentDirectory);

// Makes the folder (with its parents) and makes sure that images can be written into it; throws
// with one sentence naming the folder and the cause.
void prepareOutputFolder(const Path& folder);

// ---- The demo tree

struct DemoEntry {
    const char* path;  // relative, "/" between components; a trailing "/" marks a folder
    std::int64_t size;
    double ageDays;
};
// The 28 entries, in the order they are made.
const std::vector<DemoEntry>& demoEntries();
// The text of the files that hold one, by file name; none for the files of zeros.
std::optional<std::string> demoText(const std::string& fileName);

// Something is in the way of the demo folder; the run refuses to touch it.
class DemoExists : public std::runtime_error {
public:
    explicit DemoExists(const Path& demo);
};

// Makes `demo` and the tree in it, each file's modification time `ageDays` before `now`. The
// folder itself must not exist; files are created, never opened over something there, and links
// are never followed. Throws on the first failure (what was made stays, for removeDemo).
void makeDemo(const Path& demo, std::chrono::system_clock::time_point now);

// The folder holding the demo ("Varomel Demo" in the run's home).
Path demoFolder(const Path& home);

// ---- Ask

// A request the showcase types and the reply its stand-in server gives, with status 200.
struct AskExchange {
    std::string request;
    std::string reply;
};
// The reply to a request: fixed intent members, then `fragment` (the members from "operation"
// on), then "}}".
std::string askReply(const std::string& fragment);
// The Ask panel's scenes: a copy that is only previewed, and a question answered here.
AskExchange planExchange();
AskExchange answerExchange();
// The video's: a move into a new folder that is run and undone, and a question typed in Hebrew.
AskExchange videoMoveExchange();
AskExchange videoQuestionExchange();

// ---- The Ask video

// Makes the video folder, or empties it of an earlier video's frames ("0000.png", …) and
// "frames.json". Anything else in it is someone's: the call throws, naming it, and removes nothing.
void prepareVideoFolder(const Path& folder);

// The frames of a video: numbered pictures of a window and the time each stays on screen.
class VideoFrames {
public:
    explicit VideoFrames(Path folder) : folder_(std::move(folder)) {}
    // The window as drawn becomes the next frame. Throws when no picture could be written, so that
    // every hold has its frame.
    void capture(QWidget* window, double hold);
    const std::vector<double>& holds() const { return holds_; }
    // Writes "frames.json": the holds as one JSON array, element i belonging to frame i.
    void finish() const;
    static std::string frameName(std::size_t index);

private:
    Path folder_;
    std::vector<double> holds_;
};

// ---- The run

struct Options {
    Path outputFolder;
    bool outputFolderWasMade = false;  // a new folder of its own: taken away again when left empty
    bool withSidebar = false;
    bool withVideo = false;
};
Options optionsFrom(const std::vector<std::string>& arguments, const Path& outputFolder, bool outputFolderWasMade);
// The options of the run `arguments` ask for: the pictures go to the folder they name (relative
// to `currentDirectory`), else to a new folder made in `temporary`. None when that folder cannot
// be made; `error` then says why.
std::optional<Options> prepare(const std::vector<std::string>& arguments, const Path& currentDirectory,
                               const Path& temporary, std::string& error);
// A run that never started takes away the folder it made, as long as that is still empty.
void abandon(const Options& options);

// ---- What the scenes share

// Work that finishes later (listings, measurements, comparisons, replies) gets this long; a scene
// still not ready is not shot half-done.
inline constexpr double contentWait = 10;
// Ends the run with `failure` (one sentence naming the scene and what was missing) unless `ready`.
void require(bool ready, const std::string& failure);
// A path as a message shows it.
std::string shown(const Path& path);

// What the scenes work with.
struct Context {
    MainWindowController* controller = nullptr;
    QWidget* window = nullptr;
    Path demo;
    Options options;
    SelfTest::StandIns standIns;  // the servers the application reaches
    std::shared_ptr<Settings> settings;  // the application's, in the showcase's throw-away home
};

// Stages every scene and writes its images. Throws with one sentence naming the scene and what
// was missing when a scene cannot be staged or written.
SelfTest::Task<> shoot(Context context);

// The Ask panel's scenes, and the video after them when asked for.
SelfTest::Task<> askScenes(Context context);

// Writes the light and the dark image of `window` as "<scene>-light.png" and "<scene>-dark.png".
SelfTest::Task<> snapshots(QWidget* window, std::string scene, Path outputFolder);

// Starts the run once the event loop turns; the run ends the event loop with its status.
class Runner : public QObject {
    Q_OBJECT
public:
    // `standIns` are those the delegate was made with.
    Runner(AppDelegate& delegate, SelfTest::ThrowAwayHome& home, Options options, SelfTest::StandIns standIns);
    ~Runner() override;
    void start();

private:
    SelfTest::Task<> run();

    AppDelegate& delegate_;
    SelfTest::ThrowAwayHome& home_;
    Options options_;
    SelfTest::StandIns standIns_;
    SelfTest::Task<> task_;
};

}  // namespace varomel::app::Showcase
