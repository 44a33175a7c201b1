#include "core/zip/ZipWriter.h"

#include "core/model/FileOperationError.h"
#include "core/platform/UniqueFd.h"
#include "core/zip/CRC32.h"
#include "core/zip/DOSDate.h"
#include "core/zip/DeflateStream.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace varomel::ZipWriter {
namespace {

constexpr std::uint32_t limit32 = 0xFFFFFFFFu;
constexpr std::size_t maximumEntries = 65534;  // 65,535 is the ZIP64 marker
constexpr std::size_t readSize = 1 << 20;
constexpr std::uint16_t utf8Flag = 0x0800;

struct Entry {
    enum class Kind { folder, file, link };
    Path source;
    std::string path;  // bytes as the file system gave them, "/" between components
    Kind kind;
};

struct CentralRecord {
    std::string path;  // as stored
    std::uint16_t flags;
    std::uint16_t method;
    DOSDate::Words when;
    std::uint32_t crc;
    std::uint32_t compressed;
    std::uint32_t uncompressed;
    std::uint32_t mode;
    std::uint32_t offset;
};

struct Cancelled {};

// Names that are UTF-8 are stored in precomposed form with the UTF-8 flag; other byte strings go in
// unchanged with the flag clear, so they come back as the same bytes where a reader keeps them.
std::pair<std::string, std::uint16_t> storedName(const std::string& bytes) {
    if (!isValidUTF8(bytes)) return {bytes, 0};
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return {bytes, utf8Flag};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return {bytes, utf8Flag};
    icu::UnicodeString normalised = nfc->normalize(icu::UnicodeString::fromUTF8(bytes), status);
    if (U_FAILURE(status)) return {bytes, utf8Flag};
    std::string out;
    normalised.toUTF8String(out);
    return {out, utf8Flag};
}

// The archive being written, with a buffer so that the many small headers and files of a large
// tree do not each cost a system call. Header fields that are only known after the data are
// patched in the buffer while they are still there, and in the file otherwise.
class ArchiveOutput {
public:
    ArchiveOutput(int fd, Path path) : fd_(fd), path_(std::move(path)) { buffer_.reserve(capacity); }

    std::uint64_t offset() const { return flushed_ + buffer_.size(); }

    void write(std::span<const std::uint8_t> bytes) {
        if (buffer_.size() + bytes.size() > capacity) flush();
        if (bytes.size() >= capacity) {
            writeAll(bytes);
            flushed_ += bytes.size();
        } else {
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        }
    }

    void patch(std::uint64_t at, std::span<const std::uint8_t> bytes) {
        // A structure is written in one piece and the buffer is only ever flushed whole, so the
        // patched bytes are either all still in the buffer or all in the file.
        if (at >= flushed_) {
            std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(at - flushed_));
            return;
        }
        ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n != static_cast<ssize_t>(bytes.size())) fail(n < 0 ? errno : EIO);
    }

    void flush() {
        writeAll(buffer_);
        flushed_ += buffer_.size();
        buffer_.clear();
    }

    void sync() {
        flush();
        if (::fsync(fd_) != 0) fail();
    }

private:
    static constexpr std::size_t capacity = 1 << 20;

    void writeAll(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(n == 0 ? EIO : errno);
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
    }
    [[noreturn]] void fail(int code = errno) { throw FileOperationError::system(code, SystemAction::writeInto, path_); }

    int fd_;
    Path path_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t flushed_ = 0;
};

void collect(const Path& url, const std::string& base, std::vector<Entry>& entries, std::int64_t& bytes,
             OperationReport& report) {
    struct stat st;
    if (::lstat(url.c_str(), &st) != 0) {
        report.failures.emplace_back(url, FileOperationError::itemMissing(url));
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        entries.push_back({url, base, Entry::Kind::link});
        bytes += st.st_size;  // the target's length: it is written as the entry's data
    } else if (S_ISREG(st.st_mode)) {
        entries.push_back({url, base, Entry::Kind::file});
        bytes += st.st_size;
    } else if (S_ISDIR(st.st_mode)) {
        entries.push_back({url, base + "/", Entry::Kind::folder});
        std::vector<std::string> names;
        // A folder that cannot be listed is stored empty rather than failing the archive.
        if (DIR* dir = ::opendir(url.c_str())) {
            while (dirent* d = ::readdir(dir)) {
                if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.emplace_back(d->d_name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) collect(url / name, base + "/" + name, entries, bytes, report);
    } else {
        report.skipped.push_back(url);
    }
}

// Everything one compression needs while it writes entries.
struct Writer {
    ArchiveOutput& out;
    const CancellationToken& cancellation;
    DeflateStream deflate{true};
    std::unique_ptr<std::uint8_t[]> readBuffer{new std::uint8_t[readSize]};

    CentralRecord write(const Entry& entry, const std::function<void(std::uint64_t)>& onBytes) {
        struct stat st;
        if (::lstat(entry.source.c_str(), &st) != 0) throw FileOperationError::system(errno, SystemAction::read, entry.source);
        auto [name, flags] = storedName(entry.path);
        if (name.size() > 0xFFFF) throw FileOperationError::system(ENAMETOOLONG, SystemAction::read, entry.source);
        CentralRecord record{name, flags, 0, DOSDate::encode(st.st_mtim.tv_sec), 0, 0, 0, st.st_mode, 0};
        if (out.offset() >= limit32) throw ZipError::zip64Unsupported();
        record.offset = static_cast<std::uint32_t>(out.offset());
        if (entry.kind == Entry::Kind::file) record.method = 8;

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
        header.u16(0);
        header.append(bytesOf(name));
        out.write(header.bytes);

        CRC32 crc;
        std::uint64_t compressed = 0, uncompressed = 0;
        if (entry.kind == Entry::Kind::link) {
            // Some file systems report no size for their links; no target is longer than PATH_MAX.
            std::string target(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), PATH_MAX) + 1, '\0');
            ssize_t n = ::readlink(entry.source.c_str(), target.data(), target.size());
            if (n < 0) throw FileOperationError::system(errno, SystemAction::read, entry.source);
            // A target that fills the buffer may have been cut short; never store half a target.
            if (static_cast<std::size_t>(n) == target.size()) throw FileOperationError::system(EAGAIN, SystemAction::read, entry.source);
            target.resize(static_cast<std::size_t>(n));
            crc.update(bytesOf(target));
            out.write(bytesOf(target));
            compressed = uncompressed = target.size();
        } else if (entry.kind == Entry::Kind::file) {
            if (static_cast<std::uint64_t>(st.st_size) >= limit32) throw ZipError::tooLarge(entry.path);
            UniqueFd file(::open(entry.source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!file) throw FileOperationError::system(errno, SystemAction::read, entry.source);
            deflate.reset();
            if (cancellation.isCancelled()) throw Cancelled{};
            auto sink = [&](std::span<const std::uint8_t> block) {
                out.write(block);
                compressed += block.size();
            };
            for (;;) {
                ssize_t n = ::read(file.get(), readBuffer.get(), readSize);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw FileOperationError::system(errno, SystemAction::read, entry.source);
                }
                std::span<const std::uint8_t> piece(readBuffer.get(), static_cast<std::size_t>(n));
                crc.update(piece);
                uncompressed += piece.size();
                deflate.process(piece, piece.empty(), sink);
                onBytes(uncompressed);
                if (piece.empty()) break;
                if (uncompressed >= limit32) throw ZipError::tooLarge(entry.path);  // it grew while we read
                if (cancellation.isCancelled()) throw Cancelled{};
            }
            if (compressed >= limit32) throw ZipError::tooLarge(entry.path);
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
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u32(r.mode << 16 | (S_ISDIR(r.mode) ? 0x10 : 0));
        w.u32(r.offset);
        w.append(bytesOf(r.path));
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

}  // namespace

OperationReport compress(const std::vector<Path>& items, const Path& archive, const CancellationToken& cancellation,
                         OperationProgressTracker& progress) {
    OperationReport report;
    progress.update([](OperationProgress& p) { p.phase = OperationProgress::Phase::preparing; });

    std::vector<Entry> entries;
    std::int64_t totalBytes = 0;
    for (const auto& item : items) collect(item, lastPathComponent(item.native()), entries, totalBytes, report);
    if (entries.size() > maximumEntries) {
        report.abortReason = ZipError::zip64Unsupported().message();
        return report;
    }
    progress.update([&](OperationProgress& p) {
        p.totalItems = static_cast<std::int64_t>(entries.size());
        p.totalBytes = totalBytes;
        p.phase = OperationProgress::Phase::working;
    });

    UniqueFd fd(::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) {
        if (errno == EEXIST) report.failures.emplace_back(archive, FileOperationError::itemExists(lastPathComponent(archive)));
        else report.failures.emplace_back(archive, FileOperationError::system(errno, SystemAction::createArchive, archive));
        return report;
    }

    bool complete = false;
    Path failing = archive;  // whose failure an error is: the entry being written, else the archive
    try {
        ArchiveOutput out(fd.get(), archive);
        Writer writer{out, cancellation};
        std::vector<CentralRecord> records;
        records.reserve(entries.size());
        std::int64_t doneBytes = 0;
        for (const auto& entry : entries) {
            if (cancellation.isCancelled()) throw Cancelled{};
            failing = entry.source;
            progress.update([&](OperationProgress& p) { p.currentPath = entry.source.native(); });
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

        failing = archive;
        std::uint64_t cdOffset = out.offset();
        auto directory = centralDirectory(records);
        if (cdOffset + directory.size() >= limit32) throw ZipError::zip64Unsupported();
        out.write(directory);
        out.write(endRecord(records.size(), static_cast<std::uint32_t>(directory.size()),
                            static_cast<std::uint32_t>(cdOffset)));
        out.sync();
        complete = true;
        report.completed.push_back({items.empty() ? archive : items.front(), archive});
        report.undoChanges.push_back(UndoChange::created(archive));
    } catch (const Cancelled&) {
        report.cancelled = true;
    } catch (const ZipError& e) {
        report.abortReason = e.message();
    } catch (...) {
        report.failures.emplace_back(failing, std::current_exception());
    }
    fd.close();
    if (!complete) ::unlink(archive.c_str());
    return report;
}

}  // namespace varomel::ZipWriter
