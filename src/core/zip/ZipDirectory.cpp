// Reading the archive's directory and the name and link rules that extraction relies on.
#include "core/zip/ZipReader.h"

#include "core/model/FileOperationError.h"
#include "core/zip/CRC32.h"
#include "core/zip/DOSDate.h"
#include "core/zip/ZipBytes.h"
#include "core/zip/ZipError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace varomel::ZipReader {
namespace {

constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t centralRecordSize = 46;
constexpr std::size_t endSearchSpan = endRecordSize + 0xFFFF;  // the record plus the longest comment
// Bytes of a local header's extra field read along with the header when they may be needed.
constexpr std::size_t localExtraRead = 256;

// Reads count bytes at offset; fewer come back only at the end of the file.
std::vector<std::uint8_t> readAt(FileSystem& fs, int fd, const Path& path, std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = fs.readAt(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileOperationError::system(errno, SystemAction::read, path);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string decodeName(const std::string& bytes, bool madeByUnix) {
    // The UTF-8 flag is not trusted either way: tools set it on names that are not UTF-8 (some
    // Unix tools on every name, whatever its bytes) and leave it clear on names that are.
    if (isValidUTF8(bytes)) return bytes;
    // Unix tools store the file system's own bytes: those bytes are the name, so that it comes
    // back as it was.
    if (madeByUnix) return bytes;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cp437 = ucnv_open("ibm-437", &status);
    std::string out;
    if (U_SUCCESS(status)) {
        icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), cp437, status);
        ucnv_close(cp437);
        if (U_SUCCESS(status)) return text.toUTF8String(out);
    }
    return icu::UnicodeString::fromUTF8(bytes).toUTF8String(out);
}

// The non-empty pieces of a "/"-separated text.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        if (slash > start) result.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return result;
}

// Calls visit(id, data) for each well-formed field among a record's extra fields, until it
// returns false; a field whose size runs past the end ends the walk.
template <typename Visit>
void eachExtraField(std::span<const std::uint8_t> extra, Visit visit) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        std::uint16_t id = le16(extra, at);
        std::size_t size = le16(extra, at + 2);
        at += 4;
        if (size > extra.size() - at) return;
        if (!visit(id, extra.subspan(at, size))) return;
        at += size;
    }
}

// Seconds between 1601, where NTFS counts from, and 1970.
constexpr std::int64_t ntfsEpochOffset = 11644473600;

// The modification time among a record's extra fields, in seconds since the epoch. The extended
// timestamp field (0x5455: a flags byte, then the times its low bits announce, modification first,
// each 32 bits in UTC) wins; else the NTFS field (0x000a: four reserved bytes, then tagged
// attributes, tag 1 holding the modification, access and creation times in 100 ns since 1601).
// The 32 bits of 0x5455 are read signed, as the field was first defined, unless the entry's own
// DOS date lies past 2038: writers store a later time as its low 32 bits, which read signed would
// fall before 1970, a time no DOS date after 2038 can stand for.
std::optional<std::int64_t> extraModified(std::span<const std::uint8_t> extra, std::uint16_t dosDate) {
    std::optional<std::int64_t> extended, ntfs;
    eachExtraField(extra, [&](std::uint16_t id, std::span<const std::uint8_t> data) {
        if (id == 0x5455 && data.size() >= 5 && (data[0] & 1)) {
            std::uint32_t bits = le32(data, 1);
            bool pastSigned = 1980 + (dosDate >> 9) >= 2038;
            extended = pastSigned ? std::int64_t(bits) : std::int64_t(static_cast<std::int32_t>(bits));
            return false;
        }
        if (id == 0x000a && !ntfs) {
            for (std::size_t at = 4; at + 4 <= data.size();) {
                std::uint16_t tag = le16(data, at);
                std::size_t size = le16(data, at + 2);
                at += 4;
                if (size > data.size() - at) break;
                if (tag == 1 && size >= 24) {
                    std::uint64_t ticks = std::uint64_t(le32(data, at)) | std::uint64_t(le32(data, at + 4)) << 32;
                    // Zero is a time no writer means: the field's way of saying "not recorded".
                    if (ticks != 0) {
                        std::int64_t seconds = static_cast<std::int64_t>(ticks / 10000000);
                        ntfs = seconds - ntfsEpochOffset;
                    }
                    break;
                }
                at += size;
            }
        }
        return true;
    });
    return extended ? extended : ntfs;
}

// The name of the Unicode Path field (0x7075: a version byte, the CRC-32 of the header's name
// bytes, then the name in UTF-8), which tools writing names in a code page add with the true name.
// It counts only while it still belongs to the header's name: a tool that renamed the entry
// without knowing the field leaves a CRC that no longer matches.
std::optional<std::string> unicodePath(std::span<const std::uint8_t> extra, const std::string& stored) {
    std::optional<std::string> name;
    eachExtraField(extra, [&](std::uint16_t id, std::span<const std::uint8_t> data) {
        if (id != 0x7075) return true;
        if (data.size() > 5 && data[0] == 1) {
            CRC32 crc;
            crc.update(bytesOf(stored));
            std::string text(reinterpret_cast<const char*>(data.data() + 5), data.size() - 5);
            if (crc.value() == le32(data, 1) && isValidUTF8(text)) name = std::move(text);
        }
        return false;
    });
    return name;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> Entry::modified() const {
    if (unixModified) return std::chrono::system_clock::time_point(std::chrono::seconds(*unixModified));
    return DOSDate::decode(dosTime, dosDate);
}

bool Entry::hasLinkType() const { return (unixMode() & S_IFMT) == S_IFLNK; }

Entry::Kind Entry::kind() const {
    std::uint32_t type = unixMode() & S_IFMT;
    // Tools on systems whose separator is a backslash end folder names with one, as they
    // separate the rest (safeComponents reads it the same way).
    bool endsInSeparator = !name.empty() && (name.back() == '/' || (name.back() == '\\' && !madeByUnix));
    if (endsInSeparator || type == S_IFDIR || (externalAttributes & 0x10)) return Kind::folder;
    if (type == S_IFLNK) return Kind::link;
    return Kind::file;
}

namespace {

// The central directory as read, with the stored name bytes (which a local header must repeat)
// and where the directory and its end record lie in the file.
struct Directory {
    std::vector<Entry> entries;
    std::vector<std::string> storedNames;
    std::uint64_t start = 0;  // the first byte of the central directory
    std::uint64_t end = 0;    // just past the end record
    std::uint64_t shift = 0;  // the data in front that the archive's offsets do not count
    std::uint16_t declaredCount = 0;  // the entries the end record counts
};

Directory readDirectory(int fd, const Path& archivePath, FileSystem& fs) {
    struct stat st;
    if (fs.statAt(fd, "", &st, AT_EMPTY_PATH) != 0) throw FileOperationError::system(errno, SystemAction::read, archivePath);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (size < endRecordSize) throw ZipError::notAZip();

    std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, endSearchSpan));
    auto tail = readAt(fs, fd, archivePath, size - tailSize, tailSize);
    if (tail.size() < endRecordSize) throw ZipError::notAZip();

    std::size_t p = tail.size() - endRecordSize;
    for (;;) {
        if (le32(tail, p) == endSignature) break;
        if (p == 0) throw ZipError::notAZip();
        --p;
    }
    std::uint16_t count = le16(tail, p + 10);
    std::uint32_t cdSize = le32(tail, p + 12);
    std::uint32_t cdOffset = le32(tail, p + 16);
    if (count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu) throw ZipError::zip64Unsupported();
    if (std::uint64_t(cdOffset) + cdSize > size) throw ZipError::notAZip();
    const std::uint64_t endAt = size - tail.size() + p;

    Directory result;
    auto directory = readAt(fs, fd, archivePath, cdOffset, cdSize);
    if (directory.size() != cdSize) throw ZipError::notAZip();  // the file shrank under us
    // Data put in front of a finished archive (a self-extracting program) moves everything, and a
    // tool that did not adjust the offsets leaves them counting from the archive's own start. The
    // directory then still ends where the end record begins: the distance is the data in front.
    if (count > 0 && std::uint64_t(cdOffset) + cdSize < endAt &&
        (directory.size() < 4 || le32(directory, 0) != centralSignature)) {
        auto moved = readAt(fs, fd, archivePath, endAt - cdSize, cdSize);
        if (moved.size() == cdSize && cdSize >= 4 && le32(moved, 0) == centralSignature) {
            result.shift = endAt - cdSize - cdOffset;
            directory = std::move(moved);
        }
    }

    result.start = cdOffset + result.shift;
    result.end = endAt + endRecordSize;
    result.declaredCount = count;
    // The records are read by the directory's size, one after another while their signature
    // follows: the end record's 16-bit count wrapped past 65,535 entries in archives of writers
    // that knew no ZIP64, and other writers miscount it. A directory that holds fewer records than
    // it counts has lost some: it is damaged.
    const std::size_t fewest = std::min<std::size_t>(count, directory.size() / centralRecordSize);
    result.entries.reserve(fewest);
    result.storedNames.reserve(fewest);
    std::size_t pos = 0;
    while (pos + 4 <= directory.size() && le32(directory, pos) == centralSignature) {
        if (directory.size() - pos < centralRecordSize) throw ZipError::notAZip();
        std::size_t n = le16(directory, pos + 28);
        std::size_t m = le16(directory, pos + 30);
        std::size_t k = le16(directory, pos + 32);
        if (pos + centralRecordSize + n > directory.size()) throw ZipError::notAZip();
        Entry e;
        e.compressedSize = le32(directory, pos + 20);
        e.uncompressedSize = le32(directory, pos + 24);
        e.localHeaderOffset = le32(directory, pos + 42);
        if (e.compressedSize == 0xFFFFFFFFu || e.uncompressedSize == 0xFFFFFFFFu ||
            e.localHeaderOffset == 0xFFFFFFFFu)
            throw ZipError::zip64Unsupported();
        e.madeByUnix = directory[pos + 5] == 3;
        e.flags = le16(directory, pos + 8);
        e.method = le16(directory, pos + 10);
        e.dosTime = le16(directory, pos + 12);
        e.dosDate = le16(directory, pos + 14);
        e.crc = le32(directory, pos + 16);
        e.externalAttributes = le32(directory, pos + 38);
        const char* nameStart = reinterpret_cast<const char*>(directory.data() + pos + centralRecordSize);
        std::string stored(nameStart, n);
        std::size_t extraStart = pos + centralRecordSize + n;
        std::span<const std::uint8_t> extra;
        if (extraStart + m <= directory.size()) extra = std::span<const std::uint8_t>(directory).subspan(extraStart, m);
        auto unicode = unicodePath(extra, stored);
        e.name = unicode ? std::move(*unicode) : decodeName(stored, e.madeByUnix);
        e.unixModified = extraModified(extra, e.dosDate);
        result.entries.push_back(std::move(e));
        result.storedNames.push_back(std::move(stored));
        pos += centralRecordSize + n + m + k;
    }
    if (result.entries.size() < count) throw ZipError::notAZip();
    return result;
}

}  // namespace

std::vector<Entry> entries(int fd, const Path& archivePath, FileSystem& fs) {
    return readDirectory(fd, archivePath, fs).entries;
}

LocatedEntries locatedEntries(int fd, const Path& archivePath, FileSystem& fs) {
    Directory directory = readDirectory(fd, archivePath, fs);
    LocatedEntries result;
    result.dataInFront = directory.shift;
    result.declaredCount = directory.declaredCount;
    result.entries.reserve(directory.entries.size());
    // What each entry occupies: its local header, name, extra field and data. An honest archive
    // stores every entry's bytes once, ahead of its directory; an archive that lists one payload
    // under many names, or quotes the next local header inside an entry's data, makes a few
    // kilobytes extract to gigabytes, each entry within its own declared size.
    struct Span {
        std::uint64_t start, end;
    };
    std::vector<Span> spans;
    spans.reserve(directory.entries.size());
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        Entry& entry = directory.entries[i];
        const std::string& name = directory.storedNames[i];
        const std::uint64_t at = entry.localHeaderOffset + directory.shift;
        // Some writers give the time only in the local header: its extra field is read with it,
        // in the same read where it is short (never past the directory, so never at the end of
        // the file, where a read comes back short and is tried again).
        std::size_t wanted = localHeaderSize + name.size();
        if (!entry.unixModified && at + wanted < directory.start)
            wanted += static_cast<std::size_t>(std::min<std::uint64_t>(localExtraRead, directory.start - at - wanted));
        auto header = readAt(fs, fd, archivePath, at, wanted);
        std::optional<std::uint64_t> dataOffset;
        // A header that is not there leaves the entry unlocated: its extraction fails on its own.
        if (header.size() >= localHeaderSize && le32(header, 0) == localSignature) {
            std::size_t n = le16(header, 26);
            std::size_t m = le16(header, 28);
            if (n != name.size() || header.size() < localHeaderSize + n ||
                !std::equal(name.begin(), name.end(), header.begin() + localHeaderSize,
                            [](char stored, std::uint8_t local) { return std::uint8_t(stored) == local; }))
                throw ZipError::notAZip();
            dataOffset = at + localHeaderSize + n + m;
            spans.push_back({at, *dataOffset + entry.compressedSize});
            if (!entry.unixModified && m > 0) {
                std::span<const std::uint8_t> extra(header);
                extra = extra.subspan(localHeaderSize + n);
                if (extra.size() < m) {
                    header = readAt(fs, fd, archivePath, at + localHeaderSize + n, m);
                    extra = header;
                }
                if (extra.size() >= m) entry.unixModified = extraModified(extra.first(m), entry.dosDate);
            }
        }
        result.entries.push_back({std::move(entry), dataOffset});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::uint64_t reached = 0;
    for (const auto& span : spans) {
        if (span.start < reached) throw ZipError::notAZip();
        if (span.start < directory.end && span.end > directory.start) throw ZipError::notAZip();
        reached = span.end;
    }
    return result;
}

std::optional<std::vector<std::string>> safeComponents(const std::string& name, bool madeOnUnix) {
    std::string path = name;
    if (!madeOnUnix)
        for (char& c : path)
            if (c == '\\') c = '/';
    if (!path.empty() && path.front() == '/') return std::nullopt;
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> components;
    for (auto& piece : pieces(path)) {
        if (piece == ".") continue;
        if (piece == "..") return std::nullopt;
        components.push_back(std::move(piece));
    }
    if (components.empty()) return std::nullopt;
    return components;
}

bool linkStaysInside(const std::vector<std::string>& linkComponents, const std::string& target,
                     const std::set<std::string>& linkPaths, std::size_t minimumDepth) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string::npos) return false;
    std::vector<std::string> stack(linkComponents.begin(), linkComponents.end() - (linkComponents.empty() ? 0 : 1));
    for (auto& piece : pieces(target)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (stack.size() <= minimumDepth) return false;
            stack.pop_back();
            continue;
        }
        stack.push_back(std::move(piece));
        if (!linkPaths.empty()) {
            std::string joined;
            for (const auto& c : stack) {
                if (!joined.empty()) joined += '/';
                joined += c;
            }
            if (linkPaths.count(joined)) return false;
        }
    }
    return true;
}

}  // namespace varomel::ZipReader
