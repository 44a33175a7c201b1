/*
 * Builds file trees with awkward contents, compares trees, and provides second volumes for tests
 * that copy or move between them. A test typically writes the fixture tree twice or copies it,
 * then asks treeDifferences for a list of mismatches, where an empty list means the trees agree.
 * treeOf instead takes a snapshot that can be compared with a later one. The volume classes do not
 * throw when no volume can be had: they record it, and their destructors then have nothing to
 * undo.
 */
#include "support/TreeFixture.h"

#include "support/Files.h"

#include "core/model/CancellationToken.h"
#include "core/platform/FileSystem.h"
#include "core/walk/TreeScan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varomel::test {
namespace fs = std::filesystem;

int shell(const std::string& command) {
    int rc = std::system(command.c_str());
    // A command that exits with 3 gives 3; one ended by a signal, or a failed system() call, gives
    // -1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string shellQuoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.native()) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

OtherVolumeDir::OtherVolumeDir(const fs::path& near) {
    struct stat a, b;
    // Differing device numbers show that a rename between the two places would cross volumes. On
    // an early return path_ stays empty, as it does when mkdtemp fails.
    if (::stat(near.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return;
    char tmpl[] = "/dev/shm/varomel-test-XXXXXX";
    if (::mkdtemp(tmpl)) path_ = fs::path(tmpl);
}

OtherVolumeDir::~OtherVolumeDir() {
    if (!path_) return;
    std::error_code ec;
    fs::remove_all(*path_, ec);
}

std::string OtherVolumeDir::skipReason() const {
    return "this machine has no second volume: /dev/shm is missing or on the same volume as the "
           "temporary folder, so the cross-volume case cannot run";
}

SmallVolume::SmallVolume(const fs::path& mountPoint, const std::string& size) : point_(mountPoint) {
    fs::create_directories(point_);
    std::string options = "size=" + size;
    // The size option caps the tmpfs, so a test can fill it up. Mounting needs privileges; without
    // them mounted_ stays false and the folder is an ordinary one.
    mounted_ = ::mount("varomel-test", point_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallVolume::~SmallVolume() {
    // MNT_DETACH takes the mount out of the tree even while files on it are still open.
    if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
}

namespace {

// Sets a link's own times rather than its target's, and throws on failure so that a test does not
// go on with wrong times.
void setTimes(const fs::path& p, long sec, long nsec) {
    struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    if (::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + p.native() + ": " + std::strerror(errno));
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> userXattrs(const fs::path& p) {
    std::map<std::string, std::string> out;
    char names[4096];
    ssize_t n = ::llistxattr(p.c_str(), names, sizeof names);
    // The list is names ended by null bytes, one after another: for "user.a" and "user.note", i
    // goes from 0 to 7 to 17. On an error n is -1 and the map stays empty.
    for (ssize_t i = 0; i < n;) {
        std::string name = names + i;
        i += static_cast<ssize_t>(name.size()) + 1;
        // Attributes outside the user namespace do not take part in the comparison.
        if (name.rfind("user.", 0) != 0) continue;
        char value[4096];
        ssize_t v = ::lgetxattr(p.c_str(), name.c_str(), value, sizeof value);
        out[name] = v >= 0 ? std::string(value, static_cast<size_t>(v)) : "<unreadable>";
    }
    return out;
}

std::vector<std::string> sortedNames(const fs::path& dir) { return namesIn(dir); }

// Compares one item of the expected tree e with its counterpart in a, then goes down into folders.
// It uses lstat, so links are compared as links. Mismatches are added to out and the walk goes on,
// so one call can report several.
void compare(const fs::path& e, const fs::path& a, const std::string& rel, std::vector<std::string>& out) {
    struct stat se, sa;
    if (::lstat(e.c_str(), &se) != 0) return out.push_back(rel + ": missing in the expected tree");
    if (::lstat(a.c_str(), &sa) != 0) return out.push_back(rel + ": missing");
    // x is the expected value and y the actual one, hence "y instead of x".
    auto diff = [&](const std::string& what, auto x, auto y) {
        if (x != y) {
            std::ostringstream s;
            s << rel << ": " << what << " " << y << " instead of " << x;
            out.push_back(s.str());
        }
    };
    diff("type", se.st_mode & S_IFMT, sa.st_mode & S_IFMT);
    // With different types the remaining checks would compare unlike things.
    if ((se.st_mode & S_IFMT) != (sa.st_mode & S_IFMT)) return;
    diff("owner", se.st_uid, sa.st_uid);
    diff("group", se.st_gid, sa.st_gid);
    // Seconds and nanoseconds are joined into one number, so a copy that drops the fraction is
    // noticed.
    diff("mtime", se.st_mtim.tv_sec * 1000000000LL + se.st_mtim.tv_nsec,
         sa.st_mtim.tv_sec * 1000000000LL + sa.st_mtim.tv_nsec);
    if (userXattrs(e) != userXattrs(a)) out.push_back(rel + ": extended attributes differ");
    if (S_ISLNK(se.st_mode)) {
        diff("link text", fs::read_symlink(e).native(), fs::read_symlink(a).native());
        return;
    }
    diff("mode", se.st_mode & 07777, sa.st_mode & 07777);
    if (S_ISREG(se.st_mode)) {
        diff("size", se.st_size, sa.st_size);
        if (readAll(e) != readAll(a)) out.push_back(rel + ": contents differ");
        // A hole must stay a hole: the copy may not take noticeably more room than the reference.
        if (sa.st_blocks > se.st_blocks + 64) out.push_back(rel + ": holes were filled");
    }
    if (S_ISDIR(se.st_mode)) {
        auto ne = sortedNames(e), na = sortedNames(a);
        if (ne != na) out.push_back(rel + ": entries differ");
        // Recurses into names found on both sides; a name on one side alone is already covered by
        // "entries differ".
        for (const auto& n : ne)
            if (std::find(na.begin(), na.end(), n) != na.end()) compare(e / n, a / n, rel + "/" + n, out);
    }
}

}  // namespace

// Fills root with cases that copies tend to get wrong: sparse data, odd names, links, modes,
// attributes and times. The root must not hold this tree yet, because create_symlink throws when
// the name is taken.
void writeFixtureTree(const fs::path& root) {
    fs::create_directories(root / "sub" / "deeper");
    writeBytes(root / "a.txt", "hello, world\n");
    writeBytes(root / "empty", "");
    writeBytes(root / "script.sh", "#!/bin/sh\necho hi\n");
    ::chmod((root / "script.sh").c_str(), 0755);
    // The name is not valid UTF-8. The length is passed because the data starts with a null byte,
    // which would otherwise end the string at once.
    writeBytes(root / std::string("bad\xff\xfe name.bin"), std::string("\0\1\2\3", 4));
    writeBytes(root / "sub" / "inner.txt", "inner");
    writeBytes(root / "sub" / "deeper" / ".hidden", "hidden");
    // Enough entries that a move flushes them as a whole volume rather than one by one.
    fs::create_directories(root / "many");
    for (int i = 0; i < 70; ++i) writeBytes(root / "many" / ("f" + std::to_string(i)), std::to_string(i));

    // Data at the start and in the middle, holes between and at the end.
    {
        int fd = ::open((root / "sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 64 KiB are written at 0 and at 3 MiB, and ftruncate extends the file to 6 MiB, so 128
        // KiB of it are data.
        std::string block(65536, 'x');
        ::pwrite(fd, block.data(), block.size(), 0);
        ::pwrite(fd, block.data(), block.size(), 3 << 20);
        ::ftruncate(fd, 6 << 20);
        ::close(fd);
    }
    fs::create_symlink("a.txt", root / "link-to-file");
    fs::create_symlink("no such target", root / "dangling");
    fs::create_symlink("sub", root / "link-to-folder");

    ::setxattr((root / "a.txt").c_str(), "user.note", "kept", 4, 0);
    ::setxattr((root / "sub").c_str(), "user.colour", "green", 5, 0);
    ::chmod((root / "sub").c_str(), 0750);

    // Times are set last, since creating files changes the modification time of their folders. The
    // seconds differ from item to item: a.txt gets 1600000000, the ninth name 1600000008 and sub
    // 1600000012, so mixed-up times show.
    long t = 1600000000;
    for (const char* name : {"a.txt", "empty", "script.sh", "sparse", "link-to-file", "dangling",
                             "link-to-folder", "sub/inner.txt", "sub/deeper/.hidden"})
        setTimes(root / name, t++, 123456789);
    setTimes(root / std::string("bad\xff\xfe name.bin"), t++, 5);
    setTimes(root / "many", t++, 0);
    setTimes(root / "sub" / "deeper", t++, 987654321);
    setTimes(root / "sub", t++, 111111111);
}

// Paths in the messages start at ".", as in "./sub/inner.txt: contents differ".
std::vector<std::string> treeDifferences(const fs::path& expected, const fs::path& actual) {
    std::vector<std::string> out;
    compare(expected, actual, ".", out);
    return out;
}

long long allocatedBytes(const fs::path& p) {
    struct stat st;
    // st_blocks counts units of 512 bytes whatever the file system's block size, so a sparse file
    // can give less than its length.
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

// Every item below `root` by its relative path: its type, mode and, for a file, its bytes (read
// relative to its folder, so trees deeper than PATH_MAX can be compared).
std::map<std::string, std::string> treeOf(const fs::path& root) {
    varomel::TreeScan scan;
    varomel::CancellationToken token;
    scan.add(root, varomel::FileSystem::system(), token);
    varomel::FileSystem& fs = *varomel::FileSystem::system();
    varomel::FolderChain chain(scan, fs, [&](int parentFd, std::size_t index) {
        // Opened relative to the parent's descriptor, and O_NOFOLLOW refuses a link put in the
        // folder's place.
        return fs.openAt(parentFd, scan[index].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    });
    std::map<std::string, std::string> out;
    // Entry 0 is left out, as the result covers what lies below root.
    for (std::size_t i = 1; i < scan.size(); ++i) {
        const auto& item = scan[i];
        // The mode is decimal and includes the type bits: a 0644 file holding "mine" becomes
        // "33188:mine". A file that cannot be opened keeps the mode part alone.
        std::string value = std::to_string(item.status.stx_mode) + ":";
        if (item.isFile()) {
            int fd = fs.openAt(chain.folder(item.parent), item.name.c_str(), O_RDONLY | O_NOFOLLOW);
            char buffer[4096];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) value.append(buffer, static_cast<size_t>(n));
            if (fd >= 0) ::close(fd);
        }
        out[scan.relativePath(i)] = value;
    }
    return out;
}

// A chain of `depth` folders with 20-byte names, each holding a file whose name is not UTF-8.
void makeDeepTree(const fs::path& root, int depth) {
    fs::create_directories(root);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        // The number is padded to ten digits: level 7 gives "level-0000000007-dir".
        const std::string name = "level-" + std::string(10 - std::to_string(level).size(), '0') + std::to_string(level) +
                                 "-dir";
        ::mkdirat(fd, name.c_str(), 0755);
        int file = ::openat(fd, "caf\xE9-\xFF", O_WRONLY | O_CREAT, 0640);
        if (file >= 0) {
            (void)!::write(file, name.data(), name.size());
            ::close(file);
        }
        // Going down by descriptor keeps each path short: 200 levels would make a path of over
        // 4096 bytes. The parent is closed once the child is open, and a failed open leaves -1 in
        // fd, which ends the loop.
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace varomel::test
