// Extraction: entries into a private staging folder, links last and checked, one exclusive rename
// into place.
#include "core/zip/ZipReader.h"

#include "core/model/FileOperationError.h"
#include "core/operations/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/UniqueFd.h"
#include "core/zip/CRC32.h"
#include "core/zip/DOSDate.h"
#include "core/zip/DeflateStream.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varomel::ZipReader {
namespace {

constexpr std::size_t readSize = 1 << 20;
constexpr int placementAttempts = 100;

struct Cancelled {};

std::string joined(const std::vector<std::string>& components, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) path += '/';
        path += components[i];
    }
    return path;
}

// How an entry shows in the report: as a path inside the archive. Appended as text, never as a
// path, so that an absolute entry name cannot replace the archive's own path.
Path failureItem(const Path& archive, const std::string& name) { return Path(archive.native() + "/" + name); }

std::string stagingName() {
    std::uint8_t b[16];
    std::size_t got = 0;
    while (got < sizeof b) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return std::string(".vm-extract-") + text;
}

// The process's umask, read without changing it (umask() would race with other threads).
mode_t currentUmask() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

// Folders inside the staging folder, always reached relative to its descriptor and never through a
// link, so that no entry can be written outside it, whatever the names or a concurrent process do.
class StagingTree {
public:
    StagingTree(int root, Path path) : root_(root), path_(std::move(path)) {}

    const Path& path() const { return path_; }

    // The folder made of the first `count` components, created with its parents when missing.
    // The descriptor stays valid until the next call.
    int folder(const std::vector<std::string>& components, std::size_t count) {
        if (count == 0) return root_;
        std::string key = joined(components, count);
        if (cached_ && key == cachedKey_) return cached_.get();
        cached_ = UniqueFd();
        UniqueFd fd = openExisting(key);
        if (!fd) fd = walk(components, count);
        cached_ = std::move(fd);
        cachedKey_ = std::move(key);
        return cached_.get();
    }

private:
    // One call where the kernel can resolve a whole path beneath a folder without links.
    UniqueFd openExisting(const std::string& relative) {
        if (!haveOpenat2_) return UniqueFd();
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, root_, relative.c_str(), &how, sizeof how);
        if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) haveOpenat2_ = false;
        return UniqueFd(fd < 0 ? -1 : static_cast<int>(fd));
    }

    // One component at a time, each opened with O_NOFOLLOW from the one before.
    UniqueFd walk(const std::vector<std::string>& components, std::size_t count) {
        UniqueFd current;
        for (std::size_t i = 0; i < count; ++i) {
            int parent = i == 0 ? root_ : current.get();
            const char* name = components[i].c_str();
            if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
                throw FileOperationError::system(errno, SystemAction::create, components[i]);
            UniqueFd next(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                // Something that is not a folder (a file of the archive) already has the name.
                if (errno == ENOTDIR || errno == ELOOP) throw FileOperationError::itemExists(components[i]);
                throw FileOperationError::system(errno, SystemAction::create, components[i]);
            }
            current = std::move(next);
        }
        return current;
    }

    int root_;
    Path path_;
    UniqueFd cached_;
    std::string cachedKey_;
    bool haveOpenat2_ = true;
};

// A link entry read and checked for its size, made only after every file and folder.
struct PendingLink {
    std::vector<std::string> components;
    std::string target;
    std::string name;
};

struct CreatedLink {
    std::vector<std::string> components;
    std::string target;
    std::string name;
};

// Everything one extraction needs while it reads entries.
class Extraction {
public:
    Extraction(int archiveFd, const Path& archive, const CancellationToken& cancellation,
               OperationProgressTracker& progress)
        : archiveFd_(archiveFd), archive_(archive), cancellation_(cancellation), progress_(progress) {}

    // Reads one entry's data, checking it against the central record as it goes: written into the
    // new file `name` in the folder `parent`, or returned when there is no such folder.
    std::string readData(const Entry& entry, int parent, const std::string& name, std::int64_t bytesBefore) {
        std::uint8_t header[30];
        if (readAt(header, sizeof header, entry.localHeaderOffset) != sizeof header ||
            le32(header, 0) != 0x04034b50u)
            throw ZipError::corrupt(entry.name);
        std::uint64_t position = std::uint64_t(entry.localHeaderOffset) + 30 + le16(header, 26) + le16(header, 28);
        if (entry.method != 0 && entry.method != 8) throw ZipError::unsupportedMethod(entry.name, entry.method);

        UniqueFd out;
        if (parent >= 0) {
            out = UniqueFd(::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!out) {
                if (errno == EEXIST) throw FileOperationError::itemExists(name);
                throw FileOperationError::system(errno, SystemAction::create, name);
            }
        }
        try {
            std::string memory;
            CRC32 crc;
            std::uint64_t produced = 0;
            DeflateStream* stream = nullptr;
            if (entry.method == 8) {
                if (!inflater_) inflater_ = std::make_unique<DeflateStream>(false);
                else inflater_->reset();
                stream = inflater_.get();
            }
            auto emit = [&](std::span<const std::uint8_t> block) {
                crc.update(block);
                produced += block.size();
                // Never more than the archive declared: a bomb stops here, not when the disk is full.
                if (produced > entry.uncompressedSize) throw ZipError::corrupt(entry.name);
                if (out) writeAll(out.get(), block, name);
                else memory.append(block.begin(), block.end());
            };
            std::uint64_t remaining = entry.compressedSize;
            while (remaining > 0) {
                if (cancellation_.isCancelled()) throw Cancelled{};
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, readSize));
                std::size_t got = readAt(buffer_.get(), want, position);
                if (got == 0) throw ZipError::corrupt(entry.name);
                position += got;
                remaining -= got;
                std::span<const std::uint8_t> piece(buffer_.get(), got);
                if (!stream) emit(piece);
                else if (!stream->finished()) stream->process(piece, remaining == 0, emit);
                progress_.update([&](OperationProgress& p) { p.completedBytes = bytesBefore + std::int64_t(produced); });
            }
            bool streamDone = !stream || stream->finished() || entry.uncompressedSize == 0;
            if (!streamDone || produced != entry.uncompressedSize) throw ZipError::corrupt(entry.name);
            if (crc.value() != entry.crc) throw ZipError::checksumMismatch(entry.name);
            if (out) {
                applyAttributes(entry, out.get());
                if (int code = out.close()) throw FileOperationError::system(code, SystemAction::create, name);
            }
            return memory;
        } catch (...) {
            if (out) {
                out.close();
                ::unlinkat(parent, name.c_str(), 0);
            }
            throw;
        }
    }

private:
    std::size_t readAt(std::uint8_t* into, std::size_t count, std::uint64_t offset) {
        std::size_t got = 0;
        while (got < count) {
            ssize_t n = ::pread(archiveFd_, into + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw FileOperationError::system(errno, SystemAction::read, archive_);
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    static void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::string& name) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw FileOperationError::system(n == 0 ? EIO : errno, SystemAction::create, name);
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
    }

    // Permission bits as archived (never set-id or sticky), masked like any new file; the entry's
    // time. Failures leave the file as created: its data is what matters.
    void applyAttributes(const Entry& entry, int fd) {
        mode_t mode = entry.unixMode() & 0777;
        if (mode == 0) mode = 0644;
        ::fchmod(fd, mode & ~umask_);
        if (auto when = DOSDate::decode(entry.dosTime, entry.dosDate)) {
            timespec times[2];
            times[0].tv_nsec = UTIME_OMIT;
            times[0].tv_sec = 0;
            times[1].tv_sec = std::chrono::system_clock::to_time_t(*when);
            times[1].tv_nsec = 0;
            ::futimens(fd, times);
        }
    }

    int archiveFd_;
    const Path& archive_;
    const CancellationToken& cancellation_;
    OperationProgressTracker& progress_;
    mode_t umask_ = currentUmask();
    std::unique_ptr<DeflateStream> inflater_;
    std::unique_ptr<std::uint8_t[]> buffer_{new std::uint8_t[readSize]};
};

bool isMacResourceEntry(const std::string& name) { return name == "__MACOSX" || name.rfind("__MACOSX/", 0) == 0; }

// The names directly in a folder, sorted; none when it cannot be listed.
std::optional<std::vector<std::string>> namesIn(int folder) {
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        int code = errno;
        if (fd >= 0) ::close(fd);
        errno = code;
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.emplace_back(d->d_name);
    }
    int code = errno;
    ::closedir(dir);
    if (code != 0) {
        errno = code;
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// Removes every created link that resolves outside `root` (staging-relative; empty for the staging
// folder itself). The check runs before anything is moved into place, so an escaping link is never
// visible in the destination; resolution relative to the moved tree is the same. A lone item's
// links must also stay inside it by their text alone: once it is placed, "../" from its top is the
// destination folder, and the item may get another name there, so that a link climbing out and
// back in by name would reach whatever already has that name.
void verifyLinks(const std::vector<CreatedLink>& links, StagingTree& tree, const std::string& root,
                 const Path& archive, OperationReport& report) {
    auto stagingReal = realPath(tree.path().native());
    if (!stagingReal) return;
    std::string rootReal = root.empty() ? *stagingReal : *stagingReal + "/" + root;
    for (const auto& link : links) {
        auto real = realPath(tree.path().native() + "/" + joined(link.components, link.components.size()));
        bool inside = (!real || *real == rootReal || real->rfind(rootReal + "/", 0) == 0) &&
                      (root.empty() || linkStaysInside(link.components, link.target, {}, 1));
        if (inside) continue;
        int parent = tree.folder(link.components, link.components.size() - 1);
        ::unlinkat(parent, link.components.back().c_str(), 0);
        report.failures.emplace_back(failureItem(archive, link.name), ZipError::unsafeLink(link.name));
    }
}

std::string freeName(const Path& folder, const std::string& name, bool isFolder) {
    auto taken = NameGenerator::existsChecker(folder);
    return taken(name) ? NameGenerator::keepBothName(name, isFolder, taken) : name;
}

// Moves `from` to a free name based on `name` in the destination; retries when another process
// takes the chosen name first. Returns the new path, or records why it could not.
std::optional<Path> place(const Path& from, const Path& destination, const std::string& name, bool isFolder,
                          const Path& archive, OperationReport& report) {
    for (int attempt = 0; attempt < placementAttempts; ++attempt) {
        Path to = destination / freeName(destination, name, isFolder);
        int code = renameExclusive(from, to);
        if (code == 0) return to;
        if (code != EEXIST) {
            report.failures.emplace_back(archive, FileOperationError::system(code, SystemAction::moveExtractedItem, to));
            return std::nullopt;
        }
    }
    report.failures.emplace_back(archive, FileOperationError::itemExists(name));
    return std::nullopt;
}

}  // namespace

OperationReport extract(const Path& archive, const Path& destination, const CancellationToken& cancellation,
                        OperationProgressTracker& progress) {
    OperationReport report;
    progress.update([](OperationProgress& p) { p.phase = OperationProgress::Phase::preparing; });

    // A pipe named like an archive would otherwise block here until something writes into it;
    // opened without waiting, it reads as empty and is no archive.
    UniqueFd archiveFd(::open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::vector<Entry> all;
    try {
        if (!archiveFd) throw FileOperationError::system(errno, SystemAction::read, archive);
        all = entries(archiveFd.get(), archive);
    } catch (...) {
        report.failures.emplace_back(archive, std::current_exception());
        return report;
    }

    std::vector<Entry> list;
    std::int64_t totalBytes = 0;
    for (auto& e : all) {
        if (isMacResourceEntry(e.name)) continue;
        totalBytes += e.uncompressedSize;
        list.push_back(std::move(e));
    }
    progress.update([&](OperationProgress& p) {
        p.totalItems = static_cast<std::int64_t>(list.size());
        p.totalBytes = totalBytes;
        p.phase = OperationProgress::Phase::working;
    });

    // The declared sizes bound what extraction may write, so a volume too small is known now.
    if (auto available = PathTools::availableCapacity(destination); available && totalBytes > *available) {
        report.failures.emplace_back(archive, FileOperationError::insufficientSpace(totalBytes, *available));
        return report;
    }

    UniqueFd destinationFd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string staging = stagingName();
    UniqueFd stagingFd;
    if (destinationFd && ::mkdirat(destinationFd.get(), staging.c_str(), 0700) == 0)
        stagingFd = UniqueFd(::openat(destinationFd.get(), staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!stagingFd) {
        int code = errno;
        if (destinationFd) ::unlinkat(destinationFd.get(), staging.c_str(), AT_REMOVEDIR);
        report.failures.emplace_back(destination, FileOperationError::system(code, SystemAction::writeInto, destination));
        return report;
    }
    Path stagingPath = destination / staging;
    bool stagingPlaced = false;
    struct Cleanup {
        const Path& path;
        const bool& placed;
        ~Cleanup() {
            std::error_code ignored;
            if (!placed) std::filesystem::remove_all(path, ignored);  // never follows links
        }
    } cleanup{stagingPath, stagingPlaced};

    StagingTree tree(stagingFd.get(), stagingPath);
    Extraction extraction(archiveFd.get(), archive, cancellation, progress);
    std::vector<PendingLink> pending;
    std::optional<std::string> sharedFirst;
    bool oneTopLevelItem = true;
    std::int64_t doneBytes = 0;

    for (const auto& entry : list) {
        if (cancellation.isCancelled()) {
            report.cancelled = true;
            return report;
        }
        progress.update([&](OperationProgress& p) { p.currentPath = entry.name; });
        Path item = failureItem(archive, entry.name);
        auto components = safeComponents(entry.name);
        if (!components) {
            report.failures.emplace_back(item, ZipError::unsafePath(entry.name));
            continue;
        }
        if (!sharedFirst) sharedFirst = components->front();
        else if (*sharedFirst != components->front()) oneTopLevelItem = false;
        if (entry.isEncrypted()) {
            report.failures.emplace_back(item, ZipError::encrypted(entry.name));
            continue;
        }
        if (entry.hasLinkType() && entry.uncompressedSize > maximumLinkTarget) {
            report.failures.emplace_back(item, ZipError::unsafeLink(entry.name));
            continue;
        }
        try {
            switch (entry.kind()) {
            case Entry::Kind::folder:
                tree.folder(*components, components->size());
                break;
            case Entry::Kind::link: {
                tree.folder(*components, components->size() - 1);
                std::string target = extraction.readData(entry, -1, {}, doneBytes);
                pending.push_back({*components, std::move(target), entry.name});
                break;
            }
            case Entry::Kind::file: {
                int parent = tree.folder(*components, components->size() - 1);
                extraction.readData(entry, parent, components->back(), doneBytes);
                break;
            }
            }
        } catch (const Cancelled&) {
            report.cancelled = true;
            return report;
        } catch (...) {
            report.failures.emplace_back(item, std::current_exception());
        }
        doneBytes += entry.uncompressedSize;
        progress.update([&](OperationProgress& p) {
            p.completedItems += 1;
            p.completedBytes = doneBytes;
        });
    }

    // Links come last, so no entry is ever written through one. With a single top-level item, that
    // item is the result: links may not climb out of it, and may not be it (it would point beside
    // itself in the destination).
    std::set<std::string> linkPaths;
    for (const auto& link : pending) linkPaths.insert(joined(link.components, link.components.size()));
    std::size_t minimumDepth = oneTopLevelItem && sharedFirst ? 1 : 0;
    std::vector<CreatedLink> created;
    for (const auto& link : pending) {
        Path item = failureItem(archive, link.name);
        if ((minimumDepth == 1 && link.components.size() == 1) ||
            !linkStaysInside(link.components, link.target, linkPaths, minimumDepth)) {
            report.failures.emplace_back(item, ZipError::unsafeLink(link.name));
            continue;
        }
        try {
            int parent = tree.folder(link.components, link.components.size() - 1);
            if (::symlinkat(link.target.c_str(), parent, link.components.back().c_str()) != 0)
                throw FileOperationError::system(errno, SystemAction::createLink, link.name);
            created.push_back({link.components, link.target, link.name});
        } catch (...) {
            report.failures.emplace_back(item, std::current_exception());
        }
    }

    auto names = namesIn(stagingFd.get());
    if (!names) {
        report.failures.emplace_back(archive, FileOperationError::system(errno, SystemAction::writeInto, destination));
        return report;
    }
    if (names->empty()) return report;

    std::optional<Path> result;
    if (names->size() == 1) {
        const std::string& name = names->front();
        struct stat st {};
        ::fstatat(stagingFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (S_ISLNK(st.st_mode)) {
            // A lone link would be the result itself, pointing beside it in the destination.
            for (const auto& link : created) {
                if (link.components.size() == 1) {
                    report.failures.emplace_back(failureItem(archive, link.name), ZipError::unsafeLink(link.name));
                }
            }
            return report;
        }
        verifyLinks(created, tree, name, archive, report);
        result = place(stagingPath / name, destination, name, S_ISDIR(st.st_mode), archive, report);
    } else {
        verifyLinks(created, tree, {}, archive, report);
        auto [stem, ext] = NameGenerator::splitExtension(lastPathComponent(archive.native()), false);
        ::fchmod(stagingFd.get(), 0755 & ~currentUmask());
        result = place(stagingPath, destination, stem, true, archive, report);
        stagingPlaced = result.has_value();
    }
    if (result) {
        report.completed.push_back({archive, *result});
        report.undoChanges.push_back(UndoChange::created(*result));
    }
    return report;
}

}  // namespace varomel::ZipReader
