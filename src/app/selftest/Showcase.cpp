#include "app/selftest/Showcase.h"

#include "app/jobs/Jobs.h"
#include "app/selftest/SelfTestHome.h"
#include "app/shell/AppDelegate.h"
#include "app/window/MainWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/settings/Preferences.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::app::Showcase {

namespace fs = std::filesystem;
using SelfTest::Task;

namespace {

// The settings the scenes change, saved before and written back after the run.
const char* const savedKeys[] = {"syncOptions",
                                 Preferences::showHiddenFilesKey,
                                 Preferences::directoriesFirstKey,
                                 Preferences::favoriteLocationsKey,
                                 Preferences::showFunctionKeyBarKey,
                                 Preferences::breakdownFollowsCursorKey,
                                 Preferences::askEnabledKey,
                                 Preferences::showAskPanelKey};

bool has(const std::vector<std::string>& arguments, const char* option) {
    return std::find(arguments.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(arguments.size())),
                     arguments.end(), option) != arguments.end();
}

void printLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A fault planted on purpose, so that a test can show that the run fails as it should. Read
// only in showcase mode.
bool plantedNoMainWindow() {
    const char* fault = std::getenv("VAROMEL_SHOWCASE_FAULT");
    return fault && std::string(fault) == "no-main-window";
}

}  // namespace

std::string shown(const Path& path) { return DisplayText::visibleText(path.native()); }

void require(bool ready, const std::string& failure) {
    if (!ready) throw std::runtime_error(failure);
}

std::optional<Path> requestedOutputFolder(const std::vector<std::string>& arguments, const Path& currentDirectory) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != "--showcase") continue;
        if (i + 1 >= arguments.size()) return std::nullopt;
        const std::string& next = arguments[i + 1];
        if (next.empty() || next.rfind("--", 0) == 0) return std::nullopt;
        Path folder(next);
        return folder.is_relative() ? currentDirectory / folder : folder;
    }
    return std::nullopt;
}

void prepareOutputFolder(const Path& folder) {
    std::error_code ec;
    const auto status = fs::symlink_status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(fs::status(folder, ec)))
        throw std::runtime_error("the output folder " + shown(folder) + " is not a folder");
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot make the output folder " + shown(folder) + ": " + ec.message());
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error("cannot write into the output folder " + shown(folder) + ": " + std::strerror(errno));
}

Options optionsFrom(const std::vector<std::string>& arguments, const Path& outputFolder, bool outputFolderWasMade) {
    Options options;
    options.outputFolder = outputFolder;
    options.outputFolderWasMade = outputFolderWasMade;
    options.withSidebar = has(arguments, "--with-sidebar");
    options.withVideo = has(arguments, "--with-video");
    return options;
}

std::optional<Options> prepare(const std::vector<std::string>& arguments, const Path& currentDirectory,
                               const Path& temporary, std::string& error) {
    if (auto folder = requestedOutputFolder(arguments, currentDirectory)) return optionsFrom(arguments, *folder, false);
    std::string pattern = (temporary / "VaromelShowcase-XXXXXX").native();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + temporary.native() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return optionsFrom(arguments, Path(pattern), true);
}

void abandon(const Options& options) {
    std::error_code ec;
    // Removes a folder only when empty: pictures put there meanwhile stay.
    if (options.outputFolderWasMade) fs::remove(options.outputFolder, ec);
}

Runner::Runner(AppDelegate& delegate, SelfTest::ThrowAwayHome& home, Options options, SelfTest::StandIns standIns)
    : delegate_(delegate), home_(home), options_(std::move(options)), standIns_(std::move(standIns)) {}

Runner::~Runner() = default;

void Runner::start() {
    task_ = run();
    // Once the window is shown and the event loop turns.
    QTimer::singleShot(0, this, [this] { task_.start(); });
}

Task<> Runner::run() {
    std::vector<std::pair<std::string, std::optional<SettingValue>>> saved;
    for (const char* key : savedKeys) saved.emplace_back(key, delegate_.settings().store().value(key));

    const Path demo = demoFolder(home_.root() / "home");
    struct stat st {};
    if (::lstat(demo.c_str(), &st) == 0) {
        printLine(DemoExists(demo).what());
        QCoreApplication::exit(1);
        co_return;
    }

    int status = 1;
    bool ownsDemo = false;
    std::optional<std::string> failure;
    try {
        if (const char* fault = std::getenv("VAROMEL_SHOWCASE_FAULT");
            fault && *fault && std::string(fault) != "no-main-window" && std::string(fault) != "no-viewer")
            throw std::runtime_error(std::string("the fault switch names no known fault: ") + fault);
        MainWindowController* controller = plantedNoMainWindow() ? nullptr : delegate_.mainWindowController();
        if (!controller || !controller->window()) throw std::runtime_error("no main window");
        prepareOutputFolder(options_.outputFolder);
        ownsDemo = true;
        makeDemo(demo, std::chrono::system_clock::now());
        Context context;
        context.controller = controller;
        context.window = controller->window();
        context.demo = demo;
        context.options = options_;
        context.standIns = standIns_;
        context.settings = delegate_.sharedSettings();
        co_await shoot(context);
        status = 0;
    } catch (const DemoExists& exists) {
        ownsDemo = false;
        printLine(exists.what());
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an unknown error";
    }
    if (status == 0) printLine("Showcase snapshots written to " + shown(options_.outputFolder));
    else if (failure) printLine("Showcase failed: " + *failure);

    // Work still running stops as it does when the application quits.
    if (MainWindowController* window = delegate_.mainWindowController()) window->jobs().stopAll();
    for (const auto& [key, value] : saved) {
        if (value) delegate_.settings().store().setValue(key, *value);
        else delegate_.settings().store().remove(key);
    }
    delegate_.settings().store().sync();
    std::error_code ec;
    if (ownsDemo) fs::remove_all(demo, ec);  // links inside are removed, never followed
    // A folder made for this run and left without a picture is no result.
    if (status != 0) abandon(options_);
    QCoreApplication::exit(status);
}

}  // namespace varomel::app::Showcase
