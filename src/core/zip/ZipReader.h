#pragma once

#include "core/model/Error.h"
#include "core/model/FileIdentity.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"
#include "core/platform/FileSystem.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varomel {

// Reading ZIP archives. Archives are hostile input: nothing here trusts a size, an offset, a name or
// a link target without checking it.
namespace ZipReader {

// One central directory record.
struct Entry {
    enum class Kind { folder, link, file };

    // The Unicode Path field's name where the field matches the stored bytes; else the stored
    // bytes when they are UTF-8 or the entry was made on Unix (such tools store the file system's
    // bytes, whatever the UTF-8 flag says), else those bytes decoded from code page 437.
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localHeaderOffset = 0;
    std::uint32_t externalAttributes = 0;
    bool madeByUnix = false;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    // Seconds since the epoch, from the extended timestamp field, else the NTFS field: unlike
    // the DOS words, a true point in time, to the second and before 1980 too.
    std::optional<std::int64_t> unixModified;

    std::uint32_t unixMode() const { return madeByUnix ? externalAttributes >> 16 : 0; }
    bool isEncrypted() const { return flags & 1; }
    bool hasLinkType() const;
    Kind kind() const;
    // When the entry was last modified, as precisely as the archive tells; none when its DOS
    // words name no time at all.
    std::optional<std::chrono::system_clock::time_point> modified() const;

    bool operator==(const Entry&) const = default;
};

// Link targets longer than this are refused before they are read.
inline constexpr std::uint32_t maximumLinkTarget = 1024;

// Entries more folders deep than this are refused before anything is made for them. No tree that
// people build comes near it; an archive that does was made to wear out whatever opens it, and
// most programs that walk folders would fail on what it leaves.
inline constexpr std::size_t maximumDepth = 1024;

// The central directory of the archive open on fd, in stored order: every record the directory
// holds, however many the end record counts. Throws ZipError::notAZip for anything that is not a
// readable directory (one holding fewer records than counted included), ZipError::zip64Unsupported
// for ZIP64 markers, and the FileOperationError of a failed read (which names archivePath).
std::vector<Entry> entries(int fd, const Path& archivePath, FileSystem& fileSystem = *FileSystem::system());

// An entry and where its data begins, as its local header tells.
struct Located {
    Entry entry;
    // None when no local header stands where the entry says: reading the entry fails as damaged.
    std::optional<std::uint64_t> dataOffset;
};

struct LocatedEntries {
    std::vector<Located> entries;
    // Bytes in front of the archive that its offsets do not count (a self-extracting program put
    // before it without adjusting them); the archive is read after them.
    std::uint64_t dataInFront = 0;
    // The number of entries the end record gives, which may be less than the entries listed: a
    // count past 65,535 kept only its low 16 bits.
    std::uint16_t declaredCount = 0;
};

// The entries, in stored order, once the archive is known to hold each entry's bytes once, with
// the time of a local header where the central record gives none. Throws ZipError::notAZip (the
// archive is damaged) when the local headers and data of two entries overlap, when those of an
// entry reach into the central directory or its end record, or when a local header names another
// item than its central record; otherwise fails as `entries` does.
LocatedEntries locatedEntries(int fd, const Path& archivePath, FileSystem& fileSystem = *FileSystem::system());

// The components under which an entry is extracted, or none when its name is absolute, holds
// "..", holds NUL, or has no component at all. A backslash separates components only in names not
// made on Unix, where it cannot be part of a name; on Unix it is an ordinary character.
std::optional<std::vector<std::string>> safeComponents(const std::string& name, bool madeOnUnix = false);

// Whether a link at linkComponents with this target stays inside the extracted tree: never
// absolute, never climbing to or above minimumDepth, never passing through any of linkPaths (the
// archive's link entries, each joined with "/"), itself included.
bool linkStaysInside(const std::vector<std::string>& linkComponents, const std::string& target,
                     const std::set<std::string>& linkPaths, std::size_t minimumDepth);

// Extracts the archive into the destination folder. Everything is first written into a hidden
// staging folder there; one exclusive rename then puts the result in place under a free name: the
// archive's single top-level item, or a folder named after the archive holding its several items.
// Never throws: refused entries are failures of the report and the others are still extracted; a
// full volume stops the extraction with nothing placed. A destination that is a symbolic link is
// refused, never followed. Unless it became the result, the staging folder never outlives the call.
// `seenFolders` holds folders as the user saw them (a pane's listed folder, by its path): an
// archive's folder or a destination found to be another folder when opened is not used.
OperationReport extract(const Path& archive, const Path& destination, const OperationContext& context,
                        const std::map<Path, FileIdentity>& seenFolders = {});

}  // namespace ZipReader
}  // namespace varomel
