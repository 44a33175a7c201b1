#include "core/platform/Leftovers.h"

#include "core/platform/Trash.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace varomel::Leftovers {
namespace {

// An item of ours younger than this may have just been made by a writer that has not locked it.
constexpr auto kSettled = std::chrono::seconds(10);
// The largest saved file whose copy is judged by reading both; a larger one's copy is kept.
constexpr std::uint64_t kLargestJudged = std::uint64_t{64} << 20;
// Staging folders deeper than this are left for the extraction that made them to remove.
constexpr int kDeepestRemoved = 128;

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
// the system's own calls: only what the sweep changes goes through the file system it was handed,
// so that a test's count of calls sees a sweep only where there is something to sweep.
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

bool settled(const struct stat& st) {
    const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    return std::chrono::system_clock::now() - modified >= kSettled;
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

// The path of the open folder, for the Trash, which works by path.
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

void sweepOne(FileSystem& fs, int folderFd, const std::string& name) {
    const bool partial = isPartialName(name), staging = isStagingName(name);
    const auto replaced = partial || staging ? std::nullopt : replacedNameOf(name);
    const auto saving = partial || staging || replaced ? std::nullopt : savingRecordOf(name);
    if (!partial && !staging && !replaced && !saving) return;

    struct stat st, again;
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid() || !settled(st))
        return;
    const bool regular = S_ISREG(st.st_mode), folder = S_ISDIR(st.st_mode);
    if ((partial || saving) && !regular) return;
    if (staging && !folder) return;
    // Held from here on, so that no other process of ours takes it up meanwhile.
    UniqueFd lock;
    if (regular || folder) {
        lock = holdInUse(folderFd, name.c_str());
        if (!lock || ::fstat(lock.get(), &again) != 0 || !sameItem(st, again)) return;
    }
    if (partial || (saving && judgeKeptCopy(folderFd, name) == KeptCopy::needless)) {
        if (::fstatat(folderFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && sameItem(st, again))
            fs.unlinkAt(folderFd, name.c_str());
    } else if (staging) {
        removeTree(fs, folderFd, name, 0);
    } else if (replaced) {
        // It may be the item that was replaced, or a whole new one that never took its name: the
        // Trash keeps either, under the name it stood for.
        if (auto folderPath = pathOf(folderFd)) {
            try {
                Trash::trashItem(*folderPath / name, fs, *replaced);
            } catch (...) {
                // No Trash here, or it refused: the item stays as it is.
            }
        }
    }
}

}  // namespace

void sweep(FileSystem& fs, int folderFd) {
    struct statx folder;
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folder) != 0 || !firstVisit(folder)) return;
    for (const std::string& name : namesIn(folderFd))
        if (name.starts_with('.') && name.find(".vm-") != std::string::npos) sweepOne(fs, folderFd, name);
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
    return name.starts_with('.') && name.find(".vm-") != std::string_view::npos &&
           (isPartialName(name) || isStagingName(name) || replacedNameOf(name) || savingRecordOf(name));
}

}  // namespace varomel::Leftovers
