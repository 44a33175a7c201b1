#pragma once

#include "core/platform/FileSystem.h"
#include "core/platform/Leftovers.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace varomel {

// A new regular file that nobody sees under its name until it is whole. Its data goes into a file
// without a name (O_TMPFILE) where the volume can make one and the kernel can link it later, else
// into a hidden file beside the name; publish() gives it the name, never replacing anything. A
// process killed on the way thus leaves no half-written file under the name: nothing at all, or a
// recorded hidden file whose name starts with `temporaryPrefix` (on FAT a short one), plainly not
// a finished item, which the next file made in that folder by any process of ours takes away (see
// Leftovers). Where the volume's driver spoils folders in which files are renamed, the file is
// written under its name from the start, never over anything, and recorded as unfinished until
// publish(): what a killed process leaves there is that very file, which the next sweep takes away.
class UnseenFile {
public:
    static constexpr std::string_view temporaryPrefix = Leftovers::partialPrefix;

    // Makes the file for the name `name` of the open folder `folderFd` (which may be AT_FDCWD,
    // with a path as the name). `access` is O_WRONLY or O_RDWR; `mode` as for open. On failure
    // (also when the new file cannot be examined) fd() is -1 and error() the system's error number.
    UnseenFile(FileSystem& fileSystem, int folderFd, std::string name, int access, mode_t mode);
    ~UnseenFile();
    UnseenFile(const UnseenFile&) = delete;
    UnseenFile& operator=(const UnseenFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    // The new file's status as it was made.
    const struct stat& status() const { return status_; }
    // Whether publish() names the file by renaming it from a hidden name, as a volume that makes
    // no files without a name needs: some drivers give a file the time of its renaming.
    bool namedByRenaming() const { return !hidden_.empty(); }
    // Whether the file is written under its own name, recorded as unfinished until published.
    bool writtenUnderItsName() const { return underItsName_; }

    // Gives the whole file its name and closes it. Returns 0, or the error number (EEXIST when
    // the name is taken, which leaves that item alone); on failure the file is discarded.
    int publish();
    // Takes away the file unless it was published. The destructor does the same.
    void discard();

private:
    void create(int access, mode_t mode);
    // Makes the file under its own name, recorded as unfinished; false when the record cannot be
    // written (nothing is made then).
    void createUnderItsName(int parent, int access, mode_t mode);
    // Whether the item at the name is still this file.
    bool nameIsStillOurs();
    void unlock();

    FileSystem& fs_;
    int folder_;
    std::string name_;
    std::string hidden_;  // the hidden name in use, or empty when the file has no name
    bool underItsName_ = false;  // written under `name_`, not yet published
    Leftovers::Record record_;  // the hidden file's, while it has one
    int fd_ = -1;
    int lock_ = -1;  // holds the hidden file's lock while it is written
    int error_ = 0;
    struct stat status_ {};
};

}  // namespace varomel
