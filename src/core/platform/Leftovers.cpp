#include "core/platform/Leftovers.h"

#include "core/localization/L10n.h"
#include "core/model/Uuid.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/platform/FolderRecords.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/Trash.h"
#include "core/platform/TreeRemoval.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <linux/openat2.h>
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
// Folders deeper than this are not put together again by moving their contents.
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

// The names in the open folder `fd` (without "." and ".."). Reading and inspecting is done through
// the system's own file system: only what the sweep changes in the user's folders goes through the
// file system it was handed, so that a test's count of calls sees a sweep only where there is
// something to sweep.
std::vector<std::string> namesIn(int fd) { return FolderRecords::names(*FileSystem::system(), fd); }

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

// Removes the folder `name` of `parentFd` with everything in it, however deep, owner's permission
// given where a folder inside lets nobody in; false when something stays.
bool removeTree(FileSystem& fs, int parentFd, const std::string& name) {
    return removeFolderAt(fs, parentFd, name.c_str()) == 0;
}

// Records ------------------------------------------------------------------------------------

// The largest record read: a batch rename of many thousands of items fits.
constexpr off_t kLargestRecord = off_t{64} << 20;
// A record nobody holds, untouched this long, whose folder is not where it was: taken to be one
// that can no longer be taken up (its folder is gone, or its stick is not coming back).
constexpr auto kAged = std::chrono::hours(24 * 30);

// A list of fields, each "key length:value" and a line feed, so that names of any bytes fit. A
// record holds one field "E" for each item, its value the item's own fields.
using FieldList = std::vector<std::pair<std::string, std::string>>;
using Fields = std::map<std::string, std::string>;

// A record's field saying that its items between two names began to take their new ones.
constexpr std::string_view kNamingField = "N";

std::string field(std::string_view key, std::string_view value) {
    return std::string(key) + " " + std::to_string(value.size()) + ":" + std::string(value) + "\n";
}

std::string encoded(const Fields& fields) {
    std::string out;
    for (const auto& [key, value] : fields) out += field(key, value);
    return out;
}

// The whole fields at the start of `text`; a torn last one (its writer killed while writing it,
// so before it made what it was to record) ends the list. `whole` tells whether nothing was left.
FieldList decodedList(std::string_view text, bool& whole) {
    FieldList fields;
    whole = false;
    while (!text.empty()) {
        const auto space = text.find(' '), colon = text.find(':');
        if (space == std::string_view::npos || colon == std::string_view::npos || colon < space) return fields;
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(text.data() + space + 1, text.data() + colon, length);
        if (error != std::errc() || end != text.data() + colon || length >= text.size() ||
            colon + 1 + length >= text.size() || text[colon + 1 + length] != '\n')
            return fields;
        fields.emplace_back(std::string(text.substr(0, space)), std::string(text.substr(colon + 1, length)));
        text.remove_prefix(colon + 2 + length);
    }
    whole = true;
    return fields;
}

std::optional<Fields> decoded(std::string_view text) {
    bool whole = false;
    FieldList list = decodedList(text, whole);
    if (!whole) return std::nullopt;
    return Fields(list.begin(), list.end());
}

std::string encoded(const Identity& id) {
    char text[160];
    std::snprintf(text, sizeof text, "%llu %llu %llu %u %lld %lld", static_cast<unsigned long long>(id.mount),
                  static_cast<unsigned long long>(id.device), static_cast<unsigned long long>(id.inode), id.type,
                  static_cast<long long>(id.size), static_cast<long long>(id.modified));
    return text;
}

Identity decodedIdentity(const Fields& fields, const char* key) {
    const auto it = fields.find(key);
    Identity id;
    if (it == fields.end()) return id;
    unsigned long long mount = 0, device = 0, inode = 0;
    long long size = 0, modified = 0;
    unsigned type = 0;
    if (std::sscanf(it->second.c_str(), "%llu %llu %llu %u %lld %lld", &mount, &device, &inode, &type, &size,
                    &modified) == 6)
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

const char* roleName(Role role) {
    switch (role) {
    case Role::partial: return "partial";
    case Role::staging: return "staging";
    case Role::replacing: return "replacing";
    case Role::saving: return "saving";
    case Role::renaming: return "renaming";
    case Role::unfinished: return "unfinished";
    }
    return "";
}

std::optional<Role> roleNamed(std::string_view name) {
    for (Role role : {Role::partial, Role::staging, Role::replacing, Role::saving, Role::renaming, Role::unfinished})
        if (name == roleName(role)) return role;
    return std::nullopt;
}

// One name of one folder: never a path, never a way out of the folder.
bool isPlainName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool isRenamingName(std::string_view name) {
    constexpr std::string_view longForm = ".vm-renaming-";
    if (name.size() == 12 && name.starts_with(".vm") && name[3] == kShortRenaming) return isHex(name.substr(4), true);
    return name.size() == longForm.size() + 8 && name.starts_with(longForm) && isHex(name.substr(longForm.size()), true);
}

// Whether `name` is one a maker of `role` gives its hidden items: a record naming anything else
// is not ours to act on.
bool hasFormOf(Role role, std::string_view name) {
    if (!isPlainName(name)) return false;
    const bool shortOne = isShortName(name);
    switch (role) {
    case Role::partial: return isPartialName(name) || (shortOne && name[3] == kShortPartial);
    case Role::staging: return isStagingName(name) || (shortOne && name[3] == kShortStaging);
    case Role::replacing: return replacedNameOf(name).has_value() || (shortOne && name[3] == kShortReplacing);
    case Role::saving: return savingRecordOf(name).has_value();
    case Role::renaming: return isRenamingName(name);
    // The user's own name: what proves the item ours is its identity, never its name.
    case Role::unfinished: return !isOurs(name);
    }
    return false;
}

// Where the records of a folder are filed: by its volume and inode, or where the volume numbers
// its items anew at each mount, by the volume's kind alone.
struct Filing {
    std::string key;
    bool byVolume = false;
};

std::optional<Filing> filingOf(int folderFd) {
    struct statx x;
    struct statfs volume;
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &x) != 0 || !S_ISDIR(x.stx_mode) ||
        ::fstatfs(folderFd, &volume) != 0)
        return std::nullopt;
    const VolumeKind kind = VolumeKind::of(folderFd);
    if (kind.family == VolumeKind::Family::fat || kind.family == VolumeKind::Family::exfat)
        return Filing{"v-" + hex16(hashOf(kind.name)), true};
    // The volume's own number where it gives one (from its UUID: the same wherever and however
    // often it is mounted), else its device.
    std::uint64_t id = (std::uint64_t{static_cast<std::uint32_t>(volume.f_fsid.__val[0])} << 32) |
                       static_cast<std::uint32_t>(volume.f_fsid.__val[1]);
    if (id == 0) id = (std::uint64_t{x.stx_dev_major} << 32) | x.stx_dev_minor;
    return Filing{"i-" + hex16(id) + "-" + hex16(x.stx_ino), false};
}

// A descriptor of the folder `folderFd` names, which may be AT_FDCWD.
int ownFolder(int folderFd, UniqueFd& opened) {
    if (folderFd != AT_FDCWD) return folderFd;
    opened = UniqueFd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return opened.get();
}

// The record folder, made private where missing; errno set when it cannot be.
UniqueFd madeRecordFolder() {
    const Path folder = recordFolder();
    Path step;
    for (const auto& part : folder) {
        step /= part;
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
    }
    UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd) return fd;
    if (::fstat(fd.get(), &st) != 0) return UniqueFd();
    if (st.st_uid != ::geteuid()) {
        errno = EPERM;
        return UniqueFd();
    }
    return fd;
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

bool isTaken(int folderFd, const std::string& name) {
    struct stat st;
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The volume part of a filing by inode ("i-VOLUME-"), empty for one filed by the volume's kind.
std::string volumePartOf(const std::optional<Filing>& filing) {
    if (!filing || filing->byVolume) return {};
    const auto end = filing->key.find('-', 2);
    return end == std::string::npos ? std::string() : filing->key.substr(0, end + 1);
}

// Where `path` is now, when the folder `folderFd` of the record was at `wasAt` then: the part the
// two paths of the folder do not share at their ends is where its volume was mounted, and another
// path of the same volume moved with it.
std::optional<std::string> movedWithFolder(const std::string& path, const std::string& wasAt, int folderFd) {
    const auto now = pathOf(folderFd);
    if (!now || wasAt.empty()) return std::nullopt;
    std::string before = wasAt, after = now->native();
    // The shared end is taken whole components at a time.
    while (!before.empty() && !after.empty()) {
        const auto a = before.rfind('/'), b = after.rfind('/');
        if (a == std::string::npos || b == std::string::npos || before.substr(a) != after.substr(b)) break;
        before.resize(a);
        after.resize(b);
    }
    if (before.empty() || before == wasAt || !path.starts_with(before + "/")) return std::nullopt;
    return after + path.substr(before.size());
}

// The folder a moved item came from, only when it is still that very folder, reached without
// following any link. On a volume mounted again (elsewhere, or at the same place) the mount's
// numbers are new: the folder is then the one with its number on the volume the record's own
// folder `folderFd` is on, where the volume moved the record's folder with it.
UniqueFd sourceFolderOf(const Fields& record, int folderFd) {
    const auto path = record.find("source-folder");
    const Identity recorded = decodedIdentity(record, "source-folder-identity");
    if (path == record.end() || path->second.empty() || path->second[0] != '/' || !recorded.known()) return UniqueFd();
    const std::string volume = volumePartOf(filingOf(folderFd));
    auto reached = [&](const std::string& at) {
        struct open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        UniqueFd folder(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, at.c_str(), &how, sizeof how)));
        if (!folder) return folder;
        const Identity now = identityOf(folder.get(), "");
        const Match match = compared(recorded, now);
        if (match == Match::same) return folder;
        const bool sameVolume = match == Match::unknown && !volume.empty() && now.inode == recorded.inode &&
                                volumePartOf(filingOf(folder.get())) == volume;
        return sameVolume ? std::move(folder) : UniqueFd();
    };
    if (UniqueFd folder = reached(path->second)) return folder;
    const auto wasAt = record.find("folder");
    if (wasAt == record.end()) return UniqueFd();
    const auto moved = movedWithFolder(path->second, wasAt->second, folderFd);
    return moved ? reached(*moved) : UniqueFd();
}

// Gives the item `name` a name of its own again: the first of `wanted` that is free, else a free
// name beside the first.
bool giveName(FileSystem& fs, int folderFd, const std::string& name, const std::vector<std::string>& wanted,
              bool isFolder) {
    for (const std::string& candidate : wanted)
        if (isPlainName(candidate) && !isOurs(candidate) && !isTaken(folderFd, candidate) &&
            renameExclusiveAt(fs, folderFd, name.c_str(), folderFd, candidate.c_str()) == 0)
            return true;
    if (wanted.empty() || !isPlainName(wanted.front())) return false;
    const std::string free = NameGenerator::keepBothName(wanted.front(), isFolder, [&](const std::string& candidate) {
        return isTaken(folderFd, candidate);
    });
    return renameExclusiveAt(fs, folderFd, name.c_str(), folderFd, free.c_str()) == 0;
}

// Moves what the hidden folder `name` holds into the folder `into` of `folderFd`, item by item:
// on a volume whose driver loses what a renamed folder holds, a folder killed halfway through a
// move by copying is put together this way. False when something stays.
bool moveContents(FileSystem& fs, int fromFd, int intoFd, int depth) {
    if (depth > kDeepestRemoved) return false;
    bool whole = true;
    for (const std::string& inner : namesIn(fromFd)) {
        struct stat st;
        if (::fstatat(fromFd, inner.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            whole = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (fs.makeFolderAt(intoFd, inner.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) {
                whole = false;
                continue;
            }
            UniqueFd from(::openat(fromFd, inner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            UniqueFd into(::openat(intoFd, inner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!from || !into || !moveContents(fs, from.get(), into.get(), depth + 1) ||
                fs.unlinkAt(fromFd, inner.c_str(), AT_REMOVEDIR) != 0)
                whole = false;
            continue;
        }
        if (renameExclusiveAt(fs, fromFd, inner.c_str(), intoFd, inner.c_str()) == 0) continue;
        // Copied already, its source not yet removed: the copy is whole (a copy gets its name only
        // then), so the hidden one goes when the two are alike.
        struct stat there;
        if (::fstatat(intoFd, inner.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
            S_ISREG(st.st_mode) && there.st_size == st.st_size && fs.unlinkAt(fromFd, inner.c_str()) == 0)
            continue;
        whole = false;
    }
    return whole;
}

// Takes up an item between two names: once the items of its record were `naming`, it gets its new
// name, else its old one; before, its old name, else its new one; else one beside the first.
bool takeUpRenaming(FileSystem& fs, int folderFd, const std::string& name, const Fields& record, bool isFolder,
                    bool naming) {
    const auto to = record.find("to"), from = record.find("from");
    if (to == record.end() || from == record.end()) return false;
    const std::vector<std::string> wanted = naming ? std::vector<std::string>{to->second, from->second}
                                                   : std::vector<std::string>{from->second, to->second};
    if (!isFolder || !fs.volumeKind(folderFd).renamingFoldersLosesContents) return giveName(fs, folderFd, name, wanted, isFolder);
    // Such a folder moves by copying: what is not yet in the folder under one of its names is
    // brought there, into whichever of the two holds part of it already.
    std::string into;
    for (const std::string& candidate : wanted) {
        struct stat st;
        if (isPlainName(candidate) && !isOurs(candidate) && ::fstatat(folderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
            into = candidate;
            break;
        }
    }
    if (into.empty()) {
        if (!isPlainName(wanted.front()) || isOurs(wanted.front()) || fs.makeFolderAt(folderFd, wanted.front().c_str(), 0755) != 0)
            return false;
        into = wanted.front();
    }
    UniqueFd hidden(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd target(::openat(folderFd, into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The copy killed inside either of them left its own unfinished items there: those go first,
    // so that only the user's items are put together.
    if (hidden) sweepTree(fs, hidden.get());
    if (target) sweepTree(fs, target.get());
    return hidden && target && moveContents(fs, hidden.get(), target.get(), 0) &&
           fs.unlinkAt(folderFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Gives a replacement's waiting item a name of its own again: NAME when that is free (the old item
// is gone already), else its place before the move, else a free name beside NAME.
bool giveNameBack(FileSystem& fs, int folderFd, const std::string& name, const Fields& record, bool isFolder) {
    // A driver that loses what a renamed folder holds: better under its hidden name than empty.
    if (isFolder && fs.volumeKind(folderFd).renamingFoldersLosesContents) return false;
    const std::string& replaces = record.at("replaces");
    if (isPlainName(replaces) && !isOurs(replaces) && !isTaken(folderFd, replaces) &&
        renameExclusiveAt(fs, folderFd, name.c_str(), folderFd, replaces.c_str()) == 0)
        return true;
    if (UniqueFd source = sourceFolderOf(record, folderFd)) {
        const auto sourceName = record.find("source-name");
        if (sourceName != record.end() && isPlainName(sourceName->second) &&
            renameExclusiveAt(fs, folderFd, name.c_str(), source.get(), sourceName->second.c_str()) == 0)
            return true;
    }
    return giveName(fs, folderFd, name, {replaces}, isFolder);
}

// Takes up a replacement's hidden item; true when it is dealt with.
bool takeUpReplacing(FileSystem& fs, int folderFd, const std::string& name, const Fields& record,
                     const struct stat& st, bool byVolume) {
    if (!record.count("replaces") || !isPlainName(record.at("replaces"))) return false;
    const Identity now = identityOf(folderFd, name.c_str());
    const Identity old = decodedIdentity(record, "old");
    const Identity incoming = decodedIdentity(record, "incoming");
    // A record filed by its folder's number on the volume's own id was found on that very volume:
    // mounted again, its items keep their numbers while the mount's change.
    auto compared = [&](const Identity& recorded, const Identity& current) {
        if (!byVolume && recorded.known() && current.known() && recorded.type == current.type)
            return recorded.inode == current.inode ? Match::same : Match::other;
        return Leftovers::compared(recorded, current);
    };
    const bool moved = incoming.known();
    const bool folder = S_ISDIR(st.st_mode);
    auto trashAsOld = [&] {
        const auto folderPath = pathOf(folderFd);
        if (!folderPath) return false;
        try {
            Trash::trashItem(*folderPath / name, fs, record.at("replaces"));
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
        if (folder) return removeTree(fs, folderFd, name);
        return fs.unlinkAt(folderFd, name.c_str()) == 0;
    }
    if (looksAlike(old, now)) return trashAsOld();
    return giveNameBack(fs, folderFd, name, record, folder);
}

enum class Outcome { absent, dealt, kept };

// Takes up one recorded item of the folder `folderFd`. A record filed by the volume alone names an
// item of this folder only when its name is here and the item is what was recorded.
Outcome takeUpItem(FileSystem& fs, int folderFd, const Fields& record, bool byVolume, bool naming) {
    const auto nameField = record.find("name"), roleField = record.find("role");
    if (nameField == record.end() || roleField == record.end()) return Outcome::absent;
    const auto role = roleNamed(roleField->second);
    const std::string& name = nameField->second;
    if (!role || !hasFormOf(*role, name)) return Outcome::absent;  // not a record of ours: ignored
    struct stat st;
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Outcome::absent : Outcome::kept;
    if (byVolume) {
        // Another folder's item of the same name would be rare; one of another kind, or moved
        // here looking otherwise than recorded, is not taken for it.
        const Identity recorded =
            decodedIdentity(record, *role == Role::renaming || *role == Role::unfinished ? "item" : "incoming");
        if (recorded.known() && recorded.type != (st.st_mode & S_IFMT)) return Outcome::absent;
    }
    if (st.st_uid != ::geteuid()) return Outcome::kept;
    // An unfinished file under its own name is that very file, or another item the user put there.
    if (*role == Role::unfinished) {
        const Match match = compared(decodedIdentity(record, "item"), identityOf(folderFd, name.c_str()));
        if (match == Match::other) return Outcome::absent;
        if (match == Match::unknown) return Outcome::kept;
    }
    const bool regular = S_ISREG(st.st_mode), isFolder = S_ISDIR(st.st_mode);
    // A kept copy the editor offers back is held while it is offered.
    UniqueFd item;
    if (regular || isFolder) {
        struct stat again;
        item = holdInUse(folderFd, name.c_str());
        if (!item || ::fstat(item.get(), &again) != 0 || !sameItem(st, again)) return Outcome::kept;
    }
    bool done = false;
    switch (*role) {
    case Role::partial:
    case Role::unfinished: done = regular && fs.unlinkAt(folderFd, name.c_str()) == 0; break;
    case Role::staging: done = isFolder && removeTree(fs, folderFd, name); break;
    case Role::saving:
        done = regular && judgeKeptCopy(folderFd, name) == KeptCopy::needless && fs.unlinkAt(folderFd, name.c_str()) == 0;
        break;
    case Role::replacing:
        item = UniqueFd();  // the Trash and a rename work by name
        done = takeUpReplacing(fs, folderFd, name, record, st, byVolume);
        break;
    case Role::renaming:
        item = UniqueFd();
        done = takeUpRenaming(fs, folderFd, name, record, isFolder, naming);
        break;
    }
    return done ? Outcome::dealt : Outcome::kept;
}

// The record file `recordName` of the folder's part `partFd` of the record folder, read whole
// when it is a regular file of this user that nobody holds; held (locked) in `held`.
std::optional<FieldList> readRecord(int partFd, const std::string& recordName, UniqueFd& held, struct stat& status,
                                    bool* naming = nullptr) {
    held = UniqueFd(::openat(partFd, recordName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!held || ::fstat(held.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_size > kLargestRecord || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;  // not a record, or its maker is at work
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(held.get(), text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    bool whole = false;
    FieldList items = decodedList(text, whole);
    if (naming)
        *naming = std::any_of(items.begin(), items.end(), [](const auto& item) { return item.first == kNamingField; });
    std::erase_if(items, [](const auto& item) { return item.first != "E"; });
    return items;
}

bool olderThan(const struct stat& st, std::chrono::seconds age) {
    const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    return std::chrono::system_clock::now() - modified >= age;
}

// Takes up the items of one record, once nobody holds it; the record goes once its items are
// dealt with or gone, and keeps those that stay.
void takeUpRecord(FileSystem& fs, int folderFd, int partFd, const std::string& recordName, bool byVolume) {
    UniqueFd held;
    struct stat status;
    bool naming = false;
    const auto items = readRecord(partFd, recordName, held, status, &naming);
    if (!items) return;
    if (items->empty()) {
        // Its maker died before it wrote it, and so before it made anything.
        if (olderThan(status, kSettled)) ::unlinkat(partFd, recordName.c_str(), 0);
        return;
    }
    FieldList kept;
    bool here = false;
    for (const auto& item : *items) {
        const auto fields = decoded(item.second);
        const Outcome outcome = fields ? takeUpItem(fs, folderFd, *fields, byVolume, naming) : Outcome::absent;
        here = here || outcome != Outcome::absent;
        if (outcome == Outcome::kept) kept.push_back(item);
    }
    // Filed by the volume alone, a record none of whose items is here is another folder's.
    if (byVolume && !here) return;
    if (kept.empty()) {
        ::unlinkat(partFd, recordName.c_str(), 0);
        return;
    }
    if (kept.size() == items->size()) return;
    std::string text;
    for (const auto& item : kept) text += field(item.first, item.second);
    if (naming) text += field(kNamingField, "");
    if (::pwrite(held.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        ::ftruncate(held.get(), static_cast<off_t>(text.size()));
}

// Records nobody holds that have not been touched for a long time and whose folder is no longer
// where it was are let go: their items can no longer be taken up. Looked at once in a process,
// when it first writes a record.
void ageOut(int recordsFd) {
    // Once in each process, a forked one too.
    static std::atomic<pid_t> agedIn{0};
    const pid_t self = ::getpid();
    if (agedIn.exchange(self) == self) return;
    [&] {
        for (const std::string& partName : namesIn(recordsFd)) {
            struct stat part;
            if (::fstatat(recordsFd, partName.c_str(), &part, AT_SYMLINK_NOFOLLOW) != 0 || !olderThan(part, kAged)) continue;
            if (!S_ISDIR(part.st_mode)) {
                // A record of the form before records were filed by folder.
                if (S_ISREG(part.st_mode)) ::unlinkat(recordsFd, partName.c_str(), 0);
                continue;
            }
            UniqueFd partFd(::openat(recordsFd, partName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!partFd) continue;
            for (const std::string& recordName : namesIn(partFd.get())) {
                UniqueFd held;
                struct stat status;
                const auto items = readRecord(partFd.get(), recordName, held, status);
                if (!items || !olderThan(status, kAged)) continue;
                bool reachable = false;
                for (const auto& item : *items) {
                    const auto fields = decoded(item.second);
                    const auto folder = fields ? fields->find("folder") : Fields::const_iterator();
                    if (!fields || folder == fields->end()) continue;
                    UniqueFd there(::open(folder->second.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                    const auto filing = there ? filingOf(there.get()) : std::nullopt;
                    reachable = reachable || (filing && filing->key == partName);
                }
                if (!reachable) ::unlinkat(partFd.get(), recordName.c_str(), 0);
            }
            ::unlinkat(recordsFd, partName.c_str(), AT_REMOVEDIR);
        }
    }();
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

Record::Record(Record&& other) noexcept { *this = std::move(other); }

Record& Record::operator=(Record&& other) noexcept {
    if (this == &other) return *this;
    if (fd_ && items_.empty()) ::unlinkat(place_.get(), file_.c_str(), 0);
    fd_ = std::move(other.fd_);
    place_ = std::move(other.place_);
    file_ = std::move(other.file_);
    key_ = std::move(other.key_);
    folderPath_ = std::move(other.folderPath_);
    items_ = std::move(other.items_);
    written_ = std::exchange(other.written_, 0);
    failure_ = std::exchange(other.failure_, 0);
    naming_ = std::exchange(other.naming_, false);
    return *this;
}

Record Record::failed() {
    Record record;
    record.failure_ = errno ? errno : EIO;
    return record;
}

Record::~Record() {
    if (fd_ && items_.empty()) ::unlinkat(place_.get(), file_.c_str(), 0);
}

bool Record::add(const std::string& name, Role role, const Replacing* replacing, const Renaming* renaming) {
    if (!fd_) {
        errno = failure_ ? failure_ : EBADF;
        return false;
    }
    Fields fields{{"name", name}, {"role", roleName(role)}};
    // Where the folder was: only for letting go of a record whose folder is gone.
    if (!folderPath_.empty()) fields["folder"] = folderPath_;
    if (replacing) {
        fields["replaces"] = replacing->replaces;
        fields["old"] = encoded(replacing->old);
        if (replacing->incoming.known()) {
            fields["incoming"] = encoded(replacing->incoming);
            fields["source-folder"] = replacing->sourceFolder;
            fields["source-folder-identity"] = encoded(replacing->sourceFolderIdentity);
            fields["source-name"] = replacing->sourceName;
        }
    }
    if (renaming) {
        fields["from"] = renaming->from;
        fields["to"] = renaming->to;
        fields["item"] = encoded(renaming->item);
    }
    std::string entry = encoded(fields);
    const std::string text = field("E", entry);
    const ssize_t n = ::pwrite(fd_.get(), text.data(), text.size(), static_cast<off_t>(written_));
    if (n != static_cast<ssize_t>(text.size())) {
        const int code = n < 0 ? errno : ENOSPC;
        if (::ftruncate(fd_.get(), static_cast<off_t>(written_)) != 0) {}
        errno = code;
        return false;
    }
    written_ += text.size();
    items_.emplace_back(name, std::move(entry));
    return true;
}

void Record::naming() {
    if (!fd_ || naming_) return;
    naming_ = true;
    // Should it not be written, the items still have a name to go back to.
    const std::string text = field(kNamingField, "");
    if (::pwrite(fd_.get(), text.data(), text.size(), static_cast<off_t>(written_)) == static_cast<ssize_t>(text.size()))
        written_ += text.size();
}

bool Record::identify(const std::string& name, const Identity& item) {
    if (!fd_) {
        errno = EBADF;
        return false;
    }
    for (auto& [itemName, entry] : items_) {
        if (itemName != name) continue;
        auto fields = decoded(entry);
        if (!fields) break;
        (*fields)["item"] = encoded(item);
        entry = encoded(*fields);
        return rewrite();
    }
    errno = ENOENT;
    return false;
}

bool Record::rewrite() {
    std::string text;
    for (const auto& item : items_) text += field("E", item.second);
    if (naming_ && !text.empty()) text += field(kNamingField, "");
    if (!text.empty() && ::pwrite(fd_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return false;
    written_ = text.size();
    return ::ftruncate(fd_.get(), static_cast<off_t>(text.size())) == 0;
}

void Record::drop(const std::string& name) {
    if (!fd_) return;
    const auto before = items_.size();
    std::erase_if(items_, [&](const auto& item) { return item.first == name; });
    if (items_.size() != before) rewrite();
}

void Record::clear() {
    if (!fd_ || items_.empty()) return;
    items_.clear();
    rewrite();
}

void Record::forget() {
    if (!fd_) return;
    items_.clear();
    ::unlinkat(place_.get(), file_.c_str(), 0);
    fd_ = UniqueFd();
    place_ = UniqueFd();
    file_.clear();
    key_.clear();
    written_ = 0;
    naming_ = false;
}

Record recordMakingFolders(int folderFd) {
    UniqueFd opened;
    const int fd = ownFolder(folderFd, opened);
    struct statx x;
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_INO, &x) != 0) return Record::failed();
    UniqueFd records = madeRecordFolder();
    if (!records) return Record::failed();
    const std::string key = "m-" + hex16((std::uint64_t{x.stx_dev_major} << 32) | x.stx_dev_minor);
    if (::mkdirat(records.get(), key.c_str(), 0700) != 0 && errno != EEXIST) return Record::failed();
    Record record;
    record.place_ = UniqueFd(::openat(records.get(), key.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!record.place_) return Record::failed();
    char file[40];
    std::snprintf(file, sizeof file, "%x-%s", static_cast<unsigned>(::getpid()), randomHex8().c_str());
    record.fd_ = UniqueFd(::openat(record.place_.get(), file, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record.fd_ || ::flock(record.fd_.get(), LOCK_EX) != 0) return Record::failed();
    record.file_ = file;
    record.key_ = key;
    return record;
}

void stillMakingFolders(Record& record, int parentFd, const char* name) {
    if (!record) return;
    const Identity parent = identityOf(parentFd, "");
    // Rewritten in place for each folder: only the one being made can be caught unmarked.
    const std::string text = field("parent", encoded(parent)) + field("name", name);
    if (::pwrite(record.fd_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        ::ftruncate(record.fd_.get(), static_cast<off_t>(text.size()));
}

bool madeByKilledWork(int folderFd) {
    struct statx x;
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_MODE | STATX_UID | STATX_INO, &x) != 0 ||
        (x.stx_mode & 07777) != kFolderAtBirthMode || x.stx_uid != ::geteuid())
        return false;
    const std::string key = "m-" + hex16((std::uint64_t{x.stx_dev_major} << 32) | x.stx_dev_minor);
    UniqueFd part(::open((recordFolder() / key).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!part) return false;
    UniqueFd parent(::openat(folderFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Identity parentNow = parent ? identityOf(parent.get(), "") : Identity{};
    for (const std::string& recordName : namesIn(part.get())) {
        UniqueFd held(::openat(part.get(), recordName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st;
        // A maker still at work marks its folders itself.
        if (!held || ::fstat(held.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_size > 1024 || ::flock(held.get(), LOCK_SH | LOCK_NB) != 0)
            continue;
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        if (::pread(held.get(), text.data(), text.size(), 0) != st.st_size) continue;
        const auto fields = decoded(text);
        if (!fields || !fields->count("name") || !isPlainName(fields->at("name"))) continue;
        // The very folder it was making: the one of that name in that folder.
        if (compared(decodedIdentity(*fields, "parent"), parentNow) != Match::same) continue;
        struct stat named;
        if (::fstatat(parent.get(), fields->at("name").c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == x.stx_ino &&
            major(named.st_dev) == x.stx_dev_major && minor(named.st_dev) == x.stx_dev_minor)
            return true;
    }
    return false;
}

bool Record::isFor(int folderFd) const {
    if (!fd_) return false;
    UniqueFd opened;
    const int fd = ownFolder(folderFd, opened);
    const auto filing = fd >= 0 ? filingOf(fd) : std::nullopt;
    return filing && filing->key == key_;
}

Path recordFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const Path base = state && state[0] == '/' ? Path(state) : PathTools::homeFolder() / ".local" / "state";
    return base / "varomel" / "hidden-items";
}

Record recordFor(int folderFd) {
    UniqueFd opened;
    const int fd = ownFolder(folderFd, opened);
    const auto filing = fd >= 0 ? filingOf(fd) : std::nullopt;
    if (!filing) return Record::failed();
    UniqueFd records = madeRecordFolder();
    if (!records) return Record::failed();
    ageOut(records.get());
    if (::mkdirat(records.get(), filing->key.c_str(), 0700) != 0 && errno != EEXIST) return Record::failed();
    Record record;
    record.place_ = UniqueFd(::openat(records.get(), filing->key.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!record.place_) return Record::failed();
    char file[40];
    for (int attempt = 0; attempt < 16 && !record.fd_; ++attempt) {
        std::snprintf(file, sizeof file, "%x-%s", static_cast<unsigned>(::getpid()), randomHex8().c_str());
        record.fd_ = UniqueFd(::openat(record.place_.get(), file, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!record.fd_ && errno != EEXIST) return Record::failed();
    }
    if (!record.fd_) return Record::failed();
    record.file_ = file;
    // Held before anything is written: a sweep takes an unheld empty record for one whose maker
    // died before it made anything. A sweep that holds it holds it for a moment only.
    while (::flock(record.fd_.get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        ::unlinkat(record.place_.get(), file, 0);
        errno = code;
        return Record::failed();
    }
    record.key_ = filing->key;
    if (auto path = pathOf(fd)) record.folderPath_ = path->native();
    return record;
}

Record record(int folderFd, const std::string& name, Role role, const Replacing* replacing) {
    Record made = recordFor(folderFd);
    // An empty record's add fails with the reason it could not be made.
    if (!made.add(name, role, replacing)) {
        const int code = errno ? errno : EIO;
        made.forget();
        errno = code;
        return {};
    }
    return made;
}

FileOperationError unrecorded(const Path& item, int code) {
    return FileOperationError::unrecorded(item, recordFolder().native(), code ? code : EIO);
}

bool isRecorded(int folderFd, const std::string& name, Role role) {
    UniqueFd opened;
    const int fd = ownFolder(folderFd, opened);
    const auto filing = fd >= 0 ? filingOf(fd) : std::nullopt;
    if (!filing) return false;
    UniqueFd part(::open((recordFolder() / filing->key).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!part) return false;
    for (const std::string& recordName : namesIn(part.get())) {
        UniqueFd file(::openat(part.get(), recordName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st;
        if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_size > kLargestRecord)
            continue;
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        const ssize_t got = ::pread(file.get(), text.data(), text.size(), 0);
        if (got < 0) continue;
        text.resize(static_cast<std::size_t>(got));
        bool whole = false;
        for (const auto& item : decodedList(text, whole)) {
            const auto fields = item.first == "E" ? decoded(item.second) : std::nullopt;
            if (fields && fields->count("name") && fields->at("name") == name && fields->count("role") &&
                fields->at("role") == roleName(role))
                return true;
        }
    }
    return false;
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
    case Role::renaming: return renamingName(shortForm);
    case Role::saving:
    case Role::unfinished: break;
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
    UniqueFd opened;
    const int fd = ownFolder(folderFd, opened);
    if (fd < 0 || !firstVisit(fd, "sweep")) return;
    const auto filing = filingOf(fd);
    if (!filing) return;
    // Only this folder's part of the records is looked at; without one there is nothing of ours.
    UniqueFd part(::open((recordFolder() / filing->key).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!part || ::fstat(part.get(), &st) != 0 || st.st_uid != ::geteuid()) return;
    for (const std::string& recordName : namesIn(part.get())) takeUpRecord(fs, fd, part.get(), recordName, filing->byVolume);
}

namespace {

void sweepBelow(FileSystem& fs, int folderFd, int depth) {
    sweep(fs, folderFd);
    if (depth >= kDeepestRemoved) return;
    for (const std::string& inner : namesIn(folderFd)) {
        UniqueFd below(::openat(folderFd, inner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (below) sweepBelow(fs, below.get(), depth + 1);
    }
}

}  // namespace

void sweepTree(FileSystem& fs, int folderFd) {
    UniqueFd opened;
    const int fd = ownFolder(folderFd, opened);
    if (fd >= 0) sweepBelow(fs, fd, 0);
}

bool firstVisit(int folderFd, std::string_view purpose) {
    // A folder made anew may get the number of one removed before, so its birth time, where the
    // volume keeps one, tells the two apart.
    struct statx folder;
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folder) != 0) return false;
    using Key = std::tuple<std::string, std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t, std::uint32_t>;
    static std::mutex mutex;
    static std::set<Key> visited;
    const bool born = (folder.stx_mask & STATX_BTIME) != 0;
    std::lock_guard lock(mutex);
    return visited
        .emplace(std::string(purpose), folder.stx_dev_major, folder.stx_dev_minor, folder.stx_ino,
                 born ? folder.stx_btime.tv_sec : 0, born ? folder.stx_btime.tv_nsec : 0)
        .second;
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
