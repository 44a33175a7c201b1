#pragma once

#include "core/platform/FileSystem.h"
#include "core/platform/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The hidden items this program makes beside the user's while it works, and what becomes of the
// ones a process that was killed left behind. Each has a name of a form of its own:
// - ".vm-partial-" + a UUID: a new file not yet whole (`UnseenFile`, the editor's save);
// - ".vm-extract-" + a UUID: an extraction's staging folder;
// - "." + NAME + ".vm-replacing-" + 8 hexadecimal digits: an item waiting to replace NAME, or the
//   one it replaced once the two have exchanged names;
// - ".vm-renaming-" + 8 hexadecimal digits: an item between its old name and its new one;
// - "." + NAME + ".vm-saving-" + inode, size and digest: the old contents of NAME while a save
//   writes the file in place;
// - on FAT, whose driver spoils a folder filled with items made under long names and renamed, the
//   first four are ".vmp", ".vmx", ".vmr" and ".vmn" + 8 hexadecimal digits, names of one
//   directory slot;
// - any plain name: a new file not yet whole written under its own name, where the driver spoils
//   folders in which files are renamed at all. Its record knows it by its identity alone, and only
//   that very item (on the same mount) is ever taken away.
// A name proves nothing: an archive or a copied folder may hold any of them. What proves an item
// ours is the record its maker writes, before it makes the item, in a folder of this user's own
// (under $XDG_STATE_HOME), and holds locked for as long as it works (flock, which the kernel lets
// go when a process dies). An operation keeps one record for each folder it hides items in, and
// rewrites it in place as items come and go. Records are filed by what their folder is (its volume
// and inode), not by its path, so that they still find it renamed or mounted elsewhere; on a volume
// that numbers its items anew at each mount (FAT, exFAT) by the volume's kind, an item then known
// by its own name, kind, size and time. A record is read as a stranger's: a name in it must be one
// plain name of one of the forms above, and nothing among the records is ever waited on.
// The first time a process opens a folder to write into it (openToWriteInto), the items of its
// folder whose record nobody holds are taken up: a partial file or a staging folder is removed;
// of a replacement, the old item goes to the Trash under NAME, a waiting new one that was moved
// there is given a name back (never trashed: it may be the only copy), and a copy of one is
// removed; an item between two names gets its new name, else its old one; a saved copy goes only
// when NAME holds the old or the whole new contents (else it holds the only copy of the old ones,
// which the editor offers back). Items of our forms without a record are the user's, left alone.
namespace varomel::Leftovers {

constexpr std::string_view partialPrefix = ".vm-partial-";
constexpr std::string_view stagingPrefix = ".vm-extract-";
constexpr std::string_view replacingMark = ".vm-replacing-";
constexpr std::string_view savingMark = ".vm-saving-";

enum class Role { partial, staging, replacing, saving, renaming, unfinished };

// What tells one item from another: on one mount its inode; across mounts (a stick mounted
// again numbers its items anew) only how it looks.
struct Identity {
    std::uint64_t mount = 0;  // the mount's id, never reused while the system runs; 0 when unknown
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t type = 0;  // S_IFMT bits
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds
    bool known() const { return inode != 0; }
};
// The mode a copy makes a folder in before it marks it unfinished (FileCopier::kFolderAtBirth).
constexpr unsigned kFolderAtBirthMode = 01700;

// The identity of the item `name` in `folderFd`, links not followed; unknown when it cannot be read.
Identity identityOf(int folderFd, const char* name);

// What a replacement records beyond its hidden name.
struct Replacing {
    std::string replaces;  // NAME, the item it is to replace
    Identity old;          // what NAME held when the replacement began
    // A move by renaming brings the user's item itself to the hidden name: it is then the only
    // copy, and where it came from is where it goes back. Unknown for a copy made there.
    Identity incoming;
    std::string sourceFolder;  // a path
    Identity sourceFolderIdentity;  // the folder it came from, which alone it may go back to
    std::string sourceName;
};
// What an item between two names of its own records: both, and the item as it was.
struct Renaming {
    std::string from, to;
    Identity item;
};
// The path of the open folder `folderFd` (or of the working folder for AT_FDCWD).
std::optional<Path> pathOf(int folderFd);

// The record of the hidden items one operation makes in one folder, held for as long as the object
// lives. Let go with items in it (as a killed process lets it go), it leaves them to the next sweep
// there; let go empty, it goes.
class Record {
public:
    Record() = default;
    Record(Record&& other) noexcept;
    Record& operator=(Record&& other) noexcept;
    ~Record();

    // Whether the record could be made (false when none can be written: nothing is then hidden).
    explicit operator bool() const { return static_cast<bool>(fd_); }
    // Records the item `name` about to be made (or brought there) in the record's folder; false
    // with errno set when the record could not be written.
    bool add(const std::string& name, Role role, const Replacing* replacing = nullptr, const Renaming* renaming = nullptr);
    // Records the identity of the unfinished file `name`, recorded before it was made, now that it
    // is; false with errno set when the record could not be written.
    bool identify(const std::string& name, const Identity& item);
    // The item has its name or is gone: it is nobody's business more.
    void drop(const std::string& name);
    // Every item of the record has its name or is gone; the record stays, empty, for more.
    void clear();
    // Every item of the record is dealt with: the record goes.
    void forget();
    // The items between two names begin to take their new ones. Until then an item of a rename
    // killed halfway goes back to its old name, which no other item has taken yet: a batch
    // stopped in its first pass is left as it was, not half renamed into names that others of
    // it still hold.
    void naming();
    // Whether the open folder `folderFd` is this record's.
    bool isFor(int folderFd) const;

private:
    friend Record recordFor(int folderFd);
    friend Record recordMakingFolders(int folderFd);
    friend void stillMakingFolders(Record& record, int parentFd, const char* name);
    bool rewrite();
    // An empty record that keeps why it could not be made, so that what is asked of it later
    // says the real reason.
    static Record failed();
    int failure_ = 0;
    bool naming_ = false;
    UniqueFd fd_;
    UniqueFd place_;  // the record folder's part for the folder
    std::string file_;
    std::string key_;
    std::string folderPath_;  // where the folder was when the record was made
    std::vector<std::pair<std::string, std::string>> items_;  // name, as written
    std::size_t written_ = 0;
};
// The record of this operation's hidden items in the open folder `folderFd`, empty yet; an empty
// one with errno set when none can be made.
Record recordFor(int folderFd);
// A record holding the one item `name` about to be made (or brought there) in `folderFd`; an empty
// one with errno set when it cannot be written.
Record record(int folderFd, const std::string& name, Role role, const Replacing* replacing = nullptr);
// The failure of `item`, left as it was because no record could be written (`code`, its errno).
FileOperationError unrecorded(const Path& item, int code);

// The record a piece of work that makes folders holds while it makes them: it makes each private,
// in the mode FileCopier::kFolderAtBirth, and marks it unfinished right after, so that until the
// mark is on only that mode tells, and a mode alone proves nothing. Killed, it leaves the record
// naming the folder it was making; that folder, in that mode and unmarked, is its.
// An empty record when none can be written.
Record recordMakingFolders(int folderFd);
// Records in the record made by recordMakingFolders the folder `name` of `parentFd` about to be
// made, in place of the one before (one write).
void stillMakingFolders(Record& record, int parentFd, const char* name);
// Whether the open folder `folderFd`, of the mode a maker of folders gives them at birth and
// unmarked, was made by one that was killed before it could mark it.
bool madeByKilledWork(int folderFd);

// Where the records are kept.
Path recordFolder();
// Whether the item `name` in the open folder `folderFd` is one a process of this user recorded as
// made in `role`: only such an item may be taken away as ours.
bool isRecorded(int folderFd, const std::string& name, Role role);

// A new hidden name for an item of `role` (not `saving`) in a folder of a volume that wants short
// names (`shortForm`) or not; a replacing item's long form carries `replaces`.
std::string hiddenName(Role role, bool shortForm, std::string_view replaces = {});
// A hidden name for an item between two names of its own (a rename in two steps).
std::string renamingName(bool shortForm);
// Whether the volume's driver wants short hidden names.
bool wantsShortNames(FileSystem& fs, int folderFd);

// Takes away what processes of ours left behind in the open folder `folderFd` (which may be an
// O_PATH descriptor, or AT_FDCWD): recorded items of this user whose record nobody holds. Each
// folder is looked through once in a process (see openToWriteInto). What it changes, it changes
// through `fs`.
void sweep(FileSystem& fs, int folderFd);
// Sweeps the open folder `folderFd` and every folder below it: before a whole tree is moved by
// copying, what a killed copy into any of its folders left there must not travel with it.
void sweepTree(FileSystem& fs, int folderFd);
// Whether this process meets the open folder `folderFd` for the first time for `purpose` (a word
// of the caller's): what is done once a folder, in one memo for every kind of work.
bool firstVisit(int folderFd, std::string_view purpose);

// Marks the regular file or folder `name` in `folderFd` as in use for as long as the returned
// descriptor is open; an empty one when it cannot be opened or locked. Other kinds of item are
// told by their record alone.
UniqueFd holdInUse(int folderFd, const char* name);
// Marks the open regular file or folder `fd` as in use for as long as it is open.
bool markInUse(int fd);

// What a save in place records of itself in the name of the old contents' copy: the file's
// inode, and the size and digest of the new contents.
struct SavingRecord {
    std::string name;  // the saved file's name, shortened as it is in the copy's name
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
};
std::string savingName(const std::string& fileName, const SavingRecord& record);
std::optional<SavingRecord> savingRecordOf(std::string_view copyName);
std::uint64_t digest(std::span<const std::uint8_t> bytes);

// What a copy of old contents left by a save in place is worth, now that nobody writes it.
enum class KeptCopy {
    needless,  // the file holds the same old contents, or the whole new ones
    needed,    // the file holds neither: the copy is the only whole version left
    orphaned,  // its file is gone (or cannot be read): the copy is all there is
};
// Judges the copy `copyName` in `folderFd` against the file `fileName` beside it (its name in the
// copy's record when empty).
KeptCopy judgeKeptCopy(int folderFd, const std::string& copyName, const std::string& fileName = {});

// The name of the item beside a replacing item's long hidden name, shortened as it was.
std::optional<std::string> replacedNameOf(std::string_view hiddenName);

// Whether `name` has one of the forms above, which this program keeps for its own hidden items:
// a copy, an extraction or a sync never makes an item of the user's under one.
bool isOurs(std::string_view name);
// Why an item under such a name is not made: the reason a name cannot be used.
std::string reservedNameReason();

}  // namespace varomel::Leftovers
