#include "core/platform/Trash.h"

#include "core/model/FileOperationError.h"
#include "core/paths/FileUri.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/platform/FileSystem.h"
#include "core/platform/FolderRecords.h"
#include "core/platform/Leftovers.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/TrashError.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/VolumeKind.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace varomel::Trash {

namespace {

constexpr const char* kInfoSuffix = ".trashinfo";
// The info file's name adds its suffix to the item's name, and must still fit one component.
constexpr std::size_t kMaxNameBytes = 255 - 10;

// A Trash folder as this process holds it open, with the path it was reached by, and, when this
// call made it, the open folder it was made in and its name there, so that it can go again.
struct HeldTrash {
    UniqueFd folder;
    Path path;
    UniqueFd madeIn;
    std::string madeName;
};

// The Trash finds and makes its own folders with the system calls themselves; only what is done
// with the items goes through the caller's FileSystem.

// The folder `name` of the open folder `parentFd`, made private when missing, and held only when
// what was opened is a real folder of `uid` that nobody else may enter: never a link, never
// another account's folder under the user's name.
UniqueFd privateFolderIn(int parentFd, const std::string& name, uid_t uid, bool& made) {
    made = ::mkdirat(parentFd, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return UniqueFd();
    UniqueFd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!folder || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return UniqueFd();
    if ((st.st_mode & 077) == 0) return folder;
    // The user's own folder, open to others: closed to them now. A volume that keeps no modes
    // (FAT, exFAT, NTFS) has every item belong to whoever mounted it, so there is no one to keep out.
    if (::fchmod(folder.get(), 0700) == 0 && ::fstat(folder.get(), &st) == 0 && (st.st_mode & 077) == 0) return folder;
    if (VolumeKind::of(folder.get()).family != VolumeKind::Family::other) return folder;
    return UniqueFd();
}

// The volume's Trash folder for `uid`, reached only from the open top folder `topFd`: .Trash/$uid
// when .Trash is a real folder with the sticky bit, else .Trash-$uid.
std::optional<HeldTrash> volumeTrashIn(int topFd, const Path& topdir, uid_t uid) {
    const std::string mine = std::to_string(uid), own = ".Trash-" + mine;
    bool made = false;
    UniqueFd shared(::openat(topFd, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (shared && ::fstat(shared.get(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        if (UniqueFd folder = privateFolderIn(shared.get(), mine, uid, made))
            return HeldTrash{std::move(folder), topdir / ".Trash" / mine, made ? std::move(shared) : UniqueFd(),
                             made ? mine : std::string()};
    }
    if (UniqueFd folder = privateFolderIn(topFd, own, uid, made)) {
        UniqueFd madeIn(made ? ::fcntl(topFd, F_DUPFD_CLOEXEC, 0) : -1);
        return HeldTrash{std::move(folder), topdir / own, std::move(madeIn), made ? own : std::string()};
    }
    return std::nullopt;
}

// The home Trash lies in the user's own data folder, where a linked folder on the way is the
// user's own arrangement, so links are followed here (unlike on shared volumes); a folder made
// here is never entered through a link that took its place.
std::optional<HeldTrash> homeTrashFolder() {
    const Path home = homeTrash();
    int code = 0;
    UniqueFd data = openFolderByParts(*FileSystem::system(), home.parent_path(), true, code);
    if (!data) return std::nullopt;
    const bool made = ::mkdirat(data.get(), home.filename().c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return std::nullopt;
    UniqueFd folder(::openat(data.get(), home.filename().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (made ? O_NOFOLLOW : 0)));
    if (!folder) return std::nullopt;
    return HeldTrash{std::move(folder), home, UniqueFd(), std::string()};
}

// Where an item lies: its volume's device, and the mount it is reached through (0 when the
// system does not tell). Two mounts of one volume (a folder bound elsewhere) share a device, but
// nothing can be renamed from one into the other.
struct Place {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool operator==(const Place&) const = default;
};

std::optional<Place> placeOf(const Path& path) {
    struct statx x;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_MNT_ID, &x) != 0) return std::nullopt;
    return Place{makedev(x.stx_dev_major, x.stx_dev_minor), FileSystem::mountOf(x)};
}

std::optional<Place> placeOfNearestExisting(Path path) {
    for (;;) {
        if (auto place = placeOf(path)) return place;
        if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
        path = path.parent_path();
    }
}

// The top folder of the volume holding `folder` (a canonical path): the highest ancestor that is
// still on the same device, through the same mount.
Path volumeTop(const Path& folder, const Place& at) {
    Path top = folder;
    while (top.has_parent_path() && top.parent_path() != top) {
        const auto above = placeOf(top.parent_path());
        if (!above) {
            // No volume is mounted deeper than a path can name: such a folder shares its
            // child's volume.
            if (errno == ENAMETOOLONG) {
                top = top.parent_path();
                continue;
            }
            break;
        }
        if (above->device != at.device || (at.mount && above->mount != at.mount)) break;
        top = top.parent_path();
    }
    return top;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(FileSystem& fs, int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = fs.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Where an item goes: the Trash folder, held open, and the Path= value its info file records.
struct Destination {
    HeldTrash trash;
    std::string recordedPath;
};

// Whether `folder` (a canonical path) is a Trash folder itself or lies inside one: the home Trash,
// or a volume's .Trash/$uid or .Trash-$uid (of any user).
bool isInsideTrash(const Path& folder) {
    const Path home = homeTrash();
    const Path homeReal = PathTools::canonicalPath(home);
    auto allDigits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    for (Path at = folder;; at = at.parent_path()) {
        if (at == home || at == homeReal) return true;
        const std::string name = at.filename().native();
        if (name.rfind(".Trash-", 0) == 0 && allDigits(name.substr(7))) return true;
        if (allDigits(name) && at.parent_path().filename() == ".Trash") return true;
        if (!at.has_parent_path() || at.parent_path() == at) return false;
    }
}

Destination destinationFor(const Path& item, const std::string& name, const struct stat& itemStat) {
    Path parent = PathTools::canonicalPath(item.parent_path());
    // Nothing leaves a read-only volume, and its Trash folder cannot be made: that is the reason.
    struct statvfs volume;
    if (::statvfs(parent.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) throw TrashError::readOnlyVolume(item);
    Path original = parent / name;
    Path home = homeTrash();
    const Place at = placeOf(parent).value_or(Place{itemStat.st_dev, 0});
    const auto homePlace = placeOfNearestExisting(home);
    if (homePlace && homePlace->device == itemStat.st_dev && (!at.mount || !homePlace->mount || homePlace->mount == at.mount)) {
        auto trash = homeTrashFolder();
        if (!trash) throw TrashError::noTrashFolder(item);
        return {std::move(*trash), original.native()};
    }
    // Another volume, or another mount of the home's: its own Trash, with the path relative to
    // its top so it survives another mount point. The top is opened once and must still be the
    // item's volume.
    Path top = volumeTop(parent, at);
    UniqueFd topFd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!topFd || ::fstat(topFd.get(), &st) != 0 || st.st_dev != itemStat.st_dev) throw TrashError::noTrashFolder(item);
    auto trash = volumeTrashIn(topFd.get(), top, ::getuid());
    if (!trash) throw TrashError::noTrashFolder(item);
    return {std::move(*trash), original.lexically_relative(top).native()};
}

}  // namespace

Path homeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return Path(data) / "Trash";
    return PathTools::homeFolder() / ".local" / "share" / "Trash";
}

std::optional<TrashFolder> volumeTrash(const Path& topdir, uid_t uid) {
    UniqueFd top(::open(topdir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top) return std::nullopt;
    auto held = volumeTrashIn(top.get(), topdir, uid);
    if (!held) return std::nullopt;
    return TrashFolder{std::move(held->folder), std::move(held->path)};
}

namespace {

// The item's open folder, reached one folder at a time (so any depth works), and its name.
OpenPlace placeOf(FileSystem& fs, const Path& item) {
    int code = 0;
    OpenPlace place = openPlaceOf(fs, item, false, code);
    if (!place.folder) errno = code;  // callers report errno
    return place;
}

// A folder of the Trash ("files" or "info"), made private when missing, opened only when it is a
// real folder: a link planted in its place is never followed.
UniqueFd trashPart(FileSystem& fs, int trashFd, const char* name) {
    if (fs.makeFolderAt(trashFd, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
    return UniqueFd(fs.openAt(trashFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW));
}

// Info files whose item never arrived (a process killed between writing one and moving its item)
// or has left by other means: removed once a process first writes to this Trash. One younger
// than a few seconds may belong to an item on its way in.
void forgetInfosWithoutItems(FileSystem& fs, int filesFd, int infoFd) {
    if (!Leftovers::firstVisit(infoFd, "trash")) return;
    const std::time_t now = std::time(nullptr);
    const std::string_view suffix = kInfoSuffix;
    for (const std::string& name : FolderRecords::names(*FileSystem::system(), infoFd)) {
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        const std::string item(name.substr(0, name.size() - suffix.size()));
        struct stat info, present;
        if (::fstatat(infoFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || now - info.st_mtime < 10)
            continue;
        if (::fstatat(filesFd, item.c_str(), &present, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            fs.unlinkAt(infoFd, name.c_str());
    }
}

}  // namespace

Path trashItem(const Path& given, FileSystem& fs, const std::string& recordedName, const FolderMover& moveFolder,
               int heldFolder) {
    std::string text = given.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::error_code ec;
    Path item = std::filesystem::absolute(text, ec);
    if (ec) throw TrashError::failed(ec.value(), given);
    // The item is taken from its folder as opened now; everything after acts relative to it.
    OpenPlace place = heldFolder < 0 ? placeOf(fs, item)
                                     : OpenPlace{UniqueFd(::fcntl(heldFolder, F_DUPFD_CLOEXEC, 0)), item.filename().native()};
    struct stat itemStat;
    if (!place.folder || fs.statAt(place.folder.get(), place.name.c_str(), &itemStat, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw FileOperationError::itemMissing(item);
        throw TrashError::failed(errno, item);
    }
    // Trashed again, an item would get a second info file naming its place in the Trash as where it
    // came from, and its true origin would be lost.
    if (isInsideTrash(PathTools::canonicalPath(item.parent_path()))) throw TrashError::alreadyInTrash(item);
    const std::string& recorded = recordedName.empty() ? place.name : recordedName;
    Destination destination = destinationFor(item, recorded, itemStat);
    // A Trash folder made for an item that did not get in (a volume too full for its info file)
    // goes again, with its two empty folders: a failed step leaves no trace on the volume.
    struct Unmade {
        const HeldTrash& trash;
        bool placed = false;
        ~Unmade() {
            if (placed || !trash.madeIn) return;
            ::unlinkat(trash.folder.get(), "files", AT_REMOVEDIR);
            ::unlinkat(trash.folder.get(), "info", AT_REMOVEDIR);
            // Only the folder made here: another that took its name stays.
            struct stat held, named;
            if (::fstat(trash.folder.get(), &held) == 0 &&
                ::fstatat(trash.madeIn.get(), trash.madeName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                ::unlinkat(trash.madeIn.get(), trash.madeName.c_str(), AT_REMOVEDIR);
        }
    } unmade{destination.trash};
    UniqueFd trash(fs.openAt(destination.trash.folder.get(), ".", O_PATH | O_DIRECTORY));
    UniqueFd files = trash ? trashPart(fs, trash.get(), "files") : UniqueFd();
    UniqueFd info = trash ? trashPart(fs, trash.get(), "info") : UniqueFd();
    if (!files || !info) throw TrashError::noTrashFolder(item);
    forgetInfosWithoutItems(fs, files.get(), info.get());

    std::string content =
        "[Trash Info]\nPath=" + FileUri::percentEncoded(destination.recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
    auto [stem, extension] = NameGenerator::splitExtension(recorded, S_ISDIR(itemStat.st_mode));
    for (long long n = 1;; ++n) {
        std::string name = NameGenerator::fitted(stem, n == 1 ? "" : " " + std::to_string(n), extension, kMaxNameBytes);
        const std::string infoName = name + kInfoSuffix;
        struct stat taken;
        if (fs.statAt(files.get(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        // The info file is reserved first, exclusively: two processes trashing items of the same
        // name can never share one.
        UniqueFd fd(fs.openAt(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            throw TrashError::failed(errno, item);
        }
        bool written = writeAll(fs, fd.get(), content);
        int writeCode = written ? 0 : errno;
        if (int closed = fd.close(); closed != 0 && written) {
            written = false;
            writeCode = closed;
        }
        if (!written) {
            fs.unlinkAt(info.get(), infoName.c_str());
            throw TrashError::failed(writeCode, item);
        }
        int code = renameExclusiveAt(fs, place.folder.get(), place.name.c_str(), files.get(), name.c_str());
        if (code == 0) {
            unmade.placed = true;
            return destination.trash.path / "files" / name;
        }
        // The Trash lies on the item's own volume: only a driver that would lose what the folder
        // holds refuses to rename it there.
        if (code == EXDEV && S_ISDIR(itemStat.st_mode) && moveFolder) {
            try {
                moveFolder(place.folder.get(), place.name, item, files.get(), name, destination.trash.path / "files");
                unmade.placed = true;
                return destination.trash.path / "files" / name;
            } catch (...) {
                fs.unlinkAt(info.get(), infoName.c_str());
                throw;
            }
        }
        fs.unlinkAt(info.get(), infoName.c_str());
        if (code == EXDEV && S_ISDIR(itemStat.st_mode))
            throw FileOperationError::volumeCannotHold({.name = place.name,
                                                        .volume = fs.volumeKind(files.get()).name,
                                                        .limit = VolumeLimit::folderRename});
        if (code != EEXIST) throw TrashError::failed(code, item);
    }
}

void forgetInfo(const Path& inTrash, FileSystem& fs, int heldFolder) {
    Path files = inTrash.parent_path();
    if (files.filename() != "files") return;
    UniqueFd info(heldFolder < 0 ? fs.openAt(AT_FDCWD, (files.parent_path() / "info").c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW)
                                 : fs.openAt(heldFolder, "../info", O_PATH | O_DIRECTORY | O_NOFOLLOW));
    if (info) fs.unlinkAt(info.get(), (inTrash.filename().native() + kInfoSuffix).c_str());
}

void putBack(const Path& inTrash, const Path& original, FileSystem& fs, int heldFolder) {
    const std::string name = lastPathComponent(original.native());
    int code = 0;
    UniqueFd folder = openFolderByParts(fs, original.parent_path(), true, code);
    if (!folder) throw FileOperationError::system(code, SystemAction::createFolderFor, original);
    struct stat st;
    if (fs.statAt(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) throw FileOperationError::itemExists(name);
    OpenPlace from = heldFolder < 0 ? placeOf(fs, inTrash)
                                    : OpenPlace{UniqueFd(::fcntl(heldFolder, F_DUPFD_CLOEXEC, 0)), inTrash.filename().native()};
    if (!from.folder) throw FileOperationError::system(errno, SystemAction::move, inTrash);
    code = renameExclusiveAt(fs, from.folder.get(), from.name.c_str(), folder.get(), name.c_str());
    if (code == EEXIST) throw FileOperationError::itemExists(name);
    if (code != 0) throw FileOperationError::system(code, SystemAction::move, inTrash);
    // The item is back; an info file that cannot be removed only leaves a stale entry that
    // Trash viewers ignore, so it does not make the restore a failure.
    forgetInfo(inTrash, fs, from.folder.get());
}

}  // namespace varomel::Trash
