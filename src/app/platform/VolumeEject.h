#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Unmounting and ejecting a volume through the desktop's disk service (udisks2 on the system
// bus), as the user may do without special rights. Asynchronous: the call returns at once and
// `done` runs on the UI thread with none on success, or the reason it failed.
namespace varomel::app::VolumeEject {

using Done = std::function<void(std::optional<std::string> failure)>;

// Unmounts the file system of `device` ("/dev/sdb1"), then ejects its drive, or powers it off
// when it cannot be ejected.
void eject(const std::string& device, Done done);

}  // namespace varomel::app::VolumeEject
