#pragma once

// Hand-built archives, so that tests can say exactly which field of which record is wrong.

#include "core/zip/ZipBytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varomel::test {

struct RawEntry {
    std::string name;
    std::string data;          // stored as given (already compressed when method is 8)
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t unixMode = 0100644;
    std::uint8_t madeBy = 3;   // 3 = Unix
    std::uint32_t dosAttributes = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = (1 << 5) | 1;  // 1 January 1980
    std::optional<std::uint32_t> crc;       // default: CRC of data as stored
    std::optional<std::uint32_t> uncompressedSize;  // default: data's size
    std::optional<std::uint32_t> centralCompressedSize;
    std::optional<std::uint32_t> centralOffset;
    std::optional<std::string> localName;  // default: name
    std::string extra;  // extra fields, the same in both headers
    std::string localExtra;  // extra fields of the local header alone, after those
    // Written as a writer that streams writes it: a local header without CRC and sizes, marked
    // for ZIP64, and a data descriptor after the data.
    bool streamed = false;
};

struct RawArchive {
    std::vector<RawEntry> entries;
    std::string comment;
    std::optional<std::uint16_t> count;
    std::optional<std::uint32_t> directorySize;
    std::optional<std::uint32_t> directoryOffset;
    bool directoryReversed = false;  // the central records list the entries last first
    // Bytes put in front of the finished archive (a self-extracting program) without adjusting
    // its offsets, which still count from the archive's own start.
    std::string dataInFront;

    std::string bytes() const;
};

// Raw DEFLATE data of a text, for entries with method 8.
std::string deflated(const std::string& plain);
std::uint32_t crcOf(const std::string& data);
// A method-8 entry holding plain, with its CRC and size.
RawEntry deflatedEntry(std::string name, const std::string& plain);
// The extended timestamp field holding a modification time, as other tools write it in the
// central directory: 32 bits, which writers fill with the low bits of a time past 2038.
std::string timestampField(std::uint32_t modified);
// An extra field of any kind: its id, its size and the bytes.
std::string extraField(std::uint16_t id, const std::string& data);

}  // namespace varomel::test
