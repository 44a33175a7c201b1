#pragma once

#include "core/platform/FileSystem.h"

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// A folder's entries as getdents64 gives them: the one loop over its records that every reader
// of folders uses.
namespace varomel::FolderRecords {

// The size of the buffer a folder is read into.
inline constexpr std::size_t bufferSize = 64 * 1024;

// Fills `buffer` (`size` bytes) with the next records of the open folder `fd`, reading again
// when a signal cut the call short. The bytes read; 0 at the end; -1 with errno set when the folder
// cannot be read.
inline ssize_t read(FileSystem& fs, int fd, char* buffer, std::size_t size = bufferSize) {
    for (;;) {
        const ssize_t length = fs.readFolder(fd, buffer, size);
        if (length >= 0 || errno != EINTR) return length;
    }
}

// Hands `each(name, type)` every entry of the `length` bytes that `read` put in `buffer`, in the
// folder's order, "." and ".." left out; `type` is the record's DT_* type. False from `each` stops
// there, and the answer is false.
template <typename Each>
bool forEach(const char* buffer, ssize_t length, Each&& each) {
    for (ssize_t offset = 0; offset < length;) {
        const auto* record = reinterpret_cast<const struct dirent64*>(buffer + offset);
        offset += record->d_reclen;
        const char* name = record->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (!each(name, record->d_type)) return false;
    }
    return true;
}

// Every name in the open folder `fd`, "." and ".." left out, read from its start through a
// descriptor of its own opened from `fd` (which may be an O_PATH one, and keeps its own place), so
// the folder read is the one the caller holds, never one reached again by its path. Nothing when it
// cannot be opened; the names read before a failure.
inline std::vector<std::string> names(FileSystem& fs, int fd) {
    std::vector<std::string> found;
    const int own = fs.openAt(fd, ".", O_RDONLY | O_DIRECTORY);
    if (own < 0) return found;
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (ssize_t length; (length = read(fs, own, buffer.get())) > 0;)
        forEach(buffer.get(), length, [&](const char* name, unsigned char) {
            found.emplace_back(name);
            return true;
        });
    fs.close(own);
    return found;
}

}  // namespace varomel::FolderRecords
