#pragma once

#include "core/model/Error.h"
#include "core/operations/CancellationToken.h"
#include "core/operations/OperationProgressTracker.h"
#include "core/operations/OperationReport.h"

#include <cstdint>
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

    std::string name;  // UTF-8 (decoded from code page 437 when the stored bytes are not UTF-8)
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

    std::uint32_t unixMode() const { return madeByUnix ? externalAttributes >> 16 : 0; }
    bool isEncrypted() const { return flags & 1; }
    bool hasLinkType() const;
    Kind kind() const;

    bool operator==(const Entry&) const = default;
};

// Link targets longer than this are refused before they are read.
inline constexpr std::uint32_t maximumLinkTarget = 1024;

// The central directory of the archive open on fd, in stored order. Throws ZipError::notAZip for
// anything that is not a readable directory, ZipError::zip64Unsupported for ZIP64 markers, and the
// FileOperationError of a failed read (which names archivePath).
std::vector<Entry> entries(int fd, const Path& archivePath);

// The components under which an entry is extracted, or none when its name is absolute, holds
// "..", holds NUL, or has no component at all. Backslashes count as separators.
std::optional<std::vector<std::string>> safeComponents(const std::string& name);

// Whether a link at linkComponents with this target stays inside the extracted tree: never
// absolute, never climbing to or above minimumDepth, never passing through any of linkPaths (the
// archive's link entries, each joined with "/"), itself included.
bool linkStaysInside(const std::vector<std::string>& linkComponents, const std::string& target,
                     const std::set<std::string>& linkPaths, std::size_t minimumDepth);

// Extracts the archive into the destination folder. Everything is first written into a hidden
// staging folder there; one exclusive rename then puts the result in place under a free name: the
// archive's single top-level item, or a folder named after the archive holding its several items.
// Never throws: refused entries are failures of the report and the others are still extracted.
// Unless it became the result, the staging folder never outlives the call.
OperationReport extract(const Path& archive, const Path& destination, const CancellationToken& cancellation,
                        OperationProgressTracker& progress);

}  // namespace ZipReader
}  // namespace varomel
