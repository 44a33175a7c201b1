// Extraction: entries into a private staging folder, links last and checked, one exclusive rename
// into place. Every call goes through the context's file system, relative to open folders.
#include "core/zip/ZipReader.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/model/Uuid.h"
#include "core/operations/TransferEngine.h"
#include "core/paths/NameGenerator.h"
#include "core/platform/Leftovers.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/UnseenFile.h"
#include "core/walk/TreeScan.h"
#include "core/zip/CRC32.h"
#include "core/zip/DOSDate.h"
#include "core/zip/DeflateStream.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::ZipReader {
namespace {

constexpr std::size_t readSize = 1 << 20;
constexpr int placementAttempts = 100;
// Folders of the staging tree kept open at once; the ones farther up are opened again when needed.
constexpr std::size_t openFolders = 48;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

struct Cancelled {};

// Gives the item open on fd the entry's modification time, leaving its access time alone.
void setModified(FileSystem& fs, int fd, const Entry& entry) {
    auto when = entry.modified();
    if (!when) return;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = std::chrono::system_clock::to_time_t(*when);
    times[1].tv_nsec = 0;
    fs.setTimes(fd, times);
}

bool isVolumeFull(int code) { return code == ENOSPC || code == EDQUOT; }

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

// Folders inside the staging folder, always reached relative to its descriptor, one component at
// a time and never through a link, so that no entry can be written outside it, whatever the names
// or a concurrent process do. Depth is unlimited: the folders on the way to the current one stay
// open (the nearest of them), so entries that follow one another in a folder cost no lookup.
class StagingTree {
public:
    StagingTree(FileSystem& fs, int root) : fs_(fs), root_(root) {}
    StagingTree(const StagingTree&) = delete;
    StagingTree& operator=(const StagingTree&) = delete;
    ~StagingTree() { closeAll(); }

    // The folder made of the first `count` components, created with its parents when missing.
    // The descriptor stays valid until the next call.
    int folder(const std::vector<std::string>& components, std::size_t count) {
        std::size_t common = 0;
        while (common < chain_.size() && common < count && chain_[common].name == components[common]) ++common;
        while (chain_.size() > common) {
            if (chain_.back().fd >= 0) fs_.close(chain_.back().fd);
            chain_.pop_back();
        }
        for (std::size_t i = common; i < count; ++i) {
            int parent = fdAt(i);
            const char* name = components[i].c_str();
            if (fs_.makeFolderAt(parent, name, 0777) == 0) {
                made_.emplace_back(components.begin(), components.begin() + i + 1);
            } else if (errno != EEXIST) {
                const int code = errno;
                if (auto refusal = fs_.refusalOf(parent, components[i], code)) throw *refusal;
                throw FileOperationError::system(code, SystemAction::create, components[i]);
            }
            int fd = fs_.openAt(parent, name, folderFlags);
            if (fd < 0) {
                // Something that is not a folder (a file of the archive) already has the name.
                if (errno == ENOTDIR || errno == ELOOP) throw FileOperationError::itemExists(components[i]);
                throw FileOperationError::system(errno, SystemAction::create, components[i]);
            }
            chain_.push_back({components[i], fd});
            if (i == 0) onTopLevelFolder(components[0]);
            trim();
        }
        return fdAt(count);
    }

    // Every folder this tree made, each as its components, in the order made.
    const std::vector<std::vector<std::string>>& made() const { return made_; }

    // Told of every folder at the top that exists (made or met) from the first entry on.
    std::function<void(const std::string&)> onTopLevelFolder = [](const std::string&) {};

    void closeAll() {
        for (const auto& level : chain_)
            if (level.fd >= 0) fs_.close(level.fd);
        chain_.clear();
    }

private:
    struct Level {
        std::string name;
        int fd;  // -1 while closed to spare descriptors
    };

    // The open folder at `depth` (0: the staging folder), opened again from the nearest open
    // folder above it when it was closed.
    int fdAt(std::size_t depth) {
        if (depth == 0) return root_;
        if (chain_[depth - 1].fd >= 0) return chain_[depth - 1].fd;
        std::size_t from = depth - 1;
        while (from > 0 && chain_[from - 1].fd < 0) --from;
        for (std::size_t k = from; k < depth; ++k) {
            int parent = k == 0 ? root_ : chain_[k - 1].fd;
            int fd = fs_.openAt(parent, chain_[k].name.c_str(), folderFlags);
            if (fd < 0) throw FileOperationError::system(errno, SystemAction::create, chain_[k].name);
            chain_[k].fd = fd;
        }
        trim();
        return chain_[depth - 1].fd;
    }

    void trim() {
        std::size_t open = 0;
        for (const auto& level : chain_) open += level.fd >= 0;
        for (std::size_t k = 0; open > openFolders && k + 1 < chain_.size(); ++k) {
            if (chain_[k].fd < 0) continue;
            fs_.close(chain_[k].fd);
            chain_[k].fd = -1;
            --open;
        }
    }

    FileSystem& fs_;
    int root_;
    std::vector<Level> chain_;
    std::vector<std::vector<std::string>> made_;
};

// A link entry read and checked for its size, made only after every file and folder.
struct PendingLink {
    std::vector<std::string> components;
    std::string target;
    std::string name;
};

using CreatedLink = PendingLink;

// Why a link of the archive that may not be made is refused, told as what it is: its target is
// followed by its text, through the archive's other links, as the system would follow it once
// extracted. Called only for links already refused.
ZipError refusalOfLink(const PendingLink& link, const std::map<std::string, const PendingLink*>& links,
                       std::size_t minimumDepth) {
    if (link.target.empty()) return ZipError::linkWithoutTarget(link.name);
    std::vector<std::string> folder(link.components.begin(), link.components.end() - 1);
    std::deque<std::string> ahead;
    const auto follow = [&ahead](const std::string& target) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t slash; (slash = target.find('/', start)) != std::string::npos; start = slash + 1)
            parts.push_back(target.substr(start, slash - start));
        parts.push_back(target.substr(start));
        ahead.insert(ahead.begin(), parts.begin(), parts.end());
    };
    std::set<std::string> met{joined(link.components, link.components.size())};
    bool throughLink = false;
    for (follow(link.target); !ahead.empty();) {
        const std::string piece = std::move(ahead.front());
        ahead.pop_front();
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (folder.size() <= minimumDepth) return ZipError::unsafeLink(link.name);
            folder.pop_back();
            continue;
        }
        folder.push_back(piece);
        const auto other = links.find(joined(folder, folder.size()));
        if (other == links.end()) continue;
        throughLink = true;
        // The system gives up after 40 links as it would for a loop, and so does this.
        if (!met.insert(other->first).second || met.size() > 40) return ZipError::linkLoop(link.name);
        const std::string& target = other->second->target;
        if (target.empty()) return ZipError::linkThroughLink(link.name);
        if (target.front() == '/' || target.find('\0') != std::string::npos) return ZipError::unsafeLink(link.name);
        folder.pop_back();
        follow(target);
    }
    return throughLink ? ZipError::linkThroughLink(link.name) : ZipError::unsafeLink(link.name);
}

// Everything one extraction needs while it reads entries.
class Extraction {
public:
    Extraction(int archiveFd, const Path& archive, const OperationContext& context)
        : fs_(*context.fileSystem), archiveFd_(archiveFd), archive_(archive), context_(context) {}

    // Reads one entry's data, checking it against the central record as it goes: written into the
    // new file `name` in the folder `parent`, or returned when there is no such folder.
    std::string readData(const Located& located, int parent, const std::string& name, std::int64_t bytesBefore) {
        const Entry& entry = located.entry;
        if (!located.dataOffset) throw ZipError::corrupt(entry.name);
        std::uint64_t position = *located.dataOffset;
        if (entry.method != 0 && entry.method != 8) throw ZipError::unsupportedMethod(entry.name, entry.method);

        // The file takes its name only once its data has matched the record.
        std::optional<UnseenFile> out;
        if (parent >= 0) {
            out.emplace(fs_, parent, name, O_WRONLY, 0600);
            if (out->fd() < 0) {
                if (auto refusal = fs_.refusalOf(parent, name, out->error())) throw *refusal;
                throw FileOperationError::system(out->error(), SystemAction::create, name);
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
                if (out) writeAll(out->fd(), block, name);
                else memory.append(block.begin(), block.end());
            };
            std::uint64_t remaining = entry.compressedSize;
            while (remaining > 0) {
                if (context_.isCancelled()) throw Cancelled{};
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, readSize));
                std::size_t got = readAt(buffer_.get(), want, position);
                if (got == 0) throw ZipError::corrupt(entry.name);
                position += got;
                remaining -= got;
                std::span<const std::uint8_t> piece(buffer_.get(), got);
                if (!stream) emit(piece);
                else if (!stream->finished()) stream->process(piece, remaining == 0, emit);
                context_.progress->update(
                    [&](OperationProgress& p) { p.completedBytes = bytesBefore + std::int64_t(produced); });
            }
            bool streamDone = !stream || stream->finished() || entry.uncompressedSize == 0;
            if (!streamDone || produced != entry.uncompressedSize) throw ZipError::corrupt(entry.name);
            if (crc.value() != entry.crc) throw ZipError::checksumMismatch(entry.name);
            if (out) {
                applyAttributes(entry, out->fd());
                if (int code = out->publish()) {
                    if (code == EEXIST) throw FileOperationError::itemExists(name);
                    if (auto refusal = fs_.refusalOf(parent, name, code)) throw *refusal;
                    throw FileOperationError::system(code, SystemAction::create, name);
                }
            }
            return memory;
        } catch (...) {
            if (out) out->discard();
            throw;
        }
    }

private:
    std::size_t readAt(std::uint8_t* into, std::size_t count, std::uint64_t offset) {
        std::size_t got = 0;
        while (got < count) {
            ssize_t n = fs_.readAt(archiveFd_, into + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw FileOperationError::system(errno, SystemAction::read, archive_);
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::string& name) {
        while (!bytes.empty()) {
            ssize_t n = fs_.write(fd, bytes.data(), bytes.size());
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
        fs_.changeMode(fd, mode & ~umask_);
        setModified(fs_, fd, entry);
    }

    FileSystem& fs_;
    int archiveFd_;
    const Path& archive_;
    const OperationContext& context_;
    mode_t umask_ = currentUmask();
    std::unique_ptr<DeflateStream> inflater_;
    std::unique_ptr<std::uint8_t[]> buffer_{new std::uint8_t[readSize]};
};

bool isMacResourceEntry(const std::string& name) { return name == "__MACOSX" || name.rfind("__MACOSX/", 0) == 0; }

// The staging folder with everything in it, removed relative to the destination's descriptor
// without following a link, deepest items first. Returns 0 once the folder is gone, else the
// error number of its own removal: what it held that could not go keeps it there.
int removeStaging(const std::shared_ptr<FileSystem>& fileSystem, int destinationFd, const std::string& staging,
                   const Path& stagingPath) {
    FileSystem& fs = *fileSystem;
    TreeScan scan;
    CancellationToken never;
    scan.add(destinationFd, staging, stagingPath, fileSystem, never);
    if (scan.size() > 1) {
        FolderChain chain(scan, fs, [&](int parentFd, std::size_t index) {
            if (scan[index].isRoot()) return fs.openAt(destinationFd, staging.c_str(), folderFlags);
            return fs.openAt(parentFd, scan[index].name.c_str(), folderFlags);
        });
        for (std::size_t i = scan.size() - 1; i > 0; --i) {
            int parent = chain.folder(scan[i].parent);
            if (parent >= 0) fs.unlinkAt(parent, scan[i].name.c_str(), scan[i].isFolder() ? AT_REMOVEDIR : 0);
        }
    }
    if (fs.unlinkAt(destinationFd, staging.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    return errno;
}

// Removes every created link that resolves outside `root` (staging-relative; empty for the staging
// folder itself). The check runs before anything is moved into place, so an escaping link is never
// visible in the destination; resolution relative to the moved tree is the same. A lone item's
// links must also stay inside it by their text alone: once it is placed, "../" from its top is the
// destination folder, and the item may get another name there, so that a link climbing out and
// back in by name would reach whatever already has that name.
std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// Returns how many links it removed.
std::int64_t verifyLinks(const std::vector<CreatedLink>& links, FileSystem& fs, StagingTree& tree, int stagingFd,
                         const std::string& root, const Path& archive, OperationReport& report) {
    std::int64_t removed = 0;
    // Where the staging folder held open is now, whatever path led to it.
    auto stagingReal = realPath("/proc/self/fd/" + std::to_string(stagingFd));
    if (!stagingReal) return removed;
    std::string rootReal = root.empty() ? *stagingReal : *stagingReal + "/" + root;
    for (const auto& link : links) {
        auto real = realPath(*stagingReal + "/" + joined(link.components, link.components.size()));
        bool inside = (!real || *real == rootReal || real->rfind(rootReal + "/", 0) == 0) &&
                      (root.empty() || linkStaysInside(link.components, link.target, {}, 1));
        if (inside) continue;
        try {
            int parent = tree.folder(link.components, link.components.size() - 1);
            fs.unlinkAt(parent, link.components.back().c_str(), 0);
        } catch (const std::exception&) {
            // The staging folder goes as a whole when the link cannot be taken out of it alone.
        }
        report.failures.emplace_back(failureItem(archive, link.name), ZipError::unsafeLink(link.name));
        ++removed;
    }
    return removed;
}

// Takes away the folders the tree made only on the way to entries that could not be written:
// any it made that is empty now and that no folder entry of the archive asked for. Deepest first,
// so that a chain of them goes whole; one that holds anything stays.
void removeEmptyMadeFolders(FileSystem& fs, StagingTree& tree, const std::set<std::vector<std::string>>& asked,
                            std::set<std::string>& topLevel) {
    std::vector<std::vector<std::string>> made = tree.made();
    std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& components : made) {
        if (asked.count(components)) continue;
        try {
            int parent = tree.folder(components, components.size() - 1);
            if (fs.unlinkAt(parent, components.back().c_str(), AT_REMOVEDIR) == 0 && components.size() == 1)
                topLevel.erase(components.front());
        } catch (const std::exception&) {
            // Left in place: an empty folder is no harm beside a report that names the failure.
        }
    }
    tree.closeAll();
}

// The permission bits an archived folder gets, or none to keep those it was made with: the
// archived bits under the umask, never set-id or sticky. An entry whose bits are all clear records
// none, as for files. The owner always keeps read and search: a folder they could neither list
// nor enter could not be opened or removed afterwards, by them or by this extraction's clean-up.
std::optional<mode_t> folderMode(const Entry& entry, mode_t mask) {
    const mode_t bits = entry.unixMode() & 0777;
    if (bits == 0) return std::nullopt;
    return (bits & ~mask) | S_IRUSR | S_IXUSR;
}

using FolderEntries = std::vector<std::pair<std::vector<std::string>, const Entry*>>;

// Gives the archive's folders their times and permissions once nothing more is written into them,
// deepest first: making or removing anything inside a folder would change its time again, and a
// folder archived without write permission must still be filled first. A folder at the top that
// is about to be moved to another folder keeps its owner's write permission (the move rewrites
// its ".." entry): the bits it should get once moved are returned.
std::optional<mode_t> applyFolderAttributes(FileSystem& fs, StagingTree& tree, FolderEntries folders, mode_t mask,
                                            bool topMoves) {
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::optional<mode_t> topMode;
    for (const auto& [components, entry] : folders) {
        try {
            const int fd = tree.folder(components, components.size());
            setModified(fs, fd, *entry);
            auto mode = folderMode(*entry, mask);
            if (!mode) continue;
            if (topMoves && components.size() == 1 && !(*mode & S_IWUSR)) {
                topMode = *mode;
                *mode |= S_IWUSR;
            }
            fs.changeMode(fd, *mode);
        } catch (const std::exception&) {
            // The folder keeps the time and permissions of its extraction; what it holds matters.
        }
    }
    tree.closeAll();
    return topMode;
}

// Gives the owner write permission on the archive's folders again, shallowest first, so that a
// staging folder whose result could not be placed can still be removed.
void makeFoldersRemovable(FileSystem& fs, StagingTree& tree, FolderEntries folders) {
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
    for (const auto& [components, entry] : folders) {
        try {
            fs.changeMode(tree.folder(components, components.size()), S_IRWXU);
        } catch (const std::exception&) {
            // Whatever stays is reported by the removal of the staging folder.
        }
    }
    tree.closeAll();
}

// Moves `from` (in the staging side's folder) to a free name based on `name` in the destination;
// retries when another process takes the chosen name first. Returns the new path, or records why
// it could not.
std::optional<Path> place(FileSystem& fs, int fromFolder, const std::string& from, const Path& fromPath,
                          int destinationFd, const Path& destination, const std::string& name, bool isFolder,
                          const Path& archive, OperationReport& report, const OperationContext& context) {
    auto taken = [&](const std::string& candidate) {
        struct stat st;
        return fs.statAt(destinationFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    };
    for (int attempt = 0; attempt < placementAttempts; ++attempt) {
        std::string free = taken(name) ? NameGenerator::keepBothName(name, isFolder, taken) : name;
        if (auto refusal = fs.volumeKind(destinationFd).refusalOfName(free)) {
            report.failures.emplace_back(archive, FileOperationError::volumeCannotHold(*refusal));
            return std::nullopt;
        }
        int code = renameExclusiveAt(fs, fromFolder, from.c_str(), destinationFd, free.c_str());
        if (code == 0) return destination / free;
        if (code == EXDEV && isFolder) {
            // The volume's driver would lose the folder's contents in a rename: it is copied into
            // place and the staged one removed, as a move to another volume would (the engine's
            // own rename meets the same refusal and copies instead).
            // Its items and bytes were counted as they were extracted: the move keeps a count of
            // its own, so the panel does not count them twice. Cancel still reaches it.
            OperationContext moving = context;
            moving.progress = std::make_shared<OperationProgressTracker>();
            TransferEngine mover({.action = TransferAction::move, .destination = destination, .names = {{fromPath, free}}},
                                 {{fromFolder, from, fromPath}}, destinationFd, moving);
            const OperationReport moved = mover.run();
            for (const auto& failure : moved.failures) report.failures.push_back(failure);
            if (moved.isCompleteSuccess()) return destination / free;
            report.cancelled = report.cancelled || moved.cancelled;
            if (!moved.failures.empty() || moved.cancelled) return std::nullopt;
            continue;
        }
        if (code != EEXIST) {
            if (auto refusal = fs.refusalOf(destinationFd, free, code)) report.failures.emplace_back(archive, *refusal);
            else
                report.failures.emplace_back(
                    archive, FileOperationError::system(code, SystemAction::moveExtractedItem, destination / free));
            return std::nullopt;
        }
    }
    report.failures.emplace_back(archive, FileOperationError::itemExists(name));
    return std::nullopt;
}

// The extraction itself; `stagingLeft` receives the error number of a staging folder that could
// not be removed (0 when none stays).
OperationReport extractStaged(const Path& archive, const Path& destination, const OperationContext& context,
                              int& stagingLeft, Path& stagingLeftPath) {
    OperationReport report;
    FileSystem& fs = *context.fileSystem;
    auto& progress = *context.progress;
    progress.update([](OperationProgress& p) { p.phase = OperationProgress::Phase::preparing; });
    const mode_t mask = currentUmask();

    // A pipe named like an archive would otherwise block here until something writes into it;
    // opened without waiting, it reads as empty and is no archive.
    UniqueFd archiveFd(fs.openAt(AT_FDCWD, archive.c_str(), O_RDONLY | O_NONBLOCK));
    std::vector<Located> all;
    try {
        if (!archiveFd) throw FileOperationError::system(errno, SystemAction::read, archive);
        LocatedEntries located = locatedEntries(archiveFd.get(), archive, fs);
        all = std::move(located.entries);
        if (located.dataInFront > 0)
            report.notes.push_back(L("“%@” begins with data that is not part of the archive (such as a self-extracting "
                                     "program); the archive that follows it was extracted.",
                                     DisplayText::visibleName(lastPathComponent(archive.native()))));
    } catch (...) {
        report.failures.emplace_back(archive, std::current_exception());
        return report;
    }

    std::vector<Located> list;
    std::int64_t totalBytes = 0;
    for (auto& e : all) {
        if (isMacResourceEntry(e.entry.name)) continue;
        totalBytes += e.entry.uncompressedSize;
        list.push_back(std::move(e));
    }
    // The report counts a folder entry in the entries below it, as a copy counts a folder in its
    // items; nothing counts as extracted until the result is in place.
    std::set<std::string> holding;
    for (const auto& e : list)
        if (auto c = safeComponents(e.entry.name, e.entry.madeByUnix))
            for (std::size_t k = 1; k < c->size(); ++k) holding.insert(joined(*c, k));
    auto counted = [&](const Entry& e, const std::vector<std::string>& c) {
        return e.kind() != Entry::Kind::folder || !holding.count(joined(c, c.size()));
    };
    std::int64_t countedEntries = 0;
    for (const auto& e : list) {
        auto c = safeComponents(e.entry.name, e.entry.madeByUnix);
        countedEntries += !c || counted(e.entry, *c);
    }
    report.tally = {OperationReport::Tally::Work::extracted, 0, countedEntries};
    progress.update([&](OperationProgress& p) {
        p.totalItems = static_cast<std::int64_t>(list.size());
        p.totalBytes = totalBytes;
        p.phase = OperationProgress::Phase::working;
    });

    // The folder the user chose is resolved once, a link to it followed as the pane followed it,
    // and held open from here on: everything below is reached from it and never through a link,
    // so swapping the path for another link later changes nothing of where entries go.
    UniqueFd destinationFd(fs.openAt(AT_FDCWD, destination.c_str(), O_RDONLY | O_DIRECTORY));
    if (!destinationFd) {
        int code = errno;
        if (code == ELOOP || code == ENOTDIR) report.failures.emplace_back(destination, FileOperationError::destinationNotFolder(destination));
        else report.failures.emplace_back(destination, FileOperationError::system(code, SystemAction::writeInto, destination));
        return report;
    }

    // The declared sizes bound what extraction may write, so a volume too small is known now.
    if (auto available = fs.availableCapacity(destination); available && totalBytes > *available) {
        report.failures.emplace_back(archive, FileOperationError::insufficientSpace(totalBytes, *available));
        return report;
    }

    // A volume with a limit on the size of one file (FAT) is told of an entry too large before
    // anything is written.
    const VolumeKind volume = fs.volumeKind(destinationFd.get());
    if (volume.largestFile) {
        for (const auto& located : list) {
            const Entry& entry = located.entry;
            if (auto refusal = volume.refusalOfSize(entry.name, static_cast<std::int64_t>(entry.uncompressedSize))) {
                report.failures.emplace_back(failureItem(archive, entry.name), FileOperationError::volumeCannotHold(*refusal));
                return report;
            }
        }
    }

    // A staging folder that a killed extraction left here goes first; this one is held as in use
    // for as long as it is open, so that no other process of ours takes it for one left behind.
    Leftovers::sweep(fs, destinationFd.get());
    std::string staging = std::string(Leftovers::stagingPrefix) + Uuid::random().string();
    UniqueFd stagingFd;
    if (fs.makeFolderAt(destinationFd.get(), staging.c_str(), 0700) == 0)
        stagingFd = UniqueFd(fs.openAt(destinationFd.get(), staging.c_str(), folderFlags));
    if (stagingFd) Leftovers::markInUse(stagingFd.get());
    if (!stagingFd) {
        int code = errno;
        fs.unlinkAt(destinationFd.get(), staging.c_str(), AT_REMOVEDIR);
        report.failures.emplace_back(destination, FileOperationError::system(code, SystemAction::writeInto, destination));
        return report;
    }
    Path stagingPath = destination / staging;
    bool stagingPlaced = false;
    StagingTree tree(fs, stagingFd.get());
    FolderEntries folders;  // the archive's folder entries
    bool foldersLocked = false;  // given their own permissions, and not placed
    struct Cleanup {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{[&] {
        tree.closeAll();
        if (stagingPlaced) return;
        if (foldersLocked) {
            tree.onTopLevelFolder = [](const std::string&) {};  // what it noted them in is gone
            makeFoldersRemovable(fs, tree, folders);
        }
        stagingLeft = removeStaging(context.fileSystem, destinationFd.get(), staging, stagingPath);
        stagingLeftPath = stagingPath;
    }};

    Extraction extraction(archiveFd.get(), archive, context);
    std::vector<PendingLink> pending;
    std::set<std::string> topLevel;  // what the staging folder holds at its top
    tree.onTopLevelFolder = [&](const std::string& name) { topLevel.insert(name); };
    std::optional<std::string> sharedFirst;
    bool oneTopLevelItem = true;
    std::int64_t doneBytes = 0;
    std::int64_t written = 0;  // entries made in the staging folder
    std::set<std::vector<std::string>> askedFolders;

    for (const auto& located : list) {
        const Entry& entry = located.entry;
        if (context.isCancelled()) {
            report.cancelled = true;
            return report;
        }
        progress.update([&](OperationProgress& p) { p.currentPath = entry.name; });
        Path item = failureItem(archive, entry.name);
        auto components = safeComponents(entry.name, entry.madeByUnix);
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
        // A name the volume cannot hold is refused before the entry is written: a file would
        // otherwise be written whole under a hidden name and then be refused its own.
        std::optional<FileOperationError::VolumeCannotHold> refusal;
        for (std::size_t k = 0; !refusal && k < components->size(); ++k) refusal = volume.refusalOfName((*components)[k]);
        if (refusal) {
            report.failures.emplace_back(item, FileOperationError::volumeCannotHold(*refusal));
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
                folders.emplace_back(*components, &entry);
                askedFolders.insert(*components);
                break;
            case Entry::Kind::link: {
                tree.folder(*components, components->size() - 1);
                std::string target = extraction.readData(located, -1, {}, doneBytes);
                pending.push_back({*components, std::move(target), entry.name});
                break;
            }
            case Entry::Kind::file: {
                int parent = tree.folder(*components, components->size() - 1);
                extraction.readData(located, parent, components->back(), doneBytes);
                if (components->size() == 1) topLevel.insert(components->front());
                break;
            }
            }
            if (entry.kind() != Entry::Kind::link) written += counted(entry, *components);
        } catch (const Cancelled&) {
            report.cancelled = true;
            return report;
        } catch (const FileOperationError& e) {
            report.failures.emplace_back(item, e);
            // A full volume stops the extraction, as it stops a copy: what is left would fail
            // too, and an incomplete tree is never placed.
            if (auto* system = e.as<FileOperationError::System>(); system && isVolumeFull(system->code)) {
                report.abortReason = L("The destination volume is full (%@). Remaining items were not processed.",
                                       systemErrorText(system->code));
                return report;
            }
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
    std::map<std::string, const PendingLink*> linksByPath;
    for (const auto& link : pending) {
        linkPaths.insert(joined(link.components, link.components.size()));
        linksByPath.emplace(joined(link.components, link.components.size()), &link);
    }
    std::size_t minimumDepth = oneTopLevelItem && sharedFirst ? 1 : 0;
    std::vector<CreatedLink> created;
    for (const auto& link : pending) {
        Path item = failureItem(archive, link.name);
        if (minimumDepth == 1 && link.components.size() == 1) {
            report.failures.emplace_back(item, ZipError::unsafeLink(link.name));
            continue;
        }
        if (!linkStaysInside(link.components, link.target, linkPaths, minimumDepth)) {
            report.failures.emplace_back(item, refusalOfLink(link, linksByPath, minimumDepth));
            continue;
        }
        try {
            int parent = tree.folder(link.components, link.components.size() - 1);
            if (fs.symlinkAt(link.target.c_str(), parent, link.components.back().c_str()) != 0) {
                int code = errno;
                if (code == EPERM || code == ENOSYS || code == EOPNOTSUPP) {
                    const VolumeKind volume = fs.volumeKind(parent);
                    if (!volume.name.empty()) {
                        report.failures.emplace_back(
                            item, FileOperationError::volumeCannotHold({.name = link.name, .volume = volume.name, .limit = VolumeLimit::link}));
                        continue;
                    }
                }
                report.failures.emplace_back(item, FileOperationError::system(code, SystemAction::createLink, link.name));
                if (isVolumeFull(code)) {
                    report.abortReason = L("The destination volume is full (%@). Remaining items were not processed.",
                                           systemErrorText(code));
                    return report;
                }
                continue;
            }
            created.push_back(link);
            ++written;
            if (link.components.size() == 1) topLevel.insert(link.components.front());
        } catch (...) {
            report.failures.emplace_back(item, std::current_exception());
        }
    }
    tree.closeAll();
    if (!report.failures.empty()) removeEmptyMadeFolders(fs, tree, askedFolders, topLevel);

    // What the staging folder holds at its top: everything made there was noted on the way.
    std::vector<std::string> names(topLevel.begin(), topLevel.end());
    if (names.empty()) return report;

    std::optional<Path> result;
    if (names.size() == 1) {
        const std::string& name = names.front();
        struct stat st {};
        fs.statAt(stagingFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (S_ISLNK(st.st_mode)) {
            // A lone link would be the result itself, pointing beside it in the destination.
            for (const auto& link : created) {
                if (link.components.size() == 1) {
                    report.failures.emplace_back(failureItem(archive, link.name), ZipError::unsafeLink(link.name));
                }
            }
            return report;
        }
        written -= verifyLinks(created, fs, tree, stagingFd.get(), name, archive, report);
        const auto topMode = applyFolderAttributes(fs, tree, folders, mask, true);
        foldersLocked = true;
        // Held open from before the move, to give the moved folder its bits whatever its name then.
        UniqueFd top(topMode ? fs.openAt(stagingFd.get(), name.c_str(), folderFlags) : -1);
        result = place(fs, stagingFd.get(), name, stagingPath / name, destinationFd.get(), destination, name,
                       S_ISDIR(st.st_mode), archive, report, context);
        foldersLocked = !result;
        if (result && top) fs.changeMode(top.get(), *topMode);
    } else {
        written -= verifyLinks(created, fs, tree, stagingFd.get(), {}, archive, report);
        applyFolderAttributes(fs, tree, folders, mask, false);
        foldersLocked = true;
        auto [stem, ext] = NameGenerator::splitExtension(lastPathComponent(archive.native()), false);
        fs.changeMode(stagingFd.get(), 0755 & ~mask);
        result = place(fs, destinationFd.get(), staging, stagingPath, destinationFd.get(), destination, stem, true,
                       archive, report, context);
        stagingPlaced = result.has_value();
    }
    if (result) {
        report.tally->done = written;
        report.completed.push_back({archive, *result});
        report.undoChanges.push_back(UndoChange::created(*result));
    }
    return report;
}

}  // namespace

OperationReport extract(const Path& archive, const Path& destination, const OperationContext& context) {
    int stagingLeft = 0;
    Path stagingLeftPath;
    OperationReport report = extractStaged(archive, destination, context, stagingLeft, stagingLeftPath);
    // Our own folder of half-placed entries must not stay unnoticed beside the user's files.
    if (stagingLeft != 0)
        report.failures.emplace_back(stagingLeftPath,
                                     FileOperationError::cleanupFailed(stagingLeftPath, systemErrorText(stagingLeft)));
    return report;
}

}  // namespace varomel::ZipReader
