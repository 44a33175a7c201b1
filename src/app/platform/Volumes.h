#pragma once

#include "app/platform/MountTable.h"

#include <filesystem>
#include <string>
#include <vector>

// The mounted volumes a user works with, as desktop file managers show them: the root, and what is
// mounted under /media, /run/media/USER, /mnt and the home folder. Kernel and system mounts
// (proc, sysfs, tmpfs, cgroups, snaps…) and second mounts of a tree already shown are left out.
namespace varomel::app::Volumes {

struct Volume {
    std::filesystem::path mountPoint;
    std::string device;    // the source, "/dev/sdb1"
    std::string title;     // bytes: the file system's label, else the mount point's last name
    bool isReadOnly = false;
    bool isRemovable = false;  // removable media, or a disk on a USB or similar hot-plug bus
};

// Where a volume's facts are read; tests point them at folders of their own.
struct Sources {
    std::filesystem::path home;
    std::string user;
    std::filesystem::path labels = "/dev/disk/by-label";
    std::filesystem::path blockDevices = "/sys/class/block";
};
Sources systemSources();

// File systems that hold no user files of their own.
bool isSystemFileSystem(const std::string& type);
// Whether the mount is one a user works with (see above); the repeated-mount rule needs the
// whole table, so this says nothing about it.
bool isUserVisible(const MountTable::Entry& entry, const std::filesystem::path& home, const std::string& user);

// The volumes of a mount table, in its order.
std::vector<Volume> userVisible(const std::vector<MountTable::Entry>& entries, const Sources& sources);

// Whether the block device is removable media or hangs off a hot-plug bus (USB, FireWire, SD
// card readers), from the kernel's device tree under `blockDevices`.
bool isRemovableDevice(const std::string& device, const std::filesystem::path& blockDevices);

}  // namespace varomel::app::Volumes
