#include "core/platform/Leftovers.h"

#include "core/localization/L10n.h"
#include "core/model/Uuid.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/Trash.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace varomel::Leftovers {
namespace {

// A record younger than this that cannot be read yet may be one its maker is still writing.
constexpr auto kSettled = std::chrono::seconds(10);
// The largest saved file whose copy is judged by reading both; a larger one's copy is kept.
constexpr std::uint64_t kLargestJudged = std::uint64_t{64} << 20;
// Staging folders deeper than this are left for the extraction that made them to remove.
constexpr int kDeepestRemoved = 128;
// The letters of the short forms, after ".vm".
constexpr char kShortPartial = 'p', kShortStaging = 'x', kShortReplacing = 'r', kShortRenaming = 'n';

bool isHex(std::string_view text, bool lowerOnly) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (!lowerOnly && c >= 'A' && c <= 'F'))) return false;
    return !text.empty();
}

bool isUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text.substr(i, 1), false)) return false;
    }
    return true;
}

// A new file not yet whole; the editor once named its own with eight hexadecimal digits.
bool isPartialName(std::string_view name) {
    if (!name.starts_with(partialPrefix)) return false;
    const std::string_view rest = name.substr(partialPrefix.size());
    return isUuid(rest) || (rest.size() == 8 && isHex(rest, true));
}

bool isStagingName(std::string_view name) {
    return name.starts_with(stagingPrefix) && isUuid(name.substr(stagingPrefix.size()));
}

bool isShortName(std::string_view name) {
    return name.size() == 12 && name.starts_with(".vm") &&
           (name[3] == kShortPartial || name[3] == kShortStaging || name[3] == kShortReplacing) &&
           isHex(name.substr(4), true);
}

std::string randomHex8() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(generator()));
    return digits;
}

// At most `limit` bytes of `name`, cut before a UTF-8 sequence rather than inside one.
std::string shortened(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return std::string(name);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end));
}

// Folders already looked through by this process. A folder made anew may get the number of one
// removed before, so its birth time, where the volume keeps one, tells the two apart.
bool firstVisit(const struct statx& folder) {
    using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t, std::uint32_t>;
    static std::mutex mutex;
    static std::set<Key> visited;
    const bool born = (folder.stx_mask & STATX_BTIME) != 0;
    std::lock_guard lock(mutex);
    return visited
        .emplace(folder.stx_dev_major, folder.stx_dev_minor, folder.stx_ino, born ? folder.stx_btime.tv_sec : 0,
                 born ? folder.stx_btime.tv_nsec : 0)
        .second;
}

// The names in the open folder `fd` (without "." and ".."). Reading and inspecting is done with
// the system's own calls: only what the sweep changes in the user's folders goes through the file
// system it was handed, so that a test's count of calls sees a sweep only where there is
// something to sweep.
std::vector<std::string> namesIn(int fd) {
    std::vector<std::string> names;
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return names;
    DIR* folder = ::fdopendir(own);
    if (!folder) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return names;
}

bool sameItem(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The whole contents of an open file, or nothing when it cannot be read or is too large.
std::optional<std::vector<std::uint8_t>> readAll(int fd, std::uint64_t size) {
    if (size > kLargestJudged) return std::nullopt;
    std::vector<std::uint8_t> bytes(size + 1);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got == bytes.size()) return std::nullopt;  // it grew while read
    }
    bytes.resize(got);
    return bytes;
}

// Removes the folder `name` of `parentFd` with everything in it, owner's permission given where
// a folder inside lets nobody in; false when something stays.
bool removeTree(FileSystem& fs, int parentFd, const std::string& name, int depth) {
    if (depth > kDeepestRemoved) return false;
    fs.changeModeAt(parentFd, name.c_str(), 0700);
    UniqueFd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return false;
    for (const std::string& inner : namesIn(folder.get())) {
        if (fs.unlinkAt(folder.get(), inner.c_str()) == 0) continue;
        if (errno != EISDIR && errno != EPERM) return false;
        if (!removeTree(fs, folder.get(), inner, depth + 1)) return false;
    }
    return fs.unlinkAt(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Records ------------------------------------------------------------------------------------

// A record is a list of fields, each "key length:value" and a line feed, so that names of any
// bytes fit.
using Fields = std::map<std::string, std::string>;

std::string encoded(const Fields& fields) {
    std::string out;
    for (const auto& [key, value] : fields) out += key + " " + std::to_string(value.size()) + ":" + value + "\n";
    return out;
}

std::optional<Fields> decoded(std::string_view text) {
    Fields fields;
    while (!text.empty()) {
        const auto space = text.find(' '), colon = text.find(':');
        if (space == std::string_view::npos || colon == std::string_view::npos || colon < space) return std::nullopt;
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(text.data() + space + 1, text.data() + colon, length);
        if (error != std::errc() || end != text.data() + colon || colon + 1 + length >= text.size() ||
            text[colon + 1 + length] != '\n')
            return std::nullopt;
        fields[std::string(text.substr(0, space))] = std::string(text.substr(colon + 1, length));
        text.remove_prefix(colon + 2 + length);
    }
    return fields;
}

std::string encoded(const Identity& id) {
    char text[160];
    std::snprintf(text, sizeof text, "%llu %llu %llu %u %lld %lld", static_cast<unsigned long long>(id.mount),
                  static_cast<unsigned long long>(id.device), static_cast<unsigned long long>(id.inode), id.type,
                  static_cast<long long>(id.size), static_cast<long long>(id.modified));
    return text;
}

Identity decodedIdentity(const std::string& text) {
    Identity id;
    unsigned long long mount = 0, device = 0, inode = 0;
    long long size = 0, modified = 0;
    unsigned type = 0;
    if (std::sscanf(text.c_str(), "%llu %llu %llu %u %lld %lld", &mount, &device, &inode, &type, &size, &modified) == 6)
        id = {mount, device, inode, type, size, modified};
    return id;
}

std::string hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t hashOf(std::string_view text) {
    return digest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The records of one folder share the first half of their names.
std::string recordPrefix(const Path& folder) { return hex16(hashOf(folder.native())) + "-"; }

// The record folder, made private where missing; the last one made is remembered.
std::optional<Path> madeRecordFolder() {
    static std::mutex mutex;
    static Path made;
    const Path folder = recordFolder();
    std::lock_guard lock(mutex);
    if (folder == made) return folder;
    Path step;
    for (const auto& part : folder) {
        step /= part;
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    made = folder;
    return folder;
}

// How a recorded identity stands to an item's now.
enum class Match { same, other, unknown };
Match compared(const Identity& recorded, const Identity& now) {
    if (!recorded.known() || !now.known()) return Match::unknown;
    if (recorded.mount != 0 && recorded.mount == now.mount && recorded.device == now.device)
        return recorded.inode == now.inode ? Match::same : Match::other;
    return Match::unknown;
}
// Across mounts, where numbers say nothing: the same kind, size and time.
bool looksAlike(const Identity& recorded, const Identity& now) {
    return recorded.known() && now.known() && recorded.type == now.type && recorded.modified == now.modified &&
           (recorded.type == S_IFDIR || recorded.size == now.size);
}

// Gives the waiting item `name` a name of its own again: NAME when that is free (the old item is
// gone already), else its place before the move, else a free name beside NAME.
bool giveNameBack(FileSystem& fs, int folderFd, const std::string& name, const Fields& record, bool isFolder) {
    // A driver that loses what a renamed folder holds: better under its hidden name than empty.
    if (isFolder && fs.volumeKind(folderFd).renamingFoldersLosesContents) return false;
    const std::string& replaces = record.at("replaces");
    struct stat st;
    if (::fstatat(folderFd, replaces.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
        renameExclusiveAt(fs, folderFd, name.c_str(), folderFd, replaces.c_str()) == 0)
        return true;
    if (auto it = record.find("source-folder"); it != record.end() && !it->second.empty()) {
        UniqueFd source(::open(it->second.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (source && renameExclusiveAt(fs, folderFd, name.c_str(), source.get(), record.at("source-name").c_str()) == 0)
            return true;
    }
    const std::string free = NameGenerator::keepBothName(replaces, isFolder, [&](const std::string& candidate) {
        struct stat taken;
        return ::fstatat(folderFd, candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    });
    return renameExclusiveAt(fs, folderFd, name.c_str(), folderFd, free.c_str()) == 0;
}

// Takes up a replacement's hidden item; true when it is dealt with.
bool takeUpReplacing(FileSystem& fs, int folderFd, const Path& folderPath, const std::string& name,
                     const Fields& record, const struct stat& st) {
    if (!record.count("replaces") || record.at("replaces").empty()) return false;
    const Identity now = identityOf(folderFd, name.c_str());
    const Identity old = decodedIdentity(record.count("old") ? record.at("old") : std::string());
    const Identity incoming = decodedIdentity(record.count("incoming") ? record.at("incoming") : std::string());
    const bool moved = incoming.known();
    const bool folder = S_ISDIR(st.st_mode);
    auto trashAsOld = [&] {
        try {
            Trash::trashItem(folderPath / name, fs, record.at("replaces"));
            return true;
        } catch (...) {
            return false;  // no Trash here, or it refused: the item stays as it is
        }
    };
    const Match asOld = compared(old, now);
    if (moved) {
        const Match asIncoming = compared(incoming, now);
        // The user's own item, moved here to take NAME's place: it is never thrown away.
        if (asIncoming == Match::same) return giveNameBack(fs, folderFd, name, record, folder);
        if (asOld == Match::same) return trashAsOld();
        if (asIncoming == Match::other && asOld == Match::other) return true;  // someone else's since
        if (looksAlike(incoming, now) || !looksAlike(old, now)) return giveNameBack(fs, folderFd, name, record, folder);
        return trashAsOld();
    }
    // A copy made here: the old item once the two exchanged names, else the copy, whose source
    // is still whole. Where the numbers say nothing, neither is thrown away.
    if (asOld == Match::same) return trashAsOld();
    if (asOld == Match::other) {
        if (folder) return removeTree(fs, folderFd, name, 0);
        return fs.unlinkAt(folderFd, name.c_str()) == 0;
    }
    if (looksAlike(old, now)) return trashAsOld();
    return giveNameBack(fs, folderFd, name, record, folder);
}

// Takes up the item of the record `recordName` in the record folder `recordsFd`, once nobody
// holds the record; the record goes once its item is dealt with or gone.
void takeUp(FileSystem& fs, int folderFd, const Path& folderPath, int recordsFd, const std::string& recordName) {
    UniqueFd held(::openat(recordsFd, recordName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!held || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) return;  // its maker is at work
    struct stat recordStatus;
    if (::fstat(held.get(), &recordStatus) != 0 || !S_ISREG(recordStatus.st_mode)) return;
    auto forget = [&] { ::unlinkat(recordsFd, recordName.c_str(), 0); };
    std::string text(static_cast<std::size_t>(std::min<off_t>(recordStatus.st_size, 1 << 16)), '\0');
    const ssize_t got = ::pread(held.get(), text.data(), text.size(), 0);
    const auto record = got == recordStatus.st_size ? decoded(text) : std::nullopt;
    if (!record || !record->count("name") || !record->count("role")) {
        const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(recordStatus.st_mtim.tv_sec));
        // Its maker died before it wrote it, and so before it made anything.
        if (std::chrono::system_clock::now() - modified >= kSettled) forget();
        return;
    }
    if (!record->count("folder") || record->at("folder") != folderPath.native()) return;
    const std::string& name = record->at("name");
    const std::string& role = record->at("role");
    struct stat st;
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) forget();
        return;
    }
    if (st.st_uid != ::geteuid()) return;
    const bool regular = S_ISREG(st.st_mode), isFolder = S_ISDIR(st.st_mode);
    // A kept copy the editor offers back is held while it is offered.
    UniqueFd item;
    if (regular || isFolder) {
        struct stat again;
        item = holdInUse(folderFd, name.c_str());
        if (!item || ::fstat(item.get(), &again) != 0 || !sameItem(st, again)) return;
    }
    bool done = false;
    if (role == "partial") {
        done = regular && fs.unlinkAt(folderFd, name.c_str()) == 0;
    } else if (role == "staging") {
        done = isFolder && removeTree(fs, folderFd, name, 0);
    } else if (role == "saving") {
        done = regular && judgeKeptCopy(folderFd, name) == KeptCopy::needless && fs.unlinkAt(folderFd, name.c_str()) == 0;
    } else if (role == "replacing") {
        item = UniqueFd();  // the Trash and a rename work by name
        done = takeUpReplacing(fs, folderFd, folderPath, name, *record, st);
    }
    if (done) forget();
}

const char* roleName(Role role) {
    switch (role) {
    case Role::partial: return "partial";
    case Role::staging: return "staging";
    case Role::replacing: return "replacing";
    case Role::saving: return "saving";
    }
    return "";
}

}  // namespace

Identity identityOf(int folderFd, const char* name) {
    struct statx x;
    const unsigned mask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_MNT_ID_UNIQUE;
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | (name[0] ? 0 : AT_EMPTY_PATH), mask, &x) != 0) return {};
    Identity id;
    id.mount = (x.stx_mask & STATX_MNT_ID_UNIQUE) ? x.stx_mnt_id : 0;
    id.device = (std::uint64_t{x.stx_dev_major} << 32) | x.stx_dev_minor;
    id.inode = x.stx_ino;
    id.type = x.stx_mode & S_IFMT;
    id.size = static_cast<std::int64_t>(x.stx_size);
    id.modified = x.stx_mtime.tv_sec;
    return id;
}

std::optional<Path> pathOf(int folderFd) {
    char link[64];
    if (folderFd == AT_FDCWD) std::snprintf(link, sizeof link, "/proc/self/cwd");
    else std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link, target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return Path(target);
}

Record& Record::operator=(Record&& other) noexcept {
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    return *this;
}

void Record::forget() {
    if (!fd_) return;
    ::unlink(path_.c_str());
    fd_ = UniqueFd();
    path_.clear();
}

Path recordFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const Path base = state && state[0] == '/' ? Path(state) : PathTools::homeFolder() / ".local" / "state";
    return base / "varomel" / "hidden-items";
}

Record record(int folderFd, const std::string& name, Role role, const Replacing* replacing) {
    const auto folder = pathOf(folderFd);
    const auto records = folder ? madeRecordFolder() : std::nullopt;
    if (!records) return {};
    const Path file = *records / (recordPrefix(*folder) + hex16(hashOf(name)));
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Held before it is written: a sweep takes an unheld record it cannot read for one whose
    // maker died before it made anything.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd.get(), 0) != 0) return {};
    Fields fields{{"folder", folder->native()}, {"name", name}, {"role", roleName(role)}};
    if (replacing) {
        fields["replaces"] = replacing->replaces;
        fields["old"] = encoded(replacing->old);
        if (replacing->incoming.known()) {
            fields["incoming"] = encoded(replacing->incoming);
            fields["source-folder"] = replacing->sourceFolder;
            fields["source-name"] = replacing->sourceName;
        }
    }
    const std::string text = encoded(fields);
    if (::pwrite(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        ::unlink(file.c_str());
        return {};
    }
    return Record(std::move(fd), file.native());
}

bool isRecorded(int folderFd, const std::string& name, Role role) {
    const auto folder = pathOf(folderFd);
    if (!folder) return false;
    const Path file = recordFolder() / (recordPrefix(*folder) + hex16(hashOf(name)));
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > (1 << 16))
        return false;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(fd.get(), text.data(), text.size(), 0) != st.st_size) return false;
    const auto fields = decoded(text);
    return fields && fields->count("folder") && fields->at("folder") == folder->native() && fields->count("name") &&
           fields->at("name") == name && fields->count("role") && fields->at("role") == roleName(role);
}

std::string hiddenName(Role role, bool shortForm, std::string_view replaces) {
    switch (role) {
    case Role::partial:
        return shortForm ? std::string(".vm") + kShortPartial + randomHex8()
                         : std::string(partialPrefix) + Uuid::random().string();
    case Role::staging:
        return shortForm ? std::string(".vm") + kShortStaging + randomHex8()
                         : std::string(stagingPrefix) + Uuid::random().string();
    case Role::replacing:
        // Short enough that the long form always fits in 255 bytes.
        return shortForm ? std::string(".vm") + kShortReplacing + randomHex8()
                         : "." + shortened(replaces, 200) + std::string(replacingMark) + randomHex8();
    case Role::saving: break;
    }
    return {};
}

std::string renamingName(bool shortForm) {
    return (shortForm ? std::string(".vm") + kShortRenaming : std::string(".vm-renaming-")) + randomHex8();
}

bool wantsShortNames(FileSystem& fs, int folderFd) {
    return fs.volumeKind(folderFd).family == VolumeKind::Family::fat;
}

void sweep(FileSystem& fs, int folderFd) {
    struct statx folder;
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folder) != 0 || !firstVisit(folder)) return;
    // Without a record folder there is nothing of ours to take up.
    UniqueFd records(::open(recordFolder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!records) return;
    const auto folderPath = pathOf(folderFd);
    if (!folderPath) return;
    const std::string prefix = recordPrefix(*folderPath);
    for (const std::string& name : namesIn(records.get()))
        if (name.starts_with(prefix)) takeUp(fs, folderFd, *folderPath, records.get(), name);
}

bool markInUse(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

UniqueFd holdInUse(int folderFd, const char* name) {
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return UniqueFd();
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || !markInUse(fd.get())) return UniqueFd();
    return fd;
}

std::uint64_t digest(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string savingName(const std::string& fileName, const SavingRecord& record) {
    // At most 160 bytes of the name, cut before a UTF-8 sequence, so that the whole fits in 255.
    std::size_t end = std::min<std::size_t>(fileName.size(), 160);
    while (end > 0 && end < fileName.size() && (static_cast<unsigned char>(fileName[end]) & 0xC0) == 0x80) --end;
    char fields[64];
    std::snprintf(fields, sizeof fields, "%llx-%llx-%016llx", static_cast<unsigned long long>(record.inode),
                  static_cast<unsigned long long>(record.size), static_cast<unsigned long long>(record.digest));
    return "." + fileName.substr(0, end) + std::string(savingMark) + fields;
}

std::optional<SavingRecord> savingRecordOf(std::string_view copyName) {
    const auto mark = copyName.rfind(savingMark);
    if (!copyName.starts_with('.') || mark == std::string_view::npos || mark < 2) return std::nullopt;
    SavingRecord record;
    record.name = std::string(copyName.substr(1, mark - 1));
    std::string_view rest = copyName.substr(mark + savingMark.size());
    std::uint64_t* fields[] = {&record.inode, &record.size, &record.digest};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dash = i < 2 ? rest.find('-') : rest.size();
        if (dash == std::string_view::npos) return std::nullopt;
        const std::string_view field = rest.substr(0, dash);
        if (!isHex(field, true) || field.size() > 16) return std::nullopt;
        std::from_chars(field.data(), field.data() + field.size(), *fields[i], 16);
        rest = i < 2 ? rest.substr(dash + 1) : std::string_view();
    }
    return record;
}

KeptCopy judgeKeptCopy(int folderFd, const std::string& copyName, const std::string& fileName) {
    const auto record = savingRecordOf(copyName);
    if (!record) return KeptCopy::orphaned;
    const std::string& name = fileName.empty() ? record->name : fileName;
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd file(::openat(folderFd, name.c_str(), flags));
    UniqueFd copy(::openat(folderFd, copyName.c_str(), flags));
    struct stat fileStatus, copyStatus;
    if (!file || !copy || ::fstat(file.get(), &fileStatus) != 0 || ::fstat(copy.get(), &copyStatus) != 0 ||
        !S_ISREG(fileStatus.st_mode) ||
        static_cast<std::uint64_t>(fileStatus.st_ino) != record->inode)
        return KeptCopy::orphaned;
    const auto now = readAll(file.get(), static_cast<std::uint64_t>(fileStatus.st_size));
    if (!now) return KeptCopy::needed;
    if (now->size() == record->size && digest(*now) == record->digest) return KeptCopy::needless;
    const auto kept = readAll(copy.get(), static_cast<std::uint64_t>(copyStatus.st_size));
    return kept && *kept == *now ? KeptCopy::needless : KeptCopy::needed;
}

std::optional<std::string> replacedNameOf(std::string_view hiddenName) {
    const auto mark = hiddenName.rfind(replacingMark);
    if (!hiddenName.starts_with('.') || mark == std::string_view::npos || mark < 2) return std::nullopt;
    const std::string_view digits = hiddenName.substr(mark + replacingMark.size());
    if (digits.size() != 8 || !isHex(digits, true)) return std::nullopt;
    return std::string(hiddenName.substr(1, mark - 1));
}

bool isOurs(std::string_view name) {
    return name.starts_with(".") && name.find(".vm") != std::string_view::npos &&
           (isShortName(name) || isPartialName(name) || isStagingName(name) || replacedNameOf(name) ||
            savingRecordOf(name));
}

std::string reservedNameReason() {
    return L("names of this form are kept for the hidden items this program makes while it works, so the item was left out.");
}

}  // namespace varomel::Leftovers
