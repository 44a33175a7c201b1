// Extraction: entries into a private staging folder, links last and checked, one exclusive rename
// into place. Every call goes through the context's file system, relative to open folders.
#include "core/zip/ZipReader.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/TransferEngine.h"
#include "core/paths/NameGenerator.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/Leftovers.h"
#include "core/platform/TreeRemoval.h"
#include "core/platform/RenameExclusive.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/UnseenFile.h"
#include "core/zip/CRC32.h"
#include "core/zip/DOSDate.h"
#include "core/zip/DeflateStream.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"

#include <algorithm>
#include <array>
#include <chrono>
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

// The times an item gets from its entry: the entry's as its modification time, and now as its
// access time, as a new item has. Both are given: the FUSE drivers of FAT and exFAT take a
// modification time given alone as no change at all, and say nothing.
std::optional<std::array<timespec, 2>> entryTimes(const Entry& entry) {
    const auto when = entry.modified();
    if (!when) return std::nullopt;
    return std::array<timespec, 2>{timespec{0, UTIME_NOW}, timespec{std::chrono::system_clock::to_time_t(*when), 0}};
}

// Gives the item open on fd the entry's times.
void setModified(FileSystem& fs, int fd, const Entry& entry) {
    if (const auto times = entryTimes(entry)) fs.setTimes(fd, times->data());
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

// The archive's folders, each once, under the folder that holds it: a path is the chain of its
// folders, so that an entry costs the length of its own name, never the sum of the paths above it
// (an entry "e/" written 12,000 times would otherwise hold 12,000 lists of up to 12,000 names).
class FolderIndex {
public:
    using Id = std::uint32_t;
    static constexpr Id top = 0;  // the folder that everything is extracted into

    FolderIndex() { nodes_.push_back({top, {}, 0}); }
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    // The folder made of the first `count` components, added with those above it where missing.
    Id add(const std::vector<std::string>& components, std::size_t count) {
        Id id = top;
        for (std::size_t i = 0; i < count; ++i) {
            if (auto found = children_.find(Key{id, components[i]}); found != children_.end()) {
                id = found->second;
                continue;
            }
            const Id child = static_cast<Id>(nodes_.size());
            nodes_.push_back({id, components[i], nodes_[id].depth + 1});
            children_.emplace(Key{id, nodes_.back().name}, child);
            id = child;
        }
        return id;
    }

    std::optional<Id> find(const std::vector<std::string>& components, std::size_t count) const {
        Id id = top;
        for (std::size_t i = 0; i < count; ++i) {
            auto found = children_.find(Key{id, components[i]});
            if (found == children_.end()) return std::nullopt;
            id = found->second;
        }
        return id;
    }

    Id parent(Id id) const { return nodes_[id].parent; }
    const std::string& name(Id id) const { return nodes_[id].name; }
    std::size_t depth(Id id) const { return nodes_[id].depth; }
    // A folder that holds other entries of the archive.
    void markHolding(Id id) { nodes_[id].holding = true; }
    bool holding(Id id) const { return nodes_[id].holding; }
    // A folder that an entry of the archive names.
    void markAsked(Id id) { nodes_[id].asked = true; }
    bool asked(Id id) const { return nodes_[id].asked; }

private:
    struct Node {
        Id parent;
        std::string name;
        std::uint32_t depth;
        bool holding = false;
        bool asked = false;
    };
    struct Key {
        Id parent;
        std::string_view name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<std::string_view>{}(key.name) * 31 + key.parent;
        }
    };
    std::deque<Node> nodes_;  // a deque keeps each name where it is, for the keys that view it
    std::unordered_map<Key, Id, KeyHash> children_;
};

// Folders inside the staging folder, always reached relative to its descriptor, one component at
// a time and never through a link, so that no entry can be written outside it, whatever the names
// or a concurrent process do. Depth is unlimited: the folders on the way to the current one stay
// open (the nearest of them), so entries that follow one another in a folder cost no lookup, and
// going from one folder to another costs the way between them.
class StagingTree {
public:
    StagingTree(FileSystem& fs, int root, const FolderIndex& index) : fs_(fs), root_(root), index_(index) {}
    StagingTree(const StagingTree&) = delete;
    StagingTree& operator=(const StagingTree&) = delete;
    ~StagingTree() { closeAll(); }

    // The folder made of the first `count` components of an entry, created with its parents when
    // missing. The descriptor stays valid until the next call.
    int folder(const std::vector<std::string>& components, std::size_t count) {
        const auto id = index_.find(components, count);
        if (!id) throw FileOperationError::system(ENOENT, SystemAction::create, components[count - 1]);
        return folder(*id);
    }

    int folder(FolderIndex::Id id) {
        const std::size_t depth = index_.depth(id);
        // The deepest folder that the way to `id` shares with the folders open now.
        std::size_t common = std::min(chain_.size(), depth);
        FolderIndex::Id at = id;
        for (std::size_t d = depth; d > common; --d) at = index_.parent(at);
        while (common > 0 && chain_[common - 1].id != at) {
            --common;
            at = index_.parent(at);
        }
        while (chain_.size() > common) leave();
        std::vector<FolderIndex::Id> way(depth - common);
        at = id;
        for (std::size_t d = depth; d > common; --d) {
            way[d - common - 1] = at;
            at = index_.parent(at);
        }
        for (FolderIndex::Id next : way) {
            int parent = fdAt(chain_.size());
            const std::string& name = index_.name(next);
            if (fs_.makeFolderAt(parent, name.c_str(), 0777) == 0) {
                made_.push_back(next);
            } else if (errno != EEXIST) {
                const int code = errno;
                if (auto refusal = fs_.refusalOf(parent, name, code)) throw *refusal;
                throw FileOperationError::system(code, SystemAction::create, name);
            }
            int fd = fs_.openAt(parent, name.c_str(), folderFlags);
            if (fd < 0) {
                // Something that is not a folder (a file of the archive) already has the name.
                if (errno == ENOTDIR || errno == ELOOP) throw FileOperationError::itemExists(name);
                throw FileOperationError::system(errno, SystemAction::create, name);
            }
            chain_.push_back({next, fd, identity(fd)});
            if (chain_.size() == 1) onTopLevelFolder(name);
            trim();
        }
        return fdAt(depth);
    }

    // Every folder this tree made, in the order made.
    const std::vector<FolderIndex::Id>& made() const { return made_; }

    // Told of every folder at the top that exists (made or met) from the first entry on.
    std::function<void(const std::string&)> onTopLevelFolder = [](const std::string&) {};

    void closeAll() {
        for (const auto& level : chain_)
            if (level.fd >= 0) fs_.close(level.fd);
        chain_.clear();
    }

private:
    struct Level {
        FolderIndex::Id id;
        int fd;  // -1 while closed to spare descriptors
        std::pair<dev_t, ino_t> identity;
    };

    std::pair<dev_t, ino_t> identity(int fd) const {
        struct stat st {};
        if (fs_.statAt(fd, "", &st, AT_EMPTY_PATH) != 0) return {};
        return {st.st_dev, st.st_ino};
    }

    // Leaves the deepest folder. The one above it, when it was closed to spare descriptors, is
    // opened again from below, where it is still the folder it was: going up a deep chain then
    // costs a step, not the way down from the top.
    void leave() {
        Level& last = chain_.back();
        if (chain_.size() >= 2 && last.fd >= 0 && chain_[chain_.size() - 2].fd < 0) {
            Level& above = chain_[chain_.size() - 2];
            const int fd = fs_.openAt(last.fd, "..", folderFlags);
            if (fd >= 0 && identity(fd) == above.identity && above.identity != std::pair<dev_t, ino_t>{}) above.fd = fd;
            else if (fd >= 0) fs_.close(fd);
        }
        if (last.fd >= 0) fs_.close(last.fd);
        chain_.pop_back();
    }

    // The open folder at `depth` (0: the staging folder), opened again from the nearest open
    // folder above it when it was closed.
    int fdAt(std::size_t depth) {
        if (depth == 0) return root_;
        if (chain_[depth - 1].fd >= 0) return chain_[depth - 1].fd;
        std::size_t from = depth - 1;
        while (from > 0 && chain_[from - 1].fd < 0) --from;
        for (std::size_t k = from; k < depth; ++k) {
            int parent = k == 0 ? root_ : chain_[k - 1].fd;
            const std::string& name = index_.name(chain_[k].id);
            int fd = fs_.openAt(parent, name.c_str(), folderFlags);
            if (fd < 0) throw FileOperationError::system(errno, SystemAction::create, name);
            chain_[k].fd = fd;
            chain_[k].identity = identity(fd);
        }
        trim();
        return chain_[depth - 1].fd;
    }

    // Closes the open folders farthest up, all but the nearest `openFolders`.
    void trim() {
        if (chain_.size() <= openFolders) return;
        const std::size_t below = chain_.size() - openFolders;
        // Those above were closed when the chain last grew past them.
        for (std::size_t k = below; k-- > 0 && chain_[k].fd >= 0;) {
            fs_.close(chain_[k].fd);
            chain_[k].fd = -1;
        }
    }

    FileSystem& fs_;
    int root_;
    const FolderIndex& index_;
    std::vector<Level> chain_;
    std::vector<FolderIndex::Id> made_;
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
                else if (!stream->finished()) {
                    // The codec knows no entry: what it finds damaged is named as this one.
                    try {
                        stream->process(piece, remaining == 0, emit);
                    } catch (const ZipError& damaged) {
                        if (damaged.kind() != ZipError::Case::corrupt) throw;
                        throw ZipError::corrupt(entry.name);
                    }
                }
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

std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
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

// The archive's folder entries, each with its folder.
using FolderEntries = std::vector<std::pair<FolderIndex::Id, const Entry*>>;

// One extraction, step by step: the archive's directory is read and counted, the destination
// opened and checked for room, a staging folder made there, the entries written into it (links
// last, once every file and folder is in), and the result placed with one exclusive rename. A step
// that returns false ends the extraction there; whatever ends it, the staging folder is then
// removed unless it became the result.
class StagedExtraction {
public:
    StagedExtraction(const Path& archive, const Path& destination, const OperationContext& context,
                     const std::map<Path, FileIdentity>& seenFolders)
        : archive_(archive), destination_(destination), context_(context), fs_(*context.fileSystem),
          progress_(*context.progress), seenFolders_(seenFolders) {}

    OperationReport run();
    // The error number of a staging folder that could not be removed (0 when none stays), and its
    // path.
    int stagingLeft() const { return stagingLeft_; }
    const Path& stagingLeftPath() const { return stagingLeftPath_; }

private:
    bool readDirectory();
    void countEntries();
    bool counted(const Entry& entry, const std::vector<std::string>& components) const;
    bool openDestination();
    bool destinationHoldsAll();
    bool makeStaging();
    bool writeEntries();
    std::optional<std::vector<std::string>> admitted(const Entry& entry);
    bool writeEntry(Extraction& extraction, const Located& located, const std::vector<std::string>& components,
                    std::int64_t doneBytes);
    bool makeLinks();
    bool makeLink(const PendingLink& link, const std::set<std::string>& linkPaths,
                  const std::map<std::string, const PendingLink*>& linksByPath, std::size_t minimumDepth);
    void placeResult();
    std::optional<Path> placeOne(const std::string& name);
    std::optional<Path> placeAll();
    std::optional<Path> place(int fromFolder, const std::string& from, const Path& fromPath, const std::string& name,
                              bool isFolder);
    void keepTimes(const std::string& placed, const std::optional<std::string>& lone);
    std::int64_t verifyLinks(const std::string& root);
    void removeEmptyMadeFolders();
    std::optional<mode_t> applyFolderAttributes(bool topMoves);
    void removeStaging();
    int removeStagingFolder();

    // Whether the open folder `fd`, reached by `path`, is another than the one a pane listed there.
    bool isAnotherSeenFolder(int fd, const Path& path) const {
        const auto seen = seenFolders_.find(path);
        return seen != seenFolders_.end() && isAnotherFolder(fs_, fd, seen->second);
    }

    const Path& archive_;
    const Path& destination_;
    const OperationContext& context_;
    FileSystem& fs_;
    OperationProgressTracker& progress_;
    const std::map<Path, FileIdentity>& seenFolders_;
    OperationReport report_;
    mode_t mask_ = 022;

    UniqueFd archiveFd_;
    std::vector<Located> list_;  // the entries to extract, in stored order
    std::int64_t totalBytes_ = 0;
    // The folders of the archive's entries, those that hold others marked.
    FolderIndex index_;
    UniqueFd destinationFd_;
    VolumeKind volume_;

    std::string staging_;
    UniqueFd stagingFd_;
    Leftovers::Record stagingRecord_;  // held while the staging folder is ours
    Path stagingPath_;
    // The folder inside the staging folder that the entries go into, and that goes into place
    // as a whole when the archive has several items at its top.
    std::string content_;
    UniqueFd contentFd_;
    std::optional<StagingTree> tree_;
    FolderEntries folders_;
    int stagingLeft_ = 0;
    Path stagingLeftPath_;

    std::vector<PendingLink> pending_;
    std::vector<CreatedLink> created_;
    std::set<std::string> topLevel_;  // what the staging folder holds at its top
    std::optional<std::string> sharedFirst_;
    bool oneTopLevelItem_ = true;
    std::int64_t written_ = 0;  // entries made in the staging folder
};

OperationReport StagedExtraction::run() {
    progress_.update([](OperationProgress& p) { p.phase = OperationProgress::Phase::preparing; });
    mask_ = currentUmask();
    try {
        if (!readDirectory()) return std::move(report_);
        countEntries();
        if (!openDestination() || !destinationHoldsAll() || !makeStaging()) return std::move(report_);
        if (writeEntries() && makeLinks()) placeResult();
    } catch (const std::bad_alloc&) {
        report_.abortReason = L("There was not enough memory.");
    }
    if (stagingFd_) removeStaging();
    return std::move(report_);
}

// The archive's entries where their data begins. A pipe named like an archive would otherwise
// block here until something writes into it; opened without waiting, it reads as empty and is no
// archive.
bool StagedExtraction::readDirectory() {
    // Read from the folder the pane listed, or not at all: another account's archive put in the
    // user's place would fill the user's folder with its entries.
    int code = 0;
    OpenPlace place = seenFolders_.contains(archive_.parent_path()) ? openPlaceOf(fs_, archive_, false, code)
                                                                   : OpenPlace{UniqueFd(), {}};
    if (place.folder && isAnotherSeenFolder(place.folder.get(), archive_.parent_path())) {
        report_.failures.emplace_back(archive_, FileOperationError::itemMissing(archive_));
        return false;
    }
    archiveFd_ = UniqueFd(place.folder ? fs_.openAt(place.folder.get(), place.name.c_str(), O_RDONLY | O_NONBLOCK)
                                       : fs_.openAt(AT_FDCWD, archive_.c_str(), O_RDONLY | O_NONBLOCK));
    std::vector<Located> all;
    try {
        if (!archiveFd_) throw FileOperationError::system(errno, SystemAction::read, archive_);
        LocatedEntries located = locatedEntries(archiveFd_.get(), archive_, fs_);
        all = std::move(located.entries);
        if (located.dataInFront > 0)
            report_.notes.push_back(L("“%@” begins with data that is not part of the archive (such as a self-extracting "
                                      "program); the archive that follows it was extracted.",
                                      DisplayText::visibleName(lastPathComponent(archive_.native()))));
        if (all.size() != located.declaredCount)
            report_.notes.push_back(L("“%@” gives its number of entries as %lld, but its directory lists %lld of them; "
                                      "every entry listed was read.",
                                      DisplayText::visibleName(lastPathComponent(archive_.native())),
                                      static_cast<long long>(located.declaredCount), static_cast<long long>(all.size())));
    } catch (...) {
        report_.failures.emplace_back(archive_, std::current_exception());
        return false;
    }
    for (auto& e : all) {
        if (isMacResourceEntry(e.entry.name)) continue;
        totalBytes_ += e.entry.uncompressedSize;
        list_.push_back(std::move(e));
    }
    return true;
}

// The report counts a folder entry in the entries below it, as a copy counts a folder in its
// items; nothing counts as extracted until the result is in place.
void StagedExtraction::countEntries() {
    for (const auto& e : list_) {
        auto c = safeComponents(e.entry.name, e.entry.madeByUnix);
        if (!c) continue;
        const bool isFolder = e.entry.kind() == Entry::Kind::folder;
        const FolderIndex::Id id = index_.add(*c, c->size() - (isFolder ? 0 : 1));
        // Every folder above the entry holds it.
        for (FolderIndex::Id up = isFolder ? index_.parent(id) : id; up != FolderIndex::top; up = index_.parent(up))
            if (index_.holding(up)) break;
            else index_.markHolding(up);
    }
    std::int64_t countedEntries = 0;
    for (const auto& e : list_) {
        auto c = safeComponents(e.entry.name, e.entry.madeByUnix);
        countedEntries += !c || counted(e.entry, *c);
    }
    report_.tally = {OperationReport::Tally::Work::extracted, 0, countedEntries};
    progress_.update([&](OperationProgress& p) {
        p.totalItems = static_cast<std::int64_t>(list_.size());
        p.totalBytes = totalBytes_;
        p.phase = OperationProgress::Phase::working;
    });
}

bool StagedExtraction::counted(const Entry& entry, const std::vector<std::string>& components) const {
    if (entry.kind() != Entry::Kind::folder) return true;
    const auto id = index_.find(components, components.size());
    return !id || !index_.holding(*id);
}

// The folder the user chose is resolved once, a link to it followed as the pane followed it, and
// held open from here on: everything below is reached from it and never through a link, so
// swapping the path for another link later changes nothing of where entries go.
bool StagedExtraction::openDestination() {
    destinationFd_ = openToWriteInto(fs_, AT_FDCWD, destination_.c_str(), O_RDONLY | O_DIRECTORY);
    if (destinationFd_ && isAnotherSeenFolder(destinationFd_.get(), destination_)) {
        destinationFd_ = UniqueFd();
        errno = ENOTDIR;
    }
    if (destinationFd_) return true;
    int code = errno;
    if (code == ELOOP || code == ENOTDIR)
        report_.failures.emplace_back(destination_, FileOperationError::destinationNotFolder(destination_));
    else report_.failures.emplace_back(destination_, FileOperationError::system(code, SystemAction::writeInto, destination_));
    return false;
}

// The declared sizes bound what extraction may write, so a volume too small is known before
// anything is written; so is an entry too large for a volume with a limit on the size of one file
// (FAT).
bool StagedExtraction::destinationHoldsAll() {
    if (auto available = fs_.availableCapacity(destination_); available && totalBytes_ > *available) {
        report_.failures.emplace_back(archive_, FileOperationError::insufficientSpace(totalBytes_, *available));
        return false;
    }
    volume_ = fs_.volumeKind(destinationFd_.get());
    if (volume_.largestFile) {
        for (const auto& located : list_) {
            const Entry& entry = located.entry;
            if (auto refusal = volume_.refusalOfSize(entry.name, static_cast<std::int64_t>(entry.uncompressedSize))) {
                report_.failures.emplace_back(failureItem(archive_, entry.name), FileOperationError::volumeCannotHold(*refusal));
                return false;
            }
        }
    }
    return true;
}

// A staging folder that a killed extraction left here goes first; this one is held as in use for
// as long as it is open, so that no other process of ours takes it for one left behind.
bool StagedExtraction::makeStaging() {
    staging_ = Leftovers::hiddenName(Leftovers::Role::staging, Leftovers::wantsShortNames(fs_, destinationFd_.get()));
    // A staging folder nothing records would stay for good after a kill: none is made then.
    stagingRecord_ = Leftovers::record(destinationFd_.get(), staging_, Leftovers::Role::staging);
    if (!stagingRecord_) {
        report_.failures.emplace_back(archive_, Leftovers::unrecorded(archive_, errno));
        return false;
    }
    if (fs_.makeFolderAt(destinationFd_.get(), staging_.c_str(), 0700) == 0)
        stagingFd_ = UniqueFd(fs_.openAt(destinationFd_.get(), staging_.c_str(), folderFlags));
    // In a folder that others may write, another account can put its own folder under the name
    // between its making and its opening: what was opened must be ours, or the folder owner's
    // (a volume without owners gives every item the owner it was mounted for).
    struct stat st {}, destination {};
    if (stagingFd_ && (fs_.statAt(stagingFd_.get(), "", &st, AT_EMPTY_PATH) != 0 ||
                       fs_.statAt(destinationFd_.get(), "", &destination, AT_EMPTY_PATH) != 0 ||
                       (st.st_uid != ::geteuid() && st.st_uid != destination.st_uid))) {
        stagingFd_ = UniqueFd();
        stagingRecord_.forget();
        report_.failures.emplace_back(destination_, ZipError::replaced(staging_));
        return false;
    }
    if (stagingFd_) Leftovers::markInUse(stagingFd_.get());
    if (!stagingFd_) {
        int code = errno;
        if (fs_.unlinkAt(destinationFd_.get(), staging_.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            stagingRecord_.forget();
        report_.failures.emplace_back(destination_, FileOperationError::system(code, SystemAction::writeInto, destination_));
        return false;
    }
    stagingPath_ = destination_ / staging_;
    // Nobody else may change anything inside the staging folder: the entries go into a folder
    // there, which is put in place from the descriptor held on the staging folder, never by the
    // staging folder's own name, which another account may give to a folder of its own.
    content_ = staging_;
    if (fs_.makeFolderAt(stagingFd_.get(), content_.c_str(), 0700) == 0)
        contentFd_ = UniqueFd(fs_.openAt(stagingFd_.get(), content_.c_str(), folderFlags));
    if (!contentFd_) {
        report_.failures.emplace_back(destination_, FileOperationError::system(errno, SystemAction::writeInto, destination_));
        removeStaging();
        return false;
    }
    tree_.emplace(fs_, contentFd_.get(), index_);
    tree_->onTopLevelFolder = [this](const std::string& name) { topLevel_.insert(name); };
    return true;
}

// Every entry but the links, in stored order. Ends the extraction when it is cancelled or the
// volume is full.
bool StagedExtraction::writeEntries() {
    Extraction extraction(archiveFd_.get(), archive_, context_);
    std::int64_t doneBytes = 0;
    for (const auto& located : list_) {
        const Entry& entry = located.entry;
        if (context_.isCancelled()) {
            report_.cancelled = true;
            return false;
        }
        progress_.update([&](OperationProgress& p) { p.currentPath = entry.name; });
        auto components = admitted(entry);
        if (!components) continue;
        if (!writeEntry(extraction, located, *components, doneBytes)) return false;
        doneBytes += entry.uncompressedSize;
        progress_.update([&](OperationProgress& p) {
            p.completedItems += 1;
            p.completedBytes = doneBytes;
        });
    }
    return true;
}

// The components an entry is written under, or none when it is refused before anything is
// written: a name that could climb out or the volume cannot hold (a file would otherwise be
// written whole under a hidden name and then be refused its own), an encrypted entry, a link
// target too long to be one.
std::optional<std::vector<std::string>> StagedExtraction::admitted(const Entry& entry) {
    const Path item = failureItem(archive_, entry.name);
    auto components = safeComponents(entry.name, entry.madeByUnix);
    if (!components) {
        report_.failures.emplace_back(item, ZipError::unsafePath(entry.name));
        return std::nullopt;
    }
    if (!sharedFirst_) sharedFirst_ = components->front();
    else if (*sharedFirst_ != components->front()) oneTopLevelItem_ = false;
    if (components->size() > maximumDepth) {
        report_.failures.emplace_back(item, ZipError::tooDeep(entry.name));
        return std::nullopt;
    }
    if (entry.isEncrypted()) {
        report_.failures.emplace_back(item, ZipError::encrypted(entry.name));
        return std::nullopt;
    }
    for (const std::string& component : *components) {
        if (!Leftovers::isOurs(component)) continue;
        report_.failures.emplace_back(item, FileOperationError::invalidName(component, Leftovers::reservedNameReason()));
        return std::nullopt;
    }
    std::optional<FileOperationError::VolumeCannotHold> refusal;
    for (std::size_t k = 0; !refusal && k < components->size(); ++k) refusal = volume_.refusalOfName((*components)[k]);
    if (refusal) {
        report_.failures.emplace_back(item, FileOperationError::volumeCannotHold(*refusal));
        return std::nullopt;
    }
    if (entry.hasLinkType() && entry.uncompressedSize > maximumLinkTarget) {
        report_.failures.emplace_back(item, ZipError::unsafeLink(entry.name));
        return std::nullopt;
    }
    return components;
}

// A folder is made, a file written, a link only read: it is made once every file and folder is
// in, so that no entry is ever written through one. A failure of the entry is the entry's alone,
// but a full volume ends the extraction, as it ends a copy: what is left would fail too, and an
// incomplete tree is never placed.
bool StagedExtraction::writeEntry(Extraction& extraction, const Located& located,
                                  const std::vector<std::string>& components, std::int64_t doneBytes) {
    const Entry& entry = located.entry;
    try {
        switch (entry.kind()) {
        case Entry::Kind::folder: {
            const auto id = index_.find(components, components.size());
            if (!id) break;  // every folder entry was indexed when counted
            tree_->folder(*id);
            folders_.emplace_back(*id, &entry);
            index_.markAsked(*id);
            break;
        }
        case Entry::Kind::link: {
            tree_->folder(components, components.size() - 1);
            std::string target = extraction.readData(located, -1, {}, doneBytes);
            pending_.push_back({components, std::move(target), entry.name});
            break;
        }
        case Entry::Kind::file: {
            int parent = tree_->folder(components, components.size() - 1);
            extraction.readData(located, parent, components.back(), doneBytes);
            if (components.size() == 1) topLevel_.insert(components.front());
            break;
        }
        }
        if (entry.kind() != Entry::Kind::link) written_ += counted(entry, components);
    } catch (const Cancelled&) {
        report_.cancelled = true;
        return false;
    } catch (const FileOperationError& e) {
        report_.failures.emplace_back(failureItem(archive_, entry.name), e);
        if (auto* system = e.as<FileOperationError::System>(); system && isVolumeFull(system->code)) {
            report_.abortReason = L("The destination volume is full (%@). Remaining items were not processed.",
                                    systemErrorText(system->code));
            return false;
        }
    } catch (...) {
        report_.failures.emplace_back(failureItem(archive_, entry.name), std::current_exception());
    }
    return true;
}

// Links come last. With a single top-level item, that item is the result: links may not climb
// out of it, and may not be it (it would point beside itself in the destination).
bool StagedExtraction::makeLinks() {
    std::set<std::string> linkPaths;
    std::map<std::string, const PendingLink*> linksByPath;
    for (const auto& link : pending_) {
        linkPaths.insert(joined(link.components, link.components.size()));
        linksByPath.emplace(joined(link.components, link.components.size()), &link);
    }
    const std::size_t minimumDepth = oneTopLevelItem_ && sharedFirst_ ? 1 : 0;
    for (const auto& link : pending_)
        if (!makeLink(link, linkPaths, linksByPath, minimumDepth)) return false;
    return true;
}

// One link, made only where it stays inside the result by its text; a volume without links
// refuses each one with its own sentence, and a full volume ends the extraction.
bool StagedExtraction::makeLink(const PendingLink& link, const std::set<std::string>& linkPaths,
                                const std::map<std::string, const PendingLink*>& linksByPath,
                                std::size_t minimumDepth) {
    const Path item = failureItem(archive_, link.name);
    if (minimumDepth == 1 && link.components.size() == 1) {
        report_.failures.emplace_back(item, ZipError::unsafeLink(link.name));
        return true;
    }
    if (!linkStaysInside(link.components, link.target, linkPaths, minimumDepth)) {
        report_.failures.emplace_back(item, refusalOfLink(link, linksByPath, minimumDepth));
        return true;
    }
    try {
        int parent = tree_->folder(link.components, link.components.size() - 1);
        if (fs_.symlinkAt(link.target.c_str(), parent, link.components.back().c_str()) != 0) {
            int code = errno;
            if (code == EPERM || code == ENOSYS || code == EOPNOTSUPP) {
                const VolumeKind volume = fs_.volumeKind(parent);
                if (!volume.name.empty()) {
                    report_.failures.emplace_back(
                        item, FileOperationError::volumeCannotHold({.name = link.name, .volume = volume.name, .limit = VolumeLimit::link}));
                    return true;
                }
            }
            report_.failures.emplace_back(item, FileOperationError::system(code, SystemAction::createLink, link.name));
            if (isVolumeFull(code)) {
                report_.abortReason = L("The destination volume is full (%@). Remaining items were not processed.",
                                        systemErrorText(code));
                return false;
            }
            return true;
        }
        created_.push_back(link);
        ++written_;
        if (link.components.size() == 1) topLevel_.insert(link.components.front());
    } catch (...) {
        report_.failures.emplace_back(item, std::current_exception());
    }
    return true;
}

// What the staging folder holds at its top (everything made there was noted on the way) goes into
// place: a single item as itself, several in the folder that holds them, named after the archive.
void StagedExtraction::placeResult() {
    tree_->closeAll();
    if (!report_.failures.empty()) removeEmptyMadeFolders();
    std::vector<std::string> names(topLevel_.begin(), topLevel_.end());
    if (names.empty()) return;
    std::optional<Path> result = names.size() == 1 ? placeOne(names.front()) : placeAll();
    if (result) {
        keepTimes(result->filename().native(), names.size() == 1 ? std::optional(names.front()) : std::nullopt);
        report_.tally->done = written_;
        report_.completed.push_back({archive_, *result});
        report_.undoChanges.push_back(UndoChange::created(*result));
    }
}

std::optional<Path> StagedExtraction::placeOne(const std::string& name) {
    struct stat st {};
    fs_.statAt(contentFd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    if (S_ISLNK(st.st_mode)) {
        // A lone link would be the result itself, pointing beside it in the destination.
        for (const auto& link : created_) {
            if (link.components.size() == 1) {
                report_.failures.emplace_back(failureItem(archive_, link.name), ZipError::unsafeLink(link.name));
            }
        }
        return std::nullopt;
    }
    written_ -= verifyLinks(name);
    const auto topMode = applyFolderAttributes(true);
    // Held open from before the move, to give the moved folder its bits whatever its name then.
    UniqueFd top(topMode ? fs_.openAt(contentFd_.get(), name.c_str(), folderFlags) : -1);
    std::optional<Path> result =
        place(contentFd_.get(), name, stagingPath_ / content_ / name, name, S_ISDIR(st.st_mode));
    if (result && top) fs_.changeMode(top.get(), *topMode);
    return result;
}

std::optional<Path> StagedExtraction::placeAll() {
    written_ -= verifyLinks({});
    applyFolderAttributes(false);
    auto [stem, ext] = NameGenerator::splitExtension(lastPathComponent(archive_.native()), false);
    fs_.changeMode(contentFd_.get(), 0755 & ~mask_);
    return place(stagingFd_.get(), content_, stagingPath_ / content_, stem, true);
}

// Moves `from` (in the staging side's folder) to a free name based on `name` in the destination;
// retries when another process takes the chosen name first. Returns the new path, or records why
// it could not: also when what then stands under the new name is not what was moved (another
// account may rename and replace anything in a folder it can write).
std::optional<Path> StagedExtraction::place(int fromFolder, const std::string& from, const Path& fromPath,
                                            const std::string& name, bool isFolder) {
    const int destinationFd = destinationFd_.get();
    auto taken = [&](const std::string& candidate) {
        struct stat st;
        return fs_.statAt(destinationFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    };
    for (int attempt = 0; attempt < placementAttempts; ++attempt) {
        std::string free = taken(name) ? NameGenerator::keepBothName(name, isFolder, taken) : name;
        if (auto refusal = fs_.volumeKind(destinationFd).refusalOfName(free)) {
            report_.failures.emplace_back(archive_, FileOperationError::volumeCannotHold(*refusal));
            return std::nullopt;
        }
        struct stat moved {}, there {};
        if (fs_.statAt(fromFolder, from.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0) {
            report_.failures.emplace_back(archive_, FileOperationError::system(errno, SystemAction::moveExtractedItem,
                                                                               destination_ / free));
            return std::nullopt;
        }
        int code = renameExclusiveAt(fs_, fromFolder, from.c_str(), destinationFd, free.c_str());
        if (code == 0) {
            if (fs_.statAt(destinationFd, free.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                there.st_dev == moved.st_dev && there.st_ino == moved.st_ino)
                return destination_ / free;
            report_.failures.emplace_back(archive_, ZipError::replaced(free));
            return std::nullopt;
        }
        if (code == EXDEV && isFolder) {
            // The volume's driver would lose the folder's contents in a rename: it is copied into
            // place and the staged one removed, as a move to another volume would (the engine's
            // own rename meets the same refusal and copies instead).
            // Its items and bytes were counted as they were extracted: the move keeps a count of
            // its own, so the panel does not count them twice. Cancel still reaches it.
            OperationContext moving = context_;
            moving.progress = std::make_shared<OperationProgressTracker>();
            TransferEngine mover({.action = TransferAction::move, .destination = destination_, .names = {{fromPath, free}}},
                                 {{fromFolder, from, fromPath}}, destinationFd, moving);
            const OperationReport moved = mover.run();
            for (const auto& failure : moved.failures) report_.failures.push_back(failure);
            if (moved.isCompleteSuccess()) return destination_ / free;
            report_.cancelled = report_.cancelled || moved.cancelled;
            if (!moved.failures.empty() || moved.cancelled) return std::nullopt;
            continue;
        }
        if (code != EEXIST) {
            if (auto refusal = fs_.refusalOf(destinationFd, free, code)) report_.failures.emplace_back(archive_, *refusal);
            else
                report_.failures.emplace_back(
                    archive_, FileOperationError::system(code, SystemAction::moveExtractedItem, destination_ / free));
            return std::nullopt;
        }
    }
    report_.failures.emplace_back(archive_, FileOperationError::itemExists(name));
    return std::nullopt;
}

// A volume's driver may date an item as it takes a name (FAT through FUSE dates a file renamed into
// another folder, as the result is placed), whatever time it had. When the lone item placed or the
// first file does not show its entry's time, every file and folder placed is given its entry's
// times again, found from the destination held open, one component at a time and never through a
// link: files first, each folder once all it holds is done. Elsewhere nothing more is looked at.
// `placed` is the result's name in the destination; `lone` the name it was staged under when it
// is the archive's single item at the top, else the result is a folder that holds them all.
void StagedExtraction::keepTimes(const std::string& placed, const std::optional<std::string>& lone) {
    // A file or folder entry's components from the destination, if it has a time and was placed.
    const auto placedAt = [&](const Entry& entry) -> std::optional<std::vector<std::string>> {
        if (entry.kind() == Entry::Kind::link || !entry.modified()) return std::nullopt;
        auto components = safeComponents(entry.name, entry.madeByUnix);
        if (!components || (lone && components->front() != *lone)) return std::nullopt;
        if (lone) components->front() = placed;
        else components->insert(components->begin(), placed);
        return components;
    };
    // Whether the item shows another time than its entry's, to the two seconds FAT keeps.
    const auto dated = [&](const Entry& entry) {
        const auto components = placedAt(entry);
        if (!components) return false;
        std::vector<UniqueFd> way;
        for (std::size_t k = 0; k + 1 < components->size(); ++k)
            way.emplace_back(fs_.openAt(way.empty() ? destinationFd_.get() : way.back().get(), (*components)[k].c_str(),
                                        folderFlags));
        struct stat st {};
        if (fs_.statAt(way.empty() ? destinationFd_.get() : way.back().get(), components->back().c_str(), &st,
                       AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        const auto shown = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        return std::chrono::abs(shown - *entry.modified()) >= std::chrono::seconds(2);
    };
    // The lone item itself, and the first file: in the staging folder, each file took its name by
    // a rename too.
    const auto firstFile = std::find_if(list_.begin(), list_.end(), [&](const Located& l) {
        return l.entry.kind() == Entry::Kind::file && placedAt(l.entry);
    });
    const auto top = !lone ? list_.end() : std::find_if(list_.begin(), list_.end(), [&](const Located& l) {
        const auto components = placedAt(l.entry);
        return components && components->size() == 1;
    });
    if (!(top != list_.end() && dated(top->entry)) && !(firstFile != list_.end() && dated(firstFile->entry))) return;

    std::vector<std::pair<std::vector<std::string>, const Entry*>> items;
    for (const auto& located : list_)
        if (auto components = placedAt(located.entry)) items.emplace_back(std::move(*components), &located.entry);
    // In order of their components, each folder's items follow it, before anything beside it.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    struct Open {
        std::string name;
        UniqueFd fd;  // not open when it could not be
        const Entry* entry = nullptr;
    };
    std::vector<Open> way;  // the folders open now, from the result down
    const auto leave = [&] {
        if (way.back().fd && way.back().entry)
            if (const auto times = entryTimes(*way.back().entry)) fs_.setTimes(way.back().fd.get(), times->data());
        way.pop_back();
    };
    for (const auto& [components, entry] : items) {
        const bool isFolder = entry->kind() == Entry::Kind::folder;
        const std::size_t depth = isFolder ? components.size() : components.size() - 1;
        std::size_t shared = 0;
        while (shared < way.size() && shared < depth && way[shared].name == components[shared]) ++shared;
        while (way.size() > shared) leave();
        while (way.size() < depth) {
            const int parent = way.empty() ? destinationFd_.get() : way.back().fd.get();
            const std::string& name = components[way.size()];
            way.push_back({name, UniqueFd(parent >= 0 ? fs_.openAt(parent, name.c_str(), folderFlags) : -1)});
        }
        if (isFolder) {
            way.back().entry = entry;
            continue;
        }
        const int parent = way.empty() ? destinationFd_.get() : way.back().fd.get();
        if (const auto times = entryTimes(*entry); times && parent >= 0)
            fs_.setTimesAt(parent, components.back().c_str(), times->data(), AT_SYMLINK_NOFOLLOW);
    }
    while (!way.empty()) leave();
}

// Removes every created link that resolves outside `root` (staging-relative; empty for the staging
// folder itself) and returns how many. The check runs before anything is moved into place, so an
// escaping link is never visible in the destination; resolution relative to the moved tree is the
// same. A lone item's links must also stay inside it by their text alone: once it is placed, "../"
// from its top is the destination folder, and the item may get another name there, so that a link
// climbing out and back in by name would reach whatever already has that name.
std::int64_t StagedExtraction::verifyLinks(const std::string& root) {
    std::int64_t removed = 0;
    // Where the staging folder held open is now, whatever path led to it.
    auto stagingReal = realPath("/proc/self/fd/" + std::to_string(contentFd_.get()));
    if (!stagingReal) return removed;
    std::string rootReal = root.empty() ? *stagingReal : *stagingReal + "/" + root;
    for (const auto& link : created_) {
        auto real = realPath(*stagingReal + "/" + joined(link.components, link.components.size()));
        bool inside = (!real || *real == rootReal || real->rfind(rootReal + "/", 0) == 0) &&
                      (root.empty() || linkStaysInside(link.components, link.target, {}, 1));
        if (inside) continue;
        try {
            int parent = tree_->folder(link.components, link.components.size() - 1);
            fs_.unlinkAt(parent, link.components.back().c_str(), 0);
        } catch (const std::exception&) {
            // The staging folder goes as a whole when the link cannot be taken out of it alone.
        }
        report_.failures.emplace_back(failureItem(archive_, link.name), ZipError::unsafeLink(link.name));
        ++removed;
    }
    return removed;
}

// Takes away the folders the tree made only on the way to entries that could not be written:
// any it made that is empty now and that no folder entry of the archive asked for. Deepest first,
// so that a chain of them goes whole; one that holds anything stays.
void StagedExtraction::removeEmptyMadeFolders() {
    std::vector<FolderIndex::Id> made = tree_->made();
    std::stable_sort(made.begin(), made.end(),
                     [this](FolderIndex::Id a, FolderIndex::Id b) { return index_.depth(a) > index_.depth(b); });
    for (const FolderIndex::Id id : made) {
        if (index_.asked(id)) continue;
        try {
            int parent = tree_->folder(index_.parent(id));
            if (fs_.unlinkAt(parent, index_.name(id).c_str(), AT_REMOVEDIR) == 0 && index_.depth(id) == 1)
                topLevel_.erase(index_.name(id));
        } catch (const std::exception&) {
            // Left in place: an empty folder is no harm beside a report that names the failure.
        }
    }
    tree_->closeAll();
}

// Gives the archive's folders their times and permissions once nothing more is written into them,
// deepest first: making or removing anything inside a folder would change its time again, and a
// folder archived without write permission must still be filled first. A folder at the top that
// is about to be moved to another folder keeps its owner's write permission (the move rewrites
// its ".." entry): the bits it should get once moved are returned.
std::optional<mode_t> StagedExtraction::applyFolderAttributes(bool topMoves) {
    FolderEntries folders = folders_;
    std::stable_sort(folders.begin(), folders.end(),
                     [this](const auto& a, const auto& b) { return index_.depth(a.first) > index_.depth(b.first); });
    std::optional<mode_t> topMode;
    for (const auto& [id, entry] : folders) {
        try {
            const int fd = tree_->folder(id);
            setModified(fs_, fd, *entry);
            auto mode = folderMode(*entry, mask_);
            if (!mode) continue;
            if (topMoves && index_.depth(id) == 1 && !(*mode & S_IWUSR)) {
                topMode = *mode;
                *mode |= S_IWUSR;
            }
            fs_.changeMode(fd, *mode);
        } catch (const std::exception&) {
            // The folder keeps the time and permissions of its extraction; what it holds matters.
        }
    }
    tree_->closeAll();
    return topMode;
}

// However the extraction ended, the staging folder goes, with whatever of the extraction is still
// in it (its folders' own permissions do not keep it).
void StagedExtraction::removeStaging() {
    if (tree_) tree_->closeAll();
    stagingLeft_ = removeStagingFolder();
    stagingLeftPath_ = stagingPath_;
    // One that stays is reported, and left to a later sweep.
    if (stagingLeft_ == 0) stagingRecord_.forget();
}

// The staging folder, emptied through the descriptor held on it, wherever it is now, then removed
// by its name while that name is still its own: another account that renamed it and put a folder
// of its own under the name keeps its folder. Returns 0 once nothing of the extraction is left,
// else the error number of what stays.
int StagedExtraction::removeStagingFolder() {
    if (const int code = removeInside(fs_, stagingFd_.get())) return code;
    struct stat held {}, named {};
    if (fs_.statAt(stagingFd_.get(), "", &held, AT_EMPTY_PATH) != 0) return errno;
    if (fs_.statAt(destinationFd_.get(), staging_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return 0;
    if (fs_.unlinkAt(destinationFd_.get(), staging_.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    return errno;
}

}  // namespace

OperationReport extract(const Path& archive, const Path& destination, const OperationContext& context,
                        const std::map<Path, FileIdentity>& seenFolders) {
    StagedExtraction extraction(archive, destination, context, seenFolders);
    OperationReport report = extraction.run();
    // Our own folder of half-placed entries must not stay unnoticed beside the user's files.
    if (extraction.stagingLeft() != 0)
        report.failures.emplace_back(extraction.stagingLeftPath(),
                                     FileOperationError::cleanupFailed(extraction.stagingLeftPath(),
                                                                       systemErrorText(extraction.stagingLeft())));
    return report;
}

}  // namespace varomel::ZipReader
