/*
 * Builds ZIP archives in memory, field by field, from a list of entries. One pass over the entries
 * writes each local header with its data and collects a matching central record; the directory and
 * the end record follow once all offsets are known. Values given in the optional fields replace
 * the computed ones without any check, which is how a test gets an archive that contradicts
 * itself. The helpers prepare packed data, checksums and extra fields for those entries.
 */
#include "ZipTestArchive.h"

#include "core/zip/CRC32.h"
#include "core/zip/DeflateStream.h"

#include <algorithm>

namespace varomel::test {
std::uint32_t crcOf(const std::string& data) {
    CRC32 crc;
    crc.update(bytesOf(data));
    return crc.value();
}

std::string deflated(const std::string& plain) {
    std::string out;
    DeflateStream stream(true);
    auto sink = [&](std::span<const std::uint8_t> block) { out.append(block.begin(), block.end()); };
    stream.process(bytesOf(plain), false, sink);
    stream.process({}, true, sink);
    return out;
}

// The defaults for CRC and size describe the bytes as stored, here the packed ones, so both are
// set from plain instead.
RawEntry deflatedEntry(std::string name, const std::string& plain) {
    RawEntry e;
    e.name = std::move(name);
    e.data = deflated(plain);
    e.method = 8;
    e.crc = crcOf(plain);
    e.uncompressedSize = static_cast<std::uint32_t>(plain.size());
    return e;
}

// The size field has 16 bits, so data must stay below 65536 bytes or the stored size wraps.
std::string extraField(std::uint16_t id, const std::string& data) {
    ByteWriter w;
    w.u16(id);
    w.u16(static_cast<std::uint16_t>(data.size()));
    w.append(bytesOf(data));
    return {w.bytes.begin(), w.bytes.end()};
}

std::string timestampField(std::uint32_t modified) {
    ByteWriter w;
    // Flag bit 0 says that a modification time follows. The payload is 1 + 4 = 5 bytes, 9 with id
    // and size.
    w.bytes.push_back(1);
    w.u32(modified);
    return extraField(0x5455, {w.bytes.begin(), w.bytes.end()});
}

std::string RawArchive::bytes() const {
    ByteWriter file;
    std::vector<ByteWriter> records;
    for (const auto& e : entries) {
        // Taken before the header is written, and without counting dataInFront.
        std::uint32_t offset = static_cast<std::uint32_t>(file.bytes.size());
        std::uint32_t crc = e.crc.value_or(crcOf(e.data));
        std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
        std::uint32_t usize = e.uncompressedSize.value_or(size);
        // Bit 3 announces that CRC and sizes follow the data in a descriptor.
        std::uint16_t flags = e.flags | (e.streamed ? 0x0008 : 0);
        const std::string& localName = e.localName.value_or(e.name);
        file.u32(0x04034b50);
        file.u16(e.streamed ? 45 : 20);
        file.u16(flags);
        file.u16(e.method);
        file.u16(e.dosTime);
        file.u16(e.dosDate);
        file.u32(e.streamed ? 0 : crc);
        file.u32(e.streamed ? 0xFFFFFFFF : size);
        file.u32(e.streamed ? 0xFFFFFFFF : usize);
        file.u16(static_cast<std::uint16_t>(localName.size()));
        // The 20 covers the ZIP64 field below, 4 bytes of id and size plus 16 of data; the two
        // must change together.
        file.u16(static_cast<std::uint16_t>((e.streamed ? 20 : 0) + e.extra.size() + e.localExtra.size()));
        file.append(bytesOf(localName));
        file.append(bytesOf(e.extra));
        file.append(bytesOf(e.localExtra));
        if (e.streamed) {  // the ZIP64 extra field, its sizes not known yet
            file.u16(0x0001);
            file.u16(16);
            for (int i = 0; i < 4; ++i) file.u32(0);
        }
        file.append(bytesOf(e.data));
        if (e.streamed) {
            file.u32(0x08074b50);
            file.u32(crc);
            // Each size is 64 bits wide here, written as a low half and a zero high half.
            file.u32(size);
            file.u32(0);
            file.u32(usize);
            file.u32(0);
        }

        // The reference holds until the next emplace_back, which comes in the next round.
        ByteWriter& central = records.emplace_back();
        central.u32(0x02014b50);
        central.u16(static_cast<std::uint16_t>(e.madeBy << 8 | 20));
        central.u16(20);
        central.u16(flags);
        central.u16(e.method);
        central.u16(e.dosTime);
        central.u16(e.dosDate);
        // The directory carries the real CRC and sizes even for a streamed entry.
        central.u32(crc);
        central.u32(e.centralCompressedSize.value_or(size));
        central.u32(usize);
        central.u16(static_cast<std::uint16_t>(e.name.size()));
        central.u16(static_cast<std::uint16_t>(e.extra.size()));
        central.u16(0);
        central.u16(0);
        central.u16(0);
        // The mode fills the upper 16 bits: 0100644 is 0x81A4, giving 0x81A40000.
        central.u32(e.unixMode << 16 | e.dosAttributes);
        central.u32(e.centralOffset.value_or(offset));
        central.append(bytesOf(e.name));
        central.append(bytesOf(e.extra));
    }
    // Only the order changes; each record keeps the offset of its own entry.
    if (directoryReversed) std::reverse(records.begin(), records.end());
    ByteWriter central;
    for (const auto& record : records) central.append(record.bytes);
    // Must be measured before the directory is appended.
    std::uint32_t cdOffset = static_cast<std::uint32_t>(file.bytes.size());
    std::uint32_t cdSize = static_cast<std::uint32_t>(central.bytes.size());
    file.append(central.bytes);
    std::uint16_t n = static_cast<std::uint16_t>(entries.size());
    file.u32(0x06054b50);
    file.u16(0);
    file.u16(0);
    file.u16(count.value_or(n));
    file.u16(count.value_or(n));
    file.u32(directorySize.value_or(cdSize));
    file.u32(directoryOffset.value_or(cdOffset));
    file.u16(static_cast<std::uint16_t>(comment.size()));
    file.append(bytesOf(comment));
    return dataInFront + std::string(file.bytes.begin(), file.bytes.end());
}

}  // namespace varomel::test
