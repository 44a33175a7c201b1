/*
 * Stores a video as numbered PNG frames plus a JSON list of how long each is held.
 * prepareVideoFolder() comes first and clears out earlier frames; capture() then adds one picture
 * per call, and finish() writes the list after the last. Failures throw.
 */
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/selftest/Showcase.h"
#include "core/localization/DisplayText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace varomel::app::Showcase {

namespace fs = std::filesystem;

namespace {

// What an earlier video left: its numbered frames and its list of holds, as plain files.
bool isEarlierVideoFile(const fs::directory_entry& entry) {
    // Matches what frameName() produces: 0007.png and 12345.png pass, 12.png does not.
    static const std::regex frame("[0-9]{4,}\\.png");
    const std::string name = entry.path().filename().native();
    std::error_code ec;
    // is_regular_file follows links, so links need a test of their own.
    return entry.is_regular_file(ec) && !entry.is_symlink(ec) && (name == "frames.json" || std::regex_match(name, frame));
}

}  // namespace

void prepareVideoFolder(const Path& folder) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec))) {
        // Every entry is checked before the first removal, so one foreign file leaves the folder
        // untouched.
        std::vector<Path> earlier;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (!isEarlierVideoFile(entry))
                throw std::runtime_error("the video folder " + shown(folder) + " holds “" +
                                         shown(entry.path().filename()) + "”, which no video made; remove it first");
            earlier.push_back(entry.path());
        }
        if (ec) throw std::runtime_error("cannot read the video folder " + shown(folder) + ": " + ec.message());
        // A false result without an error means the file was already gone, which is fine.
        for (const auto& file : earlier)
            if (!fs::remove(file, ec) && ec)
                throw std::runtime_error("cannot remove " + shown(file) + ": " + ec.message());
        return;
    }
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot make the video folder " + shown(folder) + ": " + ec.message());
}

std::string VideoFrames::frameName(std::size_t index) {
    // Pads to four digits and grows beyond them: 7 gives 0007.png, 12345 gives 12345.png.
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.png", index);
    return name;
}

void VideoFrames::capture(QWidget* window, double hold) {
    const Path file = folder_ / frameName(holds_.size());
    if (!SelfTest::snapshot(window, file))
        throw std::runtime_error("ask-video: no picture of the window could be written to " + shown(file));
    // Added only once the picture is written, so the number of holds stays the next frame's index
    // and entry n belongs to frame n.
    holds_.push_back(hold);
}

void VideoFrames::finish() const {
    const std::string text = nlohmann::json(holds_).dump();
    const Path file = folder_ / "frames.json";
    if (!SelfTest::writeFileAtomically(file, text))
        throw std::runtime_error("cannot write " + shown(file) + ": " + std::strerror(errno));
}

}  // namespace varomel::app::Showcase
