#include "core/platform/VolumeKind.h"

#include "core/platform/FileSystem.h"
#include "core/platform/UniqueFd.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string_view>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <tuple>
#include <vector>

namespace varomel {
namespace {

constexpr unsigned long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kNtfs = 0x5346544e, kNtfs3 = 0x7366746e,
                        kFuse = 0x65735546, kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42,
                        kCeph = 0x00c36400, kNineP = 0x01021997, kAfs = 0x5346414F, kCoda = 0x73757245;

constexpr std::int64_t kFatLargestFile = (std::int64_t{1} << 32) - 1;
// The FUSE driver of FAT refuses to write past 2 GiB.
constexpr std::int64_t kFusefatLargestFile = std::int64_t{1} << 31;

bool hasOption(const std::string& options, const std::string& wanted) {
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');)
        if (option == wanted) return true;
    return false;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The file system a block device holds, told by its boot sector, for FUSE drivers that mount as
// "fuseblk" without naming themselves.
VolumeKind::Family familyOfBootSector(const std::string& start) {
    if (start.size() >= 11 && start.compare(3, 8, "EXFAT   ") == 0) return VolumeKind::Family::exfat;
    if (start.size() >= 11 && start.compare(3, 8, "NTFS    ") == 0) return VolumeKind::Family::ntfs;
    if (start.size() >= 59 && start.compare(54, 5, "FAT12") == 0) return VolumeKind::Family::fat;
    if (start.size() >= 59 && start.compare(54, 5, "FAT16") == 0) return VolumeKind::Family::fat;
    if (start.size() >= 87 && start.compare(82, 5, "FAT32") == 0) return VolumeKind::Family::fat;
    return VolumeKind::Family::other;
}

// The family a file system's type or its driver's program is named after: "exfat",
// "mount.exfat-fuse", "ntfs", "ntfs3", "lowntfs-3g", "vfat", "msdos", "fusefat".
VolumeKind::Family familyOfName(const std::string& name) {
    if (contains(name, "exfat")) return VolumeKind::Family::exfat;
    if (contains(name, "ntfs")) return VolumeKind::Family::ntfs;
    if (contains(name, "fat") || name == "msdos") return VolumeKind::Family::fat;
    return VolumeKind::Family::other;
}

std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t k = 0; k < field.size(); ++k) {
        if (field[k] == '\\' && k + 3 < field.size()) {
            out.push_back(static_cast<char>(std::stoi(field.substr(k + 1, 3), nullptr, 8)));
            k += 3;
        } else {
            out.push_back(field[k]);
        }
    }
    return out;
}

struct MountEntry {
    std::string type, source, point, options;
};

// The mount table's entry for the mount numbered `id` (0 when unknown), else for the device
// `device`; the last one wins, as a later mount hides an earlier one.
std::optional<MountEntry> mountOf(std::uint64_t id, dev_t device) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const std::string wantedId = std::to_string(id);
    std::optional<MountEntry> found;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string field; fields >> field;) parts.push_back(field);
        // id, parent, major:minor, root, mount point, options, optional fields…, "-", type, source, super options
        // The mount's own number where known: a subvolume's items show a device of their own.
        if (parts.size() < 10 || (id != 0 ? parts[0] != wantedId : parts[2] != wanted)) continue;
        std::size_t separator = 6;
        while (separator < parts.size() && parts[separator] != "-") ++separator;
        if (separator + 2 >= parts.size()) continue;
        found = MountEntry{parts[separator + 1], unescape(parts[separator + 2]), unescape(parts[4]),
                           parts[5] + (separator + 3 < parts.size() ? "," + parts[separator + 3] : std::string())};
        if (id != 0) break;
    }
    return found;
}

// What the system's device database (udev, readable by every user) found on the block device
// `device`: the value of `key` ("ID_FS_TYPE", "ID_FS_LABEL").
std::string inDeviceDatabase(dev_t device, const std::string& key) {
    std::ifstream in("/run/udev/data/b" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    const std::string prefix = "E:" + key + "=";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return {};
}

// The command line of the program serving a FUSE mount, found among the processes by the mount
// point or the source on it (the mounter gives both); empty when none was found. Other users'
// command lines are readable, where their devices are not.
std::vector<std::string> servingCommand(const MountEntry& mount, bool (*wanted)(const std::vector<std::string>&)) {
    DIR* processes = ::opendir("/proc");
    if (!processes) return {};
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
        std::vector<std::string> arguments;
        for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
        if (arguments.empty()) continue;
        const bool serves = std::any_of(arguments.begin() + 1, arguments.end(), [&](const std::string& argument) {
            return argument == mount.point || (!mount.source.empty() && mount.source[0] == '/' && argument == mount.source);
        });
        if (serves && wanted(arguments)) {
            found = std::move(arguments);
            break;
        }
    }
    ::closedir(processes);
    return found;
}

std::string programOf(const std::vector<std::string>& command) {
    return command.empty() ? std::string() : command[0].substr(command[0].rfind('/') + 1);
}

// The name of the program serving a FUSE mount, when it is named after a file system this kind
// tells.
std::string servingDriver(const MountEntry& mount) {
    return programOf(servingCommand(mount, [](const std::vector<std::string>& command) {
        return familyOfName(programOf(command)) != VolumeKind::Family::other;
    }));
}

// What tells the file system of a FUSE mount that does not name it, without reading the device,
// which only its owner may: the device database, else the driver's program.
std::string toldFileSystem(const MountEntry& mount, dev_t device) {
    std::string told;
    if (mount.type == "fuseblk") told = inDeviceDatabase(device, "ID_FS_TYPE");
    struct stat source;
    if (told.empty() && !mount.source.empty() && mount.source[0] == '/' && ::stat(mount.source.c_str(), &source) == 0 &&
        S_ISBLK(source.st_mode))
        told = inDeviceDatabase(source.st_rdev, "ID_FS_TYPE");
    if (familyOfName(told) == VolumeKind::Family::other) told = servingDriver(mount);
    return told;
}

std::string deviceStart(const std::string& source) {
    if (source.empty() || source[0] != '/') return {};
    UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return {};
    // A device, or an image file that a FUSE driver reads directly.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) return {};
    std::string bytes(512, '\0');
    const ssize_t n = ::pread(fd.get(), bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// The label a FAT boot sector holds, trailing spaces cut; empty when it has none.
std::string labelOfBootSector(const std::string& start) {
    // FAT32 keeps its extended fields further on; 0x29 marks them as present.
    const bool fat32 = start.size() >= 87 && start.compare(82, 5, "FAT32") == 0;
    const std::size_t signature = fat32 ? 66 : 38, at = fat32 ? 71 : 43;
    if (start.size() < at + 11 || start[signature] != 0x29) return {};
    std::string label = start.substr(at, 11);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    return label == "NO NAME" ? std::string() : label;
}

// The label of the FAT volume a FUSE driver serves: from the device or image it reads where this
// user may read it (the mount's source, else an argument of the serving program), else from the
// system's device database.
std::string fatLabel(const MountEntry& mount) {
    const auto fromStart = [](const std::string& place) {
        const std::string start = deviceStart(place);
        return familyOfBootSector(start) == VolumeKind::Family::fat ? labelOfBootSector(start) : std::string();
    };
    if (std::string label = fromStart(mount.source); !label.empty()) return label;
    struct stat source;
    if (!mount.source.empty() && mount.source[0] == '/' && ::stat(mount.source.c_str(), &source) == 0 &&
        S_ISBLK(source.st_mode))
        return inDeviceDatabase(source.st_rdev, "ID_FS_LABEL");
    const std::vector<std::string> command = servingCommand(mount, [](const std::vector<std::string>& arguments) {
        return familyOfName(programOf(arguments)) == VolumeKind::Family::fat;
    });
    for (std::size_t k = 1; k < command.size(); ++k)
        if (!command[k].empty() && command[k][0] == '/' && command[k] != mount.point)
            if (std::string label = fromStart(command[k]); !label.empty()) return label;
    return {};
}

// The kinds learned so far, by mount. Mount numbers and the anonymous device numbers of FUSE
// mounts are both handed out again once free, so what was learned is forgotten whenever the
// mount table changes: /proc/self/mountinfo reports each change to poll.
class KnownVolumes {
public:
    // Forgets what was learned if the table changed since the last call; returns the generation
    // under which a kind learned from now on may be kept.
    std::uint64_t check() {
        if (!table_) table_ = UniqueFd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        pollfd changed{table_.get(), POLLPRI, 0};
        if (!table_ || (::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLERR | POLLPRI)))) {
            kinds_.clear();
            ++generation_;
        }
        return generation_;
    }
    std::optional<VolumeKind> find(const std::tuple<std::uint64_t, dev_t, unsigned long>& key) const {
        const auto it = kinds_.find(key);
        return it == kinds_.end() ? std::nullopt : std::optional(it->second);
    }
    // Kept unless the table changed while it was learned (a table that cannot be watched keeps
    // nothing: every change would go unnoticed).
    void keep(const std::tuple<std::uint64_t, dev_t, unsigned long>& key, const VolumeKind& kind, std::uint64_t generation) {
        if (table_ && generation == generation_) kinds_.emplace(key, kind);
    }

private:
    UniqueFd table_;
    std::uint64_t generation_ = 0;
    std::map<std::tuple<std::uint64_t, dev_t, unsigned long>, VolumeKind> kinds_;
};

// The length of valid UTF-8 text in UTF-16 units; none when `text` is not valid UTF-8.
std::optional<std::int64_t> utf16Length(std::string_view text) {
    std::int64_t units = 0;
    for (std::size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 4;
        if (extra == 4 || k + extra >= text.size()) return std::nullopt;
        std::uint32_t point = extra == 0 ? c : c & (0x3F >> extra);
        for (std::size_t i = 1; i <= extra; ++i) {
            const auto next = static_cast<unsigned char>(text[k + i]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past Unicode are not text.
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
        units += point >= 0x10000 ? 2 : 1;
        k += extra + 1;
    }
    return units;
}

}  // namespace

std::optional<FileOperationError::VolumeCannotHold> VolumeKind::refusalOfName(std::string_view name) const {
    if (!refusesWindowsCharacters && !namesAreText && static_cast<std::int64_t>(name.size()) <= longestName)
        return std::nullopt;
    FileOperationError::VolumeCannotHold refusal{.name = std::string(name), .volume = this->name};
    if (refusesWindowsCharacters) {
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            // DEL too on FAT: its FUSE driver takes the old entry away, then refuses the name.
            const bool control = byte < 0x20 || (byte == 0x7F && family == Family::fat);
            if (control || std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos) {
                refusal.limit = VolumeLimit::character;
                refusal.character = control ? "U+00" + std::string{"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 0xF]}
                                            : std::string(1, c);
                return refusal;
            }
        }
        if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
            refusal.limit = VolumeLimit::trailingDotOrSpace;
            return refusal;
        }
    }
    const bool ascii = std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (namesAreText) {
        const auto units = utf16Length(name);
        if (!units) {
            refusal.limit = VolumeLimit::notText;
            return refusal;
        }
        if (namesAreAscii && !ascii) {
            refusal.limit = VolumeLimit::notAscii;
            return refusal;
        }
        if (*units > longestName) {
            refusal.limit = VolumeLimit::nameTooLong;
            refusal.largest = longestName;
            return refusal;
        }
    } else if (static_cast<std::int64_t>(name.size()) > longestName) {
        refusal.limit = VolumeLimit::nameTooLongBytes;
        refusal.largest = longestName;
        return refusal;
    }
    return std::nullopt;
}

std::optional<FileOperationError::VolumeCannotHold> VolumeKind::refusalOfSize(const std::string& name,
                                                                            std::int64_t size) const {
    if (!largestFile || size <= *largestFile) return std::nullopt;
    FileOperationError::VolumeCannotHold refusal{
        .name = name, .volume = this->name, .limit = driverLimitsFiles ? VolumeLimit::fileTooLargeForDriver : VolumeLimit::fileTooLarge};
    refusal.size = size;
    refusal.largest = *largestFile;
    return refusal;
}

VolumeKind VolumeKind::fromMount(unsigned long statfsType, const std::string& type, const std::string& options,
                                 const std::string& start, const std::string& told) {
    VolumeKind kind;
    statfsType &= 0xFFFFFFFFul;
    // A FUSE driver may name itself after the type: "fuse.sshfs", "fuseblk.exfat".
    const std::string subtype = type.rfind("fuse.", 0) == 0      ? type.substr(5)
                                : type.rfind("fuseblk.", 0) == 0 ? type.substr(8)
                                                                 : std::string();
    const bool fuseblk = type == "fuseblk" || type.rfind("fuseblk.", 0) == 0;
    if (statfsType == kMsdos || type == "vfat" || type == "msdos" ||
        (!subtype.empty() && contains(subtype, "fat") && !contains(subtype, "exfat")))
        kind.family = Family::fat;
    else if (statfsType == kExfat || type == "exfat" || contains(subtype, "exfat"))
        kind.family = Family::exfat;
    else if (statfsType == kNtfs || statfsType == kNtfs3 || type == "ntfs" || type == "ntfs3" || contains(subtype, "ntfs"))
        kind.family = Family::ntfs;
    else if ((type == "fuseblk" || type == "fuse") && familyOfName(told) != Family::other)
        kind.family = familyOfName(told);
    else if (type == "fuseblk" || type == "fuse")
        kind.family = familyOfBootSector(start);

    switch (kind.family) {
    case Family::fat:
        kind.name = "FAT";
        kind.refusesWindowsCharacters = true;
        kind.namesAreText = true;
        kind.largestFile = kFatLargestFile;
        if (subtype == "fusefat" || (subtype.empty() && told == "fusefat")) {
            kind.renamingFoldersLosesContents = true;
            kind.renamingFilesSpoilsFolders = true;
            kind.namesAreAscii = true;
            kind.driverLimitsFiles = true;
            kind.largestFile = kFusefatLargestFile;
        }
        break;
    case Family::exfat:
        kind.name = "exFAT";
        kind.refusesWindowsCharacters = true;
        kind.namesAreText = true;
        break;
    case Family::ntfs:
        kind.name = "NTFS";
        kind.namesAreText = true;
        // Linux drivers take any name on NTFS unless mounted to keep to what other systems read.
        kind.refusesWindowsCharacters = hasOption(options, "windows_names");
        break;
    case Family::other:
        kind.name = !subtype.empty() ? subtype : type;
        break;
    }
    switch (statfsType) {
    case kNfs: case kSmb: case kCifs: case kSmb2: case kCeph: case kNineP: case kAfs: case kCoda:
        kind.remote = true;
        break;
    case kFuse:
        // A FUSE driver of a local block device still answers each call from user space, but
        // reads one disk; a FUSE file system of its own (sshfs, a cloud drive) may be far away.
        kind.remote = !fuseblk;
        break;
    default:
        break;
    }
    return kind;
}

VolumeKind VolumeKind::of(int fd) {
    struct statx status;
    struct statfs fs;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0 || ::fstatfs(fd, &fs) != 0)
        return {};
    const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
    const std::uint64_t mount = FileSystem::mountOf(status);
    // The mount table is read once per mount: a copy of many files asks for every one.
    static std::mutex mutex;
    static KnownVolumes known;
    const auto key = std::make_tuple(mount, device, static_cast<unsigned long>(fs.f_type));
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex);
        generation = known.check();
        if (auto kind = known.find(key)) return *kind;
    }
    const std::optional<MountEntry> entry = mountOf(mount, device);
    const bool unnamed = entry && (entry->type == "fuseblk" || entry->type == "fuse");
    const std::string told = unnamed ? toldFileSystem(*entry, device) : std::string();
    VolumeKind kind = fromMount(static_cast<unsigned long>(fs.f_type), entry ? entry->type : std::string(),
                                entry ? entry->options : std::string(),
                                unnamed && told.empty() ? deviceStart(entry->source) : std::string(), told);
    if (kind.family == Family::other && fs.f_namelen > 0) kind.longestName = fs.f_namelen;
    // The system's own driver hides the label; the FUSE driver lists it.
    if (kind.family == Family::fat && (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul) == kFuse && entry)
        kind.labelEntry = fatLabel(*entry);
    std::lock_guard lock(mutex);
    known.keep(key, kind, generation);
    return kind;
}

}  // namespace varomel
