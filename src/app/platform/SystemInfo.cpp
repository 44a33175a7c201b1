/*
 * Answers from the os-release text files and Qt's QSysInfo, keeping no state between calls.
 */
#include "app/platform/SystemInfo.h"

#include <QString>
#include <QSysInfo>

#include <fstream>
#include <sstream>

namespace varomel::app::SystemInfo {

namespace {

std::optional<std::string> readText(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<std::string> osRelease() {
    auto text = readText("/etc/os-release");
    // The second path is tried only when the first can't be opened; an empty first file still
    // counts as found.
    return text ? text : readText("/usr/lib/os-release");
}

std::string kernelVersion() { return QSysInfo::kernelVersion().toStdString(); }

std::string cpuArchitecture() { return QSysInfo::currentCpuArchitecture().toStdString(); }

}  // namespace varomel::app::SystemInfo
