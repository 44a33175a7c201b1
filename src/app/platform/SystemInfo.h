#pragma once

#include <optional>
#include <string>

// What the system says about itself, for a feedback report.
namespace varomel::app::SystemInfo {

// The text of os-release (/etc, else /usr/lib), or none when neither can be read.
std::optional<std::string> osRelease();
std::string kernelVersion();
std::string cpuArchitecture();

}  // namespace varomel::app::SystemInfo
