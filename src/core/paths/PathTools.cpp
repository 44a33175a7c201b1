/*
 * Answers questions about paths in two ways: by text alone, where ".", ".." and slashes are tidied
 * without a look at the disk, and by asking the system, with links followed or deliberately not.
 * Items are compared by device and inode instead of spelling, so two routes to one folder match.
 * Typed text is expanded to a standardized path, with the home folder taken from the caller or
 * else from HOME and the password database. The functions that climb towards the root share
 * parentOf, which ends their loops.
 */
#include "core/localization/Trimming.h"
#include "core/paths/PathTools.h"



#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace varomel::PathTools {

namespace {

// The casts in identityOf must not lose bits, or two different files could compare equal.
static_assert(sizeof(dev_t) <= sizeof(std::uint64_t) && sizeof(ino_t) <= sizeof(std::uint64_t));

FileIdentity identityOf(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string withoutTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// When the current folder cannot be found out, the path comes back relative, as it was given.
Path madeAbsolute(const Path& path) {
    if (path.is_absolute()) return path;
    std::error_code ec;
    Path result = std::filesystem::absolute(path, ec);
    return ec ? path : result;
}

// Absolute, with "." and ".." resolved textually and no trailing "/".
Path standardized(const Path& path) { return lexicallyStandardized(madeAbsolute(path)); }

// The parent by removing the last component; no value once that changes nothing.
std::optional<std::string> parentOf(const std::string& path) {
    std::string parent = withoutTrailingSlashes(Path(path).parent_path().native());
    // "/a/b" gives "/a", then "/", whose parent is itself and so ends the climb; a bare "a" has an
    // empty parent and ends it at once.
    if (parent.empty() || parent == path) return std::nullopt;
    return parent;
}

// Fails unless every component exists. The buffer is allocated by realpath and has to be freed
// here.
std::optional<std::string> realPath(const Path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Links resolved in the longest leading part of the path that exists; the rest (components not
// created yet) appended and standardised textually.
Path resolvingLinks(const Path& path) {
    std::vector<Path> components;
    for (const Path& component : madeAbsolute(path)) components.push_back(component);
    // Tries the longest prefix first. With "/link" pointing to "/data", "/link/new/file" fails at
    // four and three components, resolves at two, and becomes "/data/new/file".
    for (size_t keep = components.size(); keep > 0; --keep) {
        Path prefix;
        for (size_t i = 0; i < keep; ++i) prefix /= components[i];
        if (auto real = realPath(prefix)) {
            Path result(*real);
            for (size_t i = keep; i < components.size(); ++i) result /= components[i];
            return standardized(result);
        }
    }
    return standardized(path);
}

// "~" and "~/…" name the current user's home ($HOME first, as every shell does), "~name/…"
// another user's; text that names nobody stays as typed.
std::string expandTilde(const std::string& text) {
    // The text must start with "~". In "~user/docs" the slash is at 5, so the four characters
    // after the tilde are the name.
    size_t slash = text.find('/');
    std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::optional<std::string> home = user.empty() ? homeFolder().native() : homeOfUser(user);
    if (!home) return text;
    return *home + (slash == std::string::npos ? std::string() : text.substr(slash));
}

// A product beyond the signed range is capped at INT64_MAX, so that a huge volume does not wrap
// round to a small or negative size.
std::optional<std::int64_t> bytes(std::uint64_t blocks, std::uint64_t blockSize) {
    std::uint64_t product;
    if (__builtin_mul_overflow(blocks, blockSize, &product) || product > INT64_MAX) return INT64_MAX;
    return static_cast<std::int64_t>(product);
}

// File systems whose names are compared without letter case.
bool foldsCase(const struct statfs& fs) {
    constexpr unsigned long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kNtfs = 0x5346544e, kNtfs3 = 0x7366746e,
                            kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kSmb = 0x517B, kHfs = 0x4244,
                            kHfsPlus = 0x482b;
    // f_type is signed, so a magic number with its top bit set, such as 0xFF534D42, may arrive
    // sign-extended; the low 32 bits compare correctly either way.
    switch (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul) {
    case kMsdos: case kExfat: case kNtfs: case kNtfs3: case kCifs: case kSmb2: case kSmb: case kHfs:
    case kHfsPlus:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Uses lstat, so a dangling link counts as an item.
bool itemExists(const Path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, so a link to a folder counts; isRealDirectory is the test that refuses one.
bool isDirectory(const Path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRealDirectory(const Path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileIdentity> resolvedIdentity(const Path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> linkIdentity(const Path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

// Links are not followed: a link and its target are two items, while two hard links to one file
// are the same.
bool isSameItem(const Path& a, const Path& b) {
    auto first = linkIdentity(a);
    auto second = first ? linkIdentity(b) : std::nullopt;
    return first && second && *first == *second;
}

bool isSameOrDescendant(const Path& item, const Path& folder) {
    auto target = resolvedIdentity(folder);
    // Needed before the loop: a missing folder has no identity, and that would equal the missing
    // identity of any level of `item` not created yet.
    if (!target) return false;
    // Links are resolved first because the climb is textual: the parent of a link's own path is
    // not the parent of the folder it points to. The item itself need not exist.
    std::string current = resolvingLinks(item).native();
    for (;;) {
        if (resolvedIdentity(current) == target) return true;
        auto parent = parentOf(current);
        if (!parent) return false;
        current = std::move(*parent);
    }
}

// Follows links, unlike isSameItem. Two missing folders are not the same.
bool isSameFolder(const Path& a, const Path& b) {
    auto first = resolvedIdentity(a);
    auto second = first ? resolvedIdentity(b) : std::nullopt;
    return first && second && *first == *second;
}

// ".." is removed without asking the disk, so "/link/.." becomes "/" wherever the link points. An
// empty path becomes "/".
Path lexicallyStandardized(const Path& path) {
    std::string text = path.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text.empty() ? Path("/") : Path(std::move(text));
}

Path canonicalPath(const Path& path) {
    if (auto real = realPath(path)) return *real;
    return standardized(path);
}

std::optional<Path> expandUserPath(const std::string& typed, const Path& relativeTo,
                                   const std::optional<Path>& home) {
    std::string text = Trimming::trimmed(typed);
    // Takes off one matching pair of quotes; the length test keeps a lone quote from serving as
    // both ends. Blanks inside the quotes stay, since trimming is already done.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    if (text.empty()) return std::nullopt;
    // The caller's `home` serves only "~" and "~/…"; "~name" is looked up even when it is given.
    if (home && (text == "~" || text.rfind("~/", 0) == 0))
        text = home->native() + text.substr(1);
    else if (text.front() == '~')
        text = expandTilde(text);
    if (text.front() == '/') return standardized(text);
    // A "~name" that matched no user also lands here and is taken as an ordinary relative name.
    return standardized(relativeTo / text);
}

std::optional<std::int64_t> availableCapacity(const Path& path) {
    // Linux keeps no separate figure for "important" use: the blocks an unprivileged user may
    // still fill are the answer.
    // A volume of no size tells nothing (a tmpfs without a limit, FUSE drivers that answer zeros,
    // as the one of FAT32 does): taken at its word, it would refuse every copy as full.
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return std::nullopt;
    // Both block counts of statvfs are in units of f_frsize, not f_bsize.
    return bytes(vfs.f_bavail, vfs.f_frsize);
}

std::optional<std::int64_t> totalCapacity(const Path& path) {
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return std::nullopt;
    return bytes(vfs.f_blocks, vfs.f_frsize);
}

bool isCaseSensitiveVolume(const Path& path) {
    // Case rules belong to the folder holding a name, so a path that is not a folder is judged by
    // its parent.
    Path folder = isDirectory(path) ? path : Path(standardized(path)).parent_path();
    struct statfs fs;
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    if (foldsCase(fs)) return false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    // The file system's type has already passed; without the folder's own flags, that alone
    // decides.
    if (fd < 0) return true;
    int flags = 0;
    // Case folding can be switched on for single folders, so the flag is read from this one. A
    // file system that does not support the request counts as case-sensitive.
    bool casefolded = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
    ::close(fd);
    return !casefolded;
}

// The path itself is tried first. If only "/a" is a folder, "/a/b/c" is checked, then "/a/b", then
// "/a" is returned.
std::optional<Path> nearestExistingDirectory(const Path& path) {
    std::string current = standardized(path).native();
    for (;;) {
        if (isDirectory(current)) return Path(current);
        auto parent = parentOf(current);
        if (!parent) return std::nullopt;
        current = std::move(*parent);
    }
}

Path homeFolder() {
    const char* env = std::getenv("HOME");
    // A relative or empty HOME is passed over, as the result must not depend on the current
    // folder.
    if (env && *env == '/') return lexicallyStandardized(env);
    if (auto entry = homeOfUser(""); entry && entry->front() == '/') return lexicallyStandardized(*entry);
    return Path("/");
}

// An empty `user` means the account running the process, looked up by its user ID.
std::optional<std::string> homeOfUser(const std::string& user) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        int rc = user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                              : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB; from
        // 16384 bytes that is six doublings.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown user is reported as success with `found` left null, so the return code alone
        // is not enough.
        if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
        // pw_dir points into `buffer`, so the text is copied before the buffer goes.
        return std::string(found->pw_dir);
    }
}

}  // namespace varomel::PathTools
