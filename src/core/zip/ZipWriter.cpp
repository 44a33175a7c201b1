#include "core/zip/ZipWriter.h"

#include "core/model/FileOperationError.h"
#include "core/platform/OpenFolders.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/UnseenFile.h"
#include "core/walk/TreeScan.h"
#include "core/zip/CRC32.h"
#include "core/zip/DOSDate.h"
#include "core/zip/DeflateStream.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace varomel::ZipWriter {
namespace {

constexpr std::uint64_t limit32 = 0xFFFFFFFFu;
constexpr std::size_t maximumEntries = 65534;  // 65,535 is the ZIP64 marker
constexpr std::size_t readSize = 1 << 20;
constexpr std::uint16_t utf8Flag = 0x0800;

struct Entry {
    enum class Kind { folder, file, link };
    std::size_t item;  // in the scan
    std::string path;  // as stored: the names' bytes, "/" between components
    std::uint16_t flags;
    Kind kind;
};

struct CentralRecord {
    std::string path;  // as stored
    std::uint16_t flags;
    std::uint16_t method;
    DOSDate::Words when;
    std::vector<std::uint8_t> extra;  // the same in the local header
    std::uint32_t crc;
    std::uint32_t compressed;
    std::uint32_t uncompressed;
    std::uint32_t mode;
    std::uint32_t offset;
};

struct Cancelled {};

// The extended timestamp field: the modification time in UTC to the second, which the DOS words
// (local time of no stated zone, even seconds, nothing before 1980) cannot carry. Readers that
// know it restore the true time. A time past 2038 goes in as its low 32 bits, as other writers
// store it: the entry's DOS date then tells readers to read them unsigned. A time outside what
// either reading holds goes without it.
std::vector<std::uint8_t> timestampField(std::int64_t modified) {
    if (modified < INT32_MIN || modified > std::int64_t(UINT32_MAX)) return {};
    ByteWriter w;
    w.u16(0x5455);
    w.u16(5);
    w.bytes.push_back(1);  // the modification time follows
    w.u32(static_cast<std::uint32_t>(modified));
    return std::move(w.bytes);
}

// Names go in as the bytes the file system gave, so that they come back as the same bytes: two
// names that differ only in their Unicode form are two items here. Those that are UTF-8 carry the
// UTF-8 flag; other byte strings go in with the flag clear.
std::pair<std::string, std::uint16_t> storedName(const std::string& bytes) {
    return {bytes, isValidUTF8(bytes) ? utf8Flag : std::uint16_t(0)};
}

// The archive being written, with a buffer so that the many small headers and files of a large
// tree do not each cost a system call. Header fields that are only known after the data are
// patched in the buffer while they are still there, and in the file otherwise. Nothing is written
// that would take the archive to the format's limit: past it no header or directory could be
// addressed, so the writer stops there rather than at the end.
//
// The FUSE driver of FAT misplaces a write into a file's last cluster other than at its end, and
// refuses to append after one. So an entry's header stays in the buffer until its sizes are known,
// unless the entry alone outgrows the buffer: its sizes then go into the file once all of the
// entry has gone there after it, a buffer's length and more behind the file's end.
class ArchiveOutput {
public:
    ArchiveOutput(FileSystem& fs, int fd, Path path, std::uint64_t limit, bool driverRefusals)
        : fs_(fs), fd_(fd), path_(std::move(path)), limit_(limit), driverRefusals_(driverRefusals) {
        buffer_.reserve(capacity);
    }

    std::uint64_t offset() const { return flushed_ + buffer_.size(); }

    // The entry whose header is written next, until its sizes are patched in.
    void beginEntry() { entry_ = offset(); }

    void write(std::span<const std::uint8_t> bytes) {
        if (offset() + bytes.size() >= limit_) throw ZipError::zip64Unsupported();
        append(bytes);
    }

    // The end record: the only structure whose own place the format never needs to address.
    void writeEnd(std::span<const std::uint8_t> bytes) { append(bytes); }

    void patch(std::uint64_t at, std::span<const std::uint8_t> bytes) {
        // A structure is written in one piece and never split by a flush, so the patched bytes are
        // either all still in the buffer or all in the file.
        entry_.reset();
        if (at >= flushed_) {
            std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(at - flushed_));
            return;
        }
        flush();
        ssize_t n = fs_.writeAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n != static_cast<ssize_t>(bytes.size())) fail(n < 0 ? errno : EIO);
    }

    void flush() {
        writeAll(buffer_);
        flushed_ += buffer_.size();
        buffer_.clear();
    }

    void sync() {
        flush();
        if (fs_.sync(fd_) != 0) fail();
    }

private:
    static constexpr std::size_t capacity = 1 << 20;

    void append(std::span<const std::uint8_t> bytes) {
        if (buffer_.size() + bytes.size() > capacity && entry_ && *entry_ > flushed_) {
            // What comes before the open entry's header goes; the header stays while it may.
            const auto before = static_cast<std::ptrdiff_t>(*entry_ - flushed_);
            writeAll(std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(before)));
            flushed_ += static_cast<std::uint64_t>(before);
            buffer_.erase(buffer_.begin(), buffer_.begin() + before);
        }
        if (buffer_.size() + bytes.size() > capacity) flush();
        if (bytes.size() >= capacity) {
            writeAll(bytes);
            flushed_ += bytes.size();
        } else {
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        }
    }

    void writeAll(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            ssize_t n = fs_.write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(n == 0 ? EIO : errno);
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
    }
    // A write into an open archive asks for no permission: EPERM there is a driver's own refusal.
    [[noreturn]] void fail(int code = errno) {
        if (code == EPERM && driverRefusals_) throw FileOperationError::driverRefused(code, SystemAction::writeInto, path_);
        throw FileOperationError::system(code, SystemAction::writeInto, path_);
    }

    FileSystem& fs_;
    int fd_;
    Path path_;
    std::uint64_t limit_;
    bool driverRefusals_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t flushed_ = 0;
    std::optional<std::uint64_t> entry_;
};

// The items read once, in archive order: each folder before what it holds, siblings in the order
// of their bytes. What cannot go in is in the report: a vanished item or a special file is left
// out of an archive made of the rest; an item that cannot be read (`unreadable`) fails it, since
// an archive without it would look complete.
struct Collection {
    TreeScan scan;
    std::vector<Entry> entries;
    std::int64_t bytes = 0;
    bool unreadable = false;
};

void collect(const std::vector<Path>& items, const std::map<Path, FileIdentity>& seenFolders,
             const OperationContext& context, Collection& c, OperationReport& report) {
    TreeScan& scan = c.scan;
    std::vector<std::pair<std::size_t, std::string>> roots;  // each item's in the scan, and its name
    // The folders of the items that a pane listed, each opened once. One that could not be opened
    // leaves its items to their paths, which say why.
    struct Held {
        std::shared_ptr<UniqueFd> folder;
        bool another = false;  // another account's folder, put where the user's was
    };
    std::map<Path, Held> opened;
    for (const auto& item : items) {
        const TreeScan::Options options{.loopsFail = true};
        const Path parent = item.parent_path();
        std::shared_ptr<UniqueFd> folder;
        if (const auto seen = seenFolders.find(parent); seen != seenFolders.end()) {
            auto [entry, fresh] = opened.try_emplace(parent);
            Held& held = entry->second;
            if (fresh) {
                int code = 0;
                UniqueFd place = openPlaceOf(*context.fileSystem, item, false, code).folder;
                held.another = place && isAnotherFolder(*context.fileSystem, place.get(), seen->second);
                if (place) held.folder = std::make_shared<UniqueFd>(std::move(place));
            }
            if (held.another) {
                // It gives the archive nothing, and an archive without the user's items would
                // look complete.
                report.failures.emplace_back(item, FileOperationError::itemMissing(item));
                c.unreadable = true;
                continue;
            }
            folder = held.folder;
        }
        const std::string name = lastPathComponent(item.native());
        roots.emplace_back(folder ? scan.add(folder, name, item, context.fileSystem, *context.cancellation, options)
                                  : scan.add(item, context.fileSystem, *context.cancellation, options),
                           name);
        if (scan.cancelled()) return;
    }
    std::vector<std::vector<std::size_t>> children(scan.size());
    for (std::size_t i = 0; i < scan.size(); ++i)
        if (!scan[i].isRoot()) children[scan[i].parent].push_back(i);

    // Stored names (without a folder's final "/") and the items that have them: two items must
    // never be stored under one name, or one of them could not be extracted.
    std::unordered_map<std::string, std::size_t> stored;
    for (const auto& root : roots) {
        std::vector<std::pair<std::size_t, std::string>> stack{root};
        while (!stack.empty()) {
            auto [index, name] = std::move(stack.back());
            stack.pop_back();
            const ScannedItem& item = scan[index];
            // A folder that holds itself through a mount is stored empty, as a copy makes it: what
            // it holds is in the archive already, above it.
            const bool loop = item.error == ELOOP && !item.isRoot();
            if (loop) report.failures.emplace_back(scan.pathOf(index), FileOperationError::fileSystemLoop(scan.pathOf(index)));
            if (item.error != 0 && !loop) {
                if (item.isRoot() && item.error == ENOENT) {
                    report.failures.emplace_back(scan.pathOf(index), FileOperationError::itemMissing(scan.pathOf(index)));
                } else {
                    report.failures.emplace_back(scan.pathOf(index),
                                                 FileOperationError::system(item.error, SystemAction::read, scan.pathOf(index)));
                    c.unreadable = true;
                }
                continue;
            }
            Entry::Kind kind;
            if (item.isLink()) kind = Entry::Kind::link;
            else if (item.isFile()) kind = Entry::Kind::file;
            else if (item.isFolder()) kind = Entry::Kind::folder;
            else {
                report.failures.emplace_back(scan.pathOf(index), ZipError::specialFile(scan.pathOf(index)));
                continue;
            }
            auto [path, flags] = storedName(name);
            auto [taken, fresh] = stored.emplace(path, index);
            if (!fresh) {
                report.failures.emplace_back(scan.pathOf(index),
                                             ZipError::duplicateName(scan.pathOf(index), scan.pathOf(taken->second)));
                continue;
            }
            if (kind != Entry::Kind::folder) {
                c.bytes += static_cast<std::int64_t>(item.status.stx_size);  // a link's target is its data
                c.entries.push_back({index, std::move(path), flags, kind});
                continue;
            }
            c.entries.push_back({index, path + "/", flags, kind});
            auto& inside = children[index];
            std::sort(inside.begin(), inside.end(),
                      [&](std::size_t a, std::size_t b) { return scan[a].name > scan[b].name; });
            for (std::size_t child : inside) stack.emplace_back(child, name + "/" + scan[child].name);
        }
    }
}

// Everything one compression needs while it writes entries.
struct Writer {
    FileSystem& fs;
    const TreeScan& scan;
    ArchiveOutput& out;
    const OperationContext& context;
    FolderChain folders{scan, fs, [this](int parentFd, std::size_t index) {
                            return fs.openAt(parentFd, scan[index].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                        }};
    DeflateStream deflate{true};
    std::unique_ptr<std::uint8_t[]> readBuffer{new std::uint8_t[readSize]};

    // The folder that holds an item and the item's name there; a root is reached by its path.
    std::pair<int, const char*> place(std::size_t index) {
        const ScannedItem& item = scan[index];
        if (item.isRoot()) return {scan.rootFolder(index), item.name.c_str()};
        int folder = folders.folder(item.parent);
        if (folder < 0) throw FileOperationError::system(errno, SystemAction::read, scan.pathOf(item.parent));
        return {folder, item.name.c_str()};
    }

    CentralRecord write(const Entry& entry, const std::function<void(std::uint64_t)>& onBytes) {
        const ScannedItem& item = scan[entry.item];
        const auto& name = entry.path;
        if (name.size() > 0xFFFF) throw FileOperationError::system(ENAMETOOLONG, SystemAction::read, scan.pathOf(entry.item));
        CentralRecord record{name,
                             entry.flags,
                             0,
                             DOSDate::encode(item.status.stx_mtime.tv_sec),
                             timestampField(item.status.stx_mtime.tv_sec),
                             0,
                             0,
                             0,
                             item.status.stx_mode,
                             0};
        record.offset = static_cast<std::uint32_t>(out.offset());
        if (entry.kind == Entry::Kind::file) record.method = 8;
        out.beginEntry();

        ByteWriter header;
        header.u32(0x04034b50);
        header.u16(20);
        header.u16(record.flags);
        header.u16(record.method);
        header.u16(record.when.time);
        header.u16(record.when.date);
        header.u32(0);  // CRC and sizes follow the data, patched in below
        header.u32(0);
        header.u32(0);
        header.u16(static_cast<std::uint16_t>(name.size()));
        header.u16(static_cast<std::uint16_t>(record.extra.size()));
        header.append(bytesOf(name));
        header.append(record.extra);
        out.write(header.bytes);

        CRC32 crc;
        std::uint64_t compressed = 0, uncompressed = 0;
        if (entry.kind == Entry::Kind::link) {
            // Some file systems report no size for their links; no target is longer than PATH_MAX.
            std::string target(std::max<std::size_t>(static_cast<std::size_t>(item.status.stx_size), PATH_MAX) + 1, '\0');
            auto [folder, itemName] = place(entry.item);
            ssize_t n = fs.readLinkAt(folder, itemName, target.data(), target.size());
            if (n < 0) throw FileOperationError::system(errno, SystemAction::read, scan.pathOf(entry.item));
            // A target that fills the buffer may have been cut short; never store half a target.
            if (static_cast<std::size_t>(n) == target.size())
                throw FileOperationError::system(EAGAIN, SystemAction::read, scan.pathOf(entry.item));
            target.resize(static_cast<std::size_t>(n));
            crc.update(bytesOf(target));
            out.write(bytesOf(target));
            compressed = uncompressed = target.size();
        } else if (entry.kind == Entry::Kind::file) {
            std::string shown = entry.path;
            if (item.status.stx_size >= limit32) throw ZipError::tooLarge(shown);
            auto [folder, itemName] = place(entry.item);
            // Never through a link, and never waiting on a pipe that took the file's place.
            UniqueFd file(fs.openAt(folder, itemName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
            if (!file) throw FileOperationError::system(errno, SystemAction::read, scan.pathOf(entry.item));
            deflate.reset();
            if (context.isCancelled()) throw Cancelled{};
            auto sink = [&](std::span<const std::uint8_t> block) {
                out.write(block);
                compressed += block.size();
            };
            for (;;) {
                ssize_t n = fs.read(file.get(), readBuffer.get(), readSize);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw FileOperationError::system(errno, SystemAction::read, scan.pathOf(entry.item));
                }
                std::span<const std::uint8_t> piece(readBuffer.get(), static_cast<std::size_t>(n));
                crc.update(piece);
                uncompressed += piece.size();
                deflate.process(piece, piece.empty(), sink);
                onBytes(uncompressed);
                if (piece.empty()) break;
                if (uncompressed >= limit32) throw ZipError::tooLarge(shown);  // it grew while we read
                if (context.isCancelled()) throw Cancelled{};
            }
            if (compressed >= limit32) throw ZipError::tooLarge(shown);
        }
        record.crc = crc.value();
        record.compressed = static_cast<std::uint32_t>(compressed);
        record.uncompressed = static_cast<std::uint32_t>(uncompressed);
        ByteWriter sizes;
        sizes.u32(record.crc);
        sizes.u32(record.compressed);
        sizes.u32(record.uncompressed);
        out.patch(record.offset + 14, sizes.bytes);
        return record;
    }
};

std::vector<std::uint8_t> centralDirectory(const std::vector<CentralRecord>& records) {
    ByteWriter w;
    for (const auto& r : records) {
        w.u32(0x02014b50);
        w.u16(0x0314);  // made by Unix, version 2.0
        w.u16(20);
        w.u16(r.flags);
        w.u16(r.method);
        w.u16(r.when.time);
        w.u16(r.when.date);
        w.u32(r.crc);
        w.u32(r.compressed);
        w.u32(r.uncompressed);
        w.u16(static_cast<std::uint16_t>(r.path.size()));
        w.u16(static_cast<std::uint16_t>(r.extra.size()));
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u32(r.mode << 16 | (S_ISDIR(r.mode) ? 0x10 : 0));
        w.u32(r.offset);
        w.append(bytesOf(r.path));
        w.append(r.extra);
    }
    return std::move(w.bytes);
}

std::vector<std::uint8_t> endRecord(std::size_t count, std::uint32_t size, std::uint32_t offset) {
    ByteWriter w;
    w.u32(0x06054b50);
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<std::uint16_t>(count));
    w.u16(static_cast<std::uint16_t>(count));
    w.u32(size);
    w.u32(offset);
    w.u16(0);
    return std::move(w.bytes);
}

// How many entries the tally counts: a folder counts in the items it holds, as in a copy.
std::int64_t countedEntries(const Collection& collection) {
    return std::count_if(collection.entries.begin(), collection.entries.end(), [&](const Entry& e) {
        const ScannedItem& item = collection.scan[e.item];
        return e.kind != Entry::Kind::folder || item.endBelow == item.firstBelow;
    });
}

// The folder the archive goes into, opened once the archive's name is known to be free there and
// allowed on its volume, and is the folder the user saw there; none, with the failure in the
// report, otherwise.
UniqueFd archiveFolder(FileSystem& fs, const Path& archive, const std::string& name,
                       const std::map<Path, FileIdentity>& seenFolders, OperationReport& report) {
    const Path parent = archive.parent_path();
    UniqueFd folder(openToWriteInto(fs, AT_FDCWD, parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY));
    struct stat st;
    if (!folder) {
        report.failures.emplace_back(archive, FileOperationError::system(errno, SystemAction::createArchive, archive));
        return folder;
    }
    if (const auto seen = seenFolders.find(parent);
        seen != seenFolders.end() && isAnotherFolder(fs, folder.get(), seen->second)) {
        report.failures.emplace_back(archive, FileOperationError::system(ENOENT, SystemAction::createArchive, archive));
        return UniqueFd();
    }
    if (fs.statAt(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        report.failures.emplace_back(archive, FileOperationError::itemExists(name));
        return UniqueFd();
    }
    // Before anything is written: the archive would otherwise be written whole under a hidden name
    // and then be refused its own.
    if (auto refusal = fs.volumeKind(folder.get()).refusalOfName(name)) {
        report.failures.emplace_back(archive, FileOperationError::volumeCannotHold(*refusal));
        return UniqueFd();
    }
    return folder;
}

// Writes every entry in order, telling the progress, and gives their records for the central
// directory. `failing` names the entry being written, for an error that stops it.
std::vector<CentralRecord> writeEntries(Writer& writer, const Collection& collection, const OperationContext& context,
                                        Path& failing) {
    auto& progress = *context.progress;
    std::vector<CentralRecord> records;
    records.reserve(collection.entries.size());
    std::int64_t doneBytes = 0;
    for (const auto& entry : collection.entries) {
        if (context.isCancelled()) throw Cancelled{};
        failing = collection.scan.pathOf(entry.item);
        progress.update([&](OperationProgress& p) { p.currentPath = failing.native(); });
        auto record = writer.write(entry, [&](std::uint64_t bytes) {
            progress.update([&](OperationProgress& p) { p.completedBytes = doneBytes + static_cast<std::int64_t>(bytes); });
        });
        doneBytes += record.uncompressed;
        records.push_back(std::move(record));
        progress.update([&](OperationProgress& p) {
            p.completedItems += 1;
            p.completedBytes = doneBytes;
        });
    }
    return records;
}

// Ends the archive with its central directory, puts it on disk and gives it its name.
void publish(ArchiveOutput& out, UnseenFile& file, const std::vector<CentralRecord>& records, FileSystem& fs,
             int folder, const std::string& name, const Path& archive) {
    const std::uint64_t directoryOffset = out.offset();
    const auto directory = centralDirectory(records);
    out.write(directory);
    out.writeEnd(endRecord(records.size(), static_cast<std::uint32_t>(directory.size()),
                           static_cast<std::uint32_t>(directoryOffset)));
    out.sync();
    if (int code = file.publish()) {
        if (code == EEXIST) throw FileOperationError::itemExists(name);
        throw FileOperationError::system(code, SystemAction::createArchive, archive);
    }
    fs.sync(folder);  // the new name on disk too
}

}  // namespace

namespace detail {

OperationReport compress(const std::vector<Path>& items, const Path& archive, const OperationContext& context,
                         const std::map<Path, FileIdentity>& seenFolders, std::uint64_t formatLimit) {
    OperationReport report;
    FileSystem& fs = *context.fileSystem;
    context.progress->update([](OperationProgress& p) { p.phase = OperationProgress::Phase::preparing; });

    Collection collection;
    collect(items, seenFolders, context, collection, report);
    // Every item met, those that could not go in too; none is in the archive until it is whole.
    const std::int64_t counted = countedEntries(collection);
    report.tally = {OperationReport::Tally::Work::archived, 0, counted + static_cast<std::int64_t>(report.failures.size())};
    if (collection.scan.cancelled()) {
        report.cancelled = true;
        return report;
    }
    if (collection.unreadable) return report;
    if (collection.entries.size() > maximumEntries) {
        report.abortReason = ZipError::zip64Unsupported().message();
        return report;
    }
    context.progress->update([&](OperationProgress& p) {
        p.totalItems = static_cast<std::int64_t>(collection.entries.size());
        p.totalBytes = collection.bytes;
        p.phase = OperationProgress::Phase::working;
    });

    const std::string name = lastPathComponent(archive.native());
    const UniqueFd folder = archiveFolder(fs, archive, name, seenFolders, report);
    if (!folder) return report;
    // Unseen until complete: an interrupted run leaves nothing that looks like a finished archive.
    UnseenFile file(fs, folder.get(), name, O_WRONLY, 0644);
    if (file.fd() < 0) {
        report.failures.emplace_back(archive, FileOperationError::system(file.error(), SystemAction::createArchive, archive));
        return report;
    }

    Path failing = archive;  // whose failure an error is: the entry being written, else the archive
    try {
        ArchiveOutput out(fs, file.fd(), archive, std::min(formatLimit, limit32),
                          fs.volumeKind(folder.get()).family != VolumeKind::Family::other);
        Writer writer{fs, collection.scan, out, context};
        const auto records = writeEntries(writer, collection, context, failing);
        failing = archive;
        publish(out, file, records, fs, folder.get(), name, archive);
        report.completed.push_back({items.empty() ? archive : items.front(), archive});
        report.tally->done = counted;
        report.undoChanges.push_back(UndoChange::created(archive));
    } catch (const Cancelled&) {
        report.cancelled = true;
    } catch (const ZipError& e) {
        report.abortReason = e.message();
    } catch (...) {
        report.failures.emplace_back(failing, std::current_exception());
    }
    return report;
}

}  // namespace detail

OperationReport compress(const std::vector<Path>& items, const Path& archive, const OperationContext& context,
                         const std::map<Path, FileIdentity>& seenFolders) {
    return detail::compress(items, archive, context, seenFolders, limit32);
}

}  // namespace varomel::ZipWriter
