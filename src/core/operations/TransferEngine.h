#pragma once

#include "core/model/CancellationToken.h"
#include "core/model/FileIdentity.h"
#include "core/model/FileOperationError.h"
#include "core/model/OperationProgressTracker.h"
#include "core/operations/ConflictChoice.h"
#include "core/operations/ConflictDecision.h"
#include "core/operations/NameConflict.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"
#include "core/operations/TransferOrder.h"
#include "core/platform/Leftovers.h"
#include "core/walk/TreeScan.h"

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <set>
#include <unordered_set>
#include <vector>

namespace varomel {

// Copies or moves a list of items into one folder and reports every change it made. It runs
// synchronously on the caller's thread and never touches the user interface: other threads
// may read `progress()` and cancel the token meanwhile. Nothing that existed before is ever
// overwritten: new items are created exclusively, a replacement is brought in under a hidden
// temporary name before the existing item is taken away, and the sources of a move by copying
// are removed only once the copies are on disk and each source is proven unchanged (and, where the
// destination's driver spoils folders as they fill, once the folder is filled and the copies read
// back as their sources).
//
// Each source is read once into a scan; copies then act relative to open folders, never by
// path: trees deeper than PATH_MAX are copied, and a folder that became a link between the scan
// and the copy (on either side) is refused, never followed.
//
// One engine per operation: create it with its order, call run() once. A rename runs as a move
// whose report counts renamed items; the order's undoBefore leads the report's undo changes.
class TransferEngine {
public:
    // An item named by an open folder and its name there; `shownAs` is its path in the report.
    struct FolderItem {
        int folderFd;
        std::string name;
        Path shownAs;
    };

    // The context's token, progress, trash, conflict asker and file system serve the whole run.
    explicit TransferEngine(TransferOrder order, OperationContext context = {});
    // The same for items given by open folders, into the open folder `destinationFd` shown as the
    // order's destination (the order's sources are the items' `shownAs`): nothing is then reached
    // by path, so the paths may be of any length and no folder on the way can be swapped for a
    // link. The engine keeps its own descriptors.
    TransferEngine(TransferOrder order, const std::vector<FolderItem>& sources, int destinationFd,
                   OperationContext context = {});
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;
    ~TransferEngine();

    const TransferOrder& order() const { return order_; }
    const OperationContext& context() const { return context_; }
    const std::shared_ptr<CancellationToken>& cancellation() const { return context_.cancellation; }
    const std::shared_ptr<OperationProgressTracker>& progress() const { return context_.progress; }

    OperationReport run();

private:
    // An open folder of the destination side, and its path for messages and reports.
    struct Folder {
        int fd = -1;
        Path path;
    };

    struct Plan {
        Path source;  // as shown
        // Where the source is reached from: its folder (none: the working folder) and its name
        // there (its path, when it has no folder).
        std::shared_ptr<UniqueFd> sourceFolder;
        std::string sourceName;
        std::string targetName;
        bool isRealDirectory = false;
        bool useRename = false;
        bool crossesVolume = false;
        // What the report and the progress count of it: every item but the folders that hold
        // others.
        std::int64_t countedItems = 1;
        std::int64_t byteCount = 0;
        // What is copied: the item `top` of a scan made once for the whole source.
        std::shared_ptr<const TreeScan> scan;
        std::size_t top = 0;

        int sourceFd() const { return sourceFolder ? sourceFolder->get() : AT_FDCWD; }
    };

    struct Replacement {
        std::string existing;  // its name in the folder
        bool renamingExisting = false;
    };

    struct Resolution {
        enum class Kind { use, replace, merge, stop } kind = Kind::stop;
        std::string name;               // use, merge
        bool renamingExisting = false;  // replace
    };

    enum class ReplacementResult { replaced, notReplaced, leftAtTemporaryName };
    enum class Outcome { copied, failed, stopped };

    class TreeCopy;
    class FileCopies;

    // A move's copy, whole and on disk, whose sources are still to go: at once, or where the
    // destination's driver spoils folders (renamingFilesSpoilsFolders) once the last item of the
    // run went into the folder it is in and it reads back as they do.
    struct Removal {
        Plan plan;
        Path final;  // where the copy is
        bool replaced = false;  // it took the place of an item that was there
        bool said = true;       // the report lists it among the items completed
        // The failures of the copy whose sources stay for them (links whose targets could not be read).
        std::vector<std::string> failed = {};
        std::shared_ptr<TreeCopy> copy = {};
    };

    // The steps of a run, in their order. A source refused on its way to a plan is failed
    // there; a step that returns a bool returns false when the run ends with it.
    void holdSourceFolders();
    // Whether the open folder `fd`, reached by `path`, is another than the folder the order saw there.
    bool isAnotherFolder(int fd, const Path& path);
    std::vector<Plan> makePlans(const struct stat& destinationStatus);
    // Where the source `i` of the order is reached from, and its name there.
    Plan givenSource(std::size_t i) const;
    // `destinationChain`: the destination and the folders above it, asked for once, when the first
    // folder among the sources is met.
    std::optional<Plan> makePlan(std::size_t i, const struct stat& destinationStatus,
                                 std::optional<std::unordered_set<FileIdentity>>& destinationChain);
    // The name the source given as `given` takes in the destination, when it is one allowed there.
    std::optional<std::string> targetNameOf(const Path& given, const Path& source);
    // Scans every source that is copied rather than renamed.
    bool scanSources(std::vector<Plan>& plans);
    void startProgress(const std::vector<Plan>& plans);
    // A volume with a limit on the size of one file (FAT) is told of a file too large before
    // anything is written, as a copy that cannot fit is.
    bool destinationHoldsEveryFile(const std::vector<Plan>& plans);
    // Within one volume a copy shares the volume's fate with its source; across volumes a copy
    // that cannot fit is refused before anything is touched.
    bool destinationHasRoom(const std::vector<Plan>& plans);
    void performAll(const std::vector<Plan>& plans);
    void finish();

    // Items and merging.
    void scanInto(Plan& plan);
    std::optional<FileIdentity> sourceFolderIdentity(const Plan& plan) const;
    void perform(const Plan& plan, const Folder& folder);
    // Whether the plan's item may not take the name `target` in the destination; said when so.
    bool nameRefused(const Plan& plan, const std::string& target);
    // The name `target` is taken: it becomes another name, or the hidden name of a replacement;
    // or the folder is merged, or the item left out, and its step ends there (false).
    bool settleTakenName(const Plan& plan, const Folder& folder, std::string& target,
                         std::optional<Replacement>& replacement);
    // The plan's folder merged into the existing folder `name` of `folder`.
    void mergeInto(const Plan& plan, const Folder& folder, const std::string& name);
    // The rename of the plan's item to `target` in `folder` was refused with `e`.
    void failRename(const Plan& plan, const Folder& folder, const std::string& target,
                    const std::optional<Replacement>& replacement, int e);
    // The plan's item was renamed to `target` in `folder`: it replaces the existing item, or is
    // put back when it cannot, and the report says where it went.
    void finishRename(const Plan& plan, const Folder& folder, const std::string& target,
                      const std::optional<Replacement>& replacement);
    void copyThenMaybeDelete(const Plan& plan, const Folder& folder, const std::string& name,
                             const std::optional<Replacement>& replacement);
    // The copy `name` in `folder` is whole: it takes the place of the item it replaces, and a move
    // removes its sources.
    void keepCopy(const Plan& plan, const Folder& folder, const std::string& name,
                  const std::optional<Replacement>& replacement);
    // Removes the sources of the copy now, or once the folder it is in is filled.
    void removeSources(Removal removal);
    // Removes the sources of every copy awaiting it since there were `from`: the folder their
    // copies are in has all the run puts there.
    void removeAwaitedSources(std::size_t from);
    void removeSourcesNow(const Removal& removal);
    // The files of the copy in hand that do not read back as their sources do, each said.
    std::unordered_set<std::size_t> copiesNotReadBack();
    // Whether what the copies wrote is provably on disk. When it is not, the failure is said, and
    // the copy `name` is taken away with `removeUnconfirmed`.
    bool copyConfirmed(const Plan& plan, const Folder& folder, const std::string& name, bool removeUnconfirmed);
    // The copy `name` replaces the existing item: `final` becomes where it then is. False when
    // nothing more is to be done with it.
    bool takePlaceOfExisting(const Plan& plan, const Folder& folder, const std::string& name,
                             const Replacement& replacement, Path& final);
    // A move whose copy failed only at links whose targets could not be read: everything else goes.
    void moveAllButUnreadLinks(const Plan& plan, const Folder& folder, const std::string& name,
                               std::size_t failuresBefore);
    void merge(const Plan& plan, const Folder& folder);
    // The items right below a merged folder, each a plan of its own, reached from its open folder
    // `held`: from the folder's scan, or, for a move by renaming, as listed now (the run's total
    // counts them from then on). None, with the failure said, when the folder could not be read.
    std::optional<std::vector<Plan>> mergedItems(const Plan& plan, const std::shared_ptr<UniqueFd>& held);
    int scannedItemsBelow(const Plan& plan, const std::shared_ptr<UniqueFd>& held, std::vector<Plan>& children) const;
    int listItemsBelow(const Plan& plan, const std::shared_ptr<UniqueFd>& held, std::vector<Plan>& children);
    // False when the run stopped or was cancelled among them.
    bool performMerged(const std::vector<Plan>& children, const Folder& folder);
    // A folder that a stopped copy left unfinished takes its source's metadata now that everything
    // in it was dealt with, as the folders a copy makes do whatever became of their items. False
    // when it did not take its mode; `clean` turns false on any failure.
    bool finishUnfinishedFolder(const Plan& plan, const Folder& folder, int heldFd, bool& clean);
    // Removes the merged source folder of a move; false when it stays.
    bool removeMergedSource(const Plan& plan, bool clean, std::size_t failuresBefore, std::size_t notesBefore);
    void fallBackToCopy(const Plan& plan, const Folder& folder, const std::string& name,
                        const std::optional<Replacement>& replacement);

    // Conflicts and replacement.
    Resolution resolveConflict(const Plan& plan, const Folder& folder, const std::string& existing);
    // Leaves the source out, counted under the answer that left it.
    Resolution skip(const Path& source, std::int64_t itemCount, ConflictChoice answer);
    ConflictChoice askOrRecall(const NameConflict& conflict);
    std::string temporaryName(const Folder& folder, const std::string& beside) const;
    // Records the hidden name `hidden` that the plan's item takes on its way to replace `existing`;
    // false, the item failed, when no record can be written.
    bool recordHidden(const Plan& plan, const Folder& folder, const std::string& hidden, const std::string& existing);
    // Gives the item under the hidden name `temporary` the existing item's name, the existing item
    // renamed aside or taken to the Trash as the replacement says.
    ReplacementResult finishReplacement(const Plan& plan, const Folder& folder, const std::string& temporary,
                                        const Replacement& replacement);
    // The steps of a replacement: the existing item renamed to an "(old)" name; or exchanged with
    // the new item, then trashed from the hidden name; or, where names cannot be exchanged,
    // trashed first, the new item then renamed.
    ReplacementResult renameExistingAside(const Plan& plan, const Folder& folder, const std::string& temporary,
                                          const std::string& existingName);
    ReplacementResult trashExchanged(const Plan& plan, const Folder& folder, const std::string& temporary,
                                     const std::string& existingName);
    ReplacementResult trashThenRename(const Plan& plan, const Folder& folder, const std::string& temporary,
                                      const std::string& existingName);
    // The old item of a replacement taken to the Trash: its place there, or what stopped it.
    struct TrashedOld {
        std::optional<Path> place;
        std::string why;
        bool noTrashFolder = false;
        // Why the replacement was refused, the old item left as it was.
        std::string unchangedReason() const;
    };
    TrashedOld trashOld(const ItemToTrash& item) const;
    void refuseReplacing(const Plan& plan, const std::string& existingName, const std::string& reason);
    bool differ(const Plan& plan, const Folder& folder, const std::string& existing) const;
    // The folders that hold the source, from its own folder up to the root.
    std::unordered_set<FileIdentity> holdsSource(const Plan& plan) const;
    // The open folder `folderFd` and every folder above it, up to the root, reached through "..".
    static std::unordered_set<FileIdentity> foldersUpFrom(FileSystem& fs, int folderFd);
    // Why a folder to copy into could not be opened with error `code`: no folder there (gone,
    // something else, or a link where links are refused) or the system's own reason.
    static FileOperationError unopenedFolder(int code, const Path& folder, bool linksRefused);

    // What a conflict question shows of an item.
    static NameConflict::Item describe(const struct stat& status);

    // Copying trees and removing sources.
    // Whether the destination ignores letter case; asked once per run, only when it matters.
    bool destinationIgnoresCase();
    // Said at the end: `name` arrived as `other`, since the destination does not tell it from
    // `twin`, an item of the run whose name differs only in letter case.
    void noteCaseTwin(const std::string& name, const std::string& other, const std::string& twin);
    // The name under which the run put an item in `folder` that the destination, ignoring case,
    // would take `name` for; none where the destination tells the two apart.
    std::optional<std::string> caseTwinWritten(const Folder& folder, const std::string& name);
    // The copy named `name` did not keep its source's modification time: said once, at the end.
    void timeNotKept(const std::string& name);
    static std::string writtenKey(const Folder& folder, const std::string& name);
    // Copies the plan's item to `name` in `folder` as the copy in hand (`copy_`, a TreeCopy, which
    // walks it step by step); `rootCreated`: whether the item itself was made.
    Outcome copyTree(const Plan& plan, const Folder& folder, const std::string& name, bool& rootCreated);
    // Whether small files between these two open folders may be copied on helper threads.
    bool mayHandOver(int sourceFolder, int targetFolder);
    // Ends the helper threads: none outlives the run.
    void endFileCopies();
    int flushCopies();
    // How many of the items the copy in hand made the report counts.
    std::int64_t createdItems() const;
    // Whether the report counts the item: a folder that holds others is counted in them.
    static bool counted(const ScannedItem& item) { return !item.isFolder() || item.endBelow == item.firstBelow; }
    static std::int64_t countedItems(const TreeScan& scan, std::size_t top);
    // Sources of the copy in hand whose copies are in `kept` stay, and are among those returned.
    std::vector<std::string> removeCopiedSources(const std::unordered_set<std::size_t>& kept = {});
    // Whether every failure of the copy in hand since the report held `failuresBefore` is a link
    // whose target could not be read.
    bool failedOnlyAtUnreadLinks(std::size_t failuresBefore) const;
    // The failure of a move whose sources in `left` stayed although they were copied.
    void failSourcesLeft(const Plan& plan, const std::vector<std::string>& left);
    // Records for undo the copy at `final` of a move whose sources in `stayed` (and the folders
    // that hold them) are still there: undo brings back what did leave, then takes the copy away.
    void recordKeptCopy(const Path& final, const std::vector<std::string>& stayed);
    // The failure of the open folder `copyFd`, the copy of `item` (whose status is `source`), that
    // the destination refused its mode with error `code`.
    FileOperationError modeNotKept(const Path& item, const struct stat& source, int copyFd, int code);
    // Takes away what the copy in hand created; when that fails, the copy is recorded as created
    // so that undo can take it away.
    void removeCreatedItem(const Folder& folder, const std::string& name);
    void abort(int code);
    // Whether the destination's refusal `code` of an item of `size` bytes in `targetFolder` meant
    // that the volume is full: the FUSE driver of FAT answers EPERM then, as it does for a name it
    // cannot hold, so a volume of such a kind is asked how much room it has left.
    bool refusedForRoom(int code, int targetFolder, std::int64_t size);
    // Which side of the copy a failed call was on: the source's volume, the destination's, or
    // both (a file's data goes from one to the other).
    enum class Side { source, target, either };
    // After a call failed with `code`: when that says a volume of the copy has left, every item
    // after it would fail alike, so the copy stops there with one sentence that says which volume
    // went. `sourceFd` and `targetFd` are open folders of each side to ask (-1 when none), and
    // `sourceMount` the mount the source was scanned on, for when no folder of it can be asked.
    bool stopIfVolumeLeft(int code, Side side, int sourceFd, std::uint64_t sourceMount, int targetFd);

    template <typename E>
    void fail(const Path& item, E error) {
        report_.failures.emplace_back(item, std::move(error));
    }
    void addCompletedItems(std::int64_t count);
    void addCompletedBytes(std::int64_t count);

    // Whether the sources go away: a move or a rename.
    bool moving() const { return order_.action != TransferAction::copy; }

    TransferOrder order_;
    std::vector<std::shared_ptr<UniqueFd>> sourceFolders_;  // per source given by folder
    std::vector<std::string> sourceNames_;
    bool givenSources_ = false;  // by open folders, rather than by path
    std::set<Path> notTheSeenFolder_;
    std::optional<UniqueFd> givenDestination_;
    OperationContext context_;
    FileSystem& fs_;

    bool hasRun_ = false;
    OperationReport report_;
    // The report's tally of counted items (a source refused before its plan counts as one).
    std::int64_t itemsDone_ = 0;
    std::int64_t itemsTotal_ = 0;
    std::optional<ConflictChoice> rememberedChoice_;
    // The order's, until a conflict's answer says to merge the rest.
    bool mergeFolders_ = order_.mergeFolders;
    bool stopRequested_ = false;
    bool destinationLeft_ = false;  // the copy stopped because the destination's volume left
    int destinationFd_ = -1;  // the destination folder, open while the run lasts
    // What the destination's volume can hold, known once for the run: every name the run makes
    // there is checked against it before the call that would make it.
    VolumeKind destinationKind_;
    std::optional<bool> destinationIgnoresCase_;
    // The names the run gave the items it put right into a destination folder (not inside a copied
    // folder), by folder and name as a destination ignoring case compares them.
    std::unordered_map<std::string, std::string> written_;
    // The copies whose modification time the destination did not keep: how many, and the first.
    std::int64_t timesNotKept_ = 0;
    std::string firstTimeNotKept_;
    std::shared_ptr<TreeCopy> copy_;  // the item being copied
    std::vector<Removal> awaitingRemoval_;  // in the order copied
    // The sources that removeCopiedSources was refused the removal of, with the system's reason.
    std::unordered_map<std::string, int> notRemoved_;
    // Holds the item made under a hidden name as in use (see Leftovers) until it has its name.
    UniqueFd hiddenInUse_;
    // The record of that hidden item (see Leftovers), cleared once it has its name or is gone: one
    // for the folder it is in, rewritten for each item.
    Leftovers::Record hiddenRecord_;
    // Held while the transfer makes folders (see FileCopier::kFolderAtBirth).
    Leftovers::Record makingFolders_;
    std::shared_ptr<FileCopies> fileCopies_;  // helper threads, made when first of use
};

}  // namespace varomel
