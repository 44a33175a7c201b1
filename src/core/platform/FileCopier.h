#pragma once

#include "core/model/Path.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <variant>

// Copies one regular file, or the metadata of a link or folder, the way a careful copy should:
// the new file is created exclusively and never through a link, the data is cloned where the
// volume can share blocks, else copied by the kernel in chunks (holes kept), else by read and
// write; owner, mode, extended attributes and times follow, times last. Metadata that the
// destination cannot hold (an owner we may not give, extended attributes on FAT) is skipped;
// data never is.
namespace varomel::FileCopier {

struct Copied {
    bool operator==(const Copied&) const = default;
};
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
struct Failed {
    int code = 0;  // the system's error number
    bool operator==(const Failed&) const = default;
};
using Result = std::variant<Copied, Cancelled, Failed>;

// Copies the regular file at `from` to the new file `to`. `cancelled` is asked between chunks;
// `onBytes` receives how many bytes of this file are done so far. A file that already has the
// name gives Failed{EEXIST} and is left alone; after any other failure or a cancellation the
// partial file this call created is removed, so nothing half-written stays behind.
Result copyFile(const Path& from, const Path& to, const std::function<bool()>& cancelled,
                const std::function<void(std::int64_t)>& onBytes);

// Gives the existing `to` the owner, mode, extended attributes and times of `from`, neither
// followed when it is a symbolic link. Returns 0, or the error number of the first failure that
// is not one of metadata the destination cannot hold.
int copyMetadata(const Path& from, const Path& to);

// Test seam: when set, it is asked before each chunk of file data with the chunk's offset, and
// a nonzero answer is taken as that chunk's error number. While it is set, files are never
// cloned, so the chunks are really copied.
void setChunkFaultForTesting(std::function<int(std::int64_t offset)> fault);

}  // namespace varomel::FileCopier
