#pragma once

#include "core/operations/CancellationToken.h"
#include "core/operations/ConflictChoice.h"
#include "core/operations/ConflictDecision.h"
#include "core/operations/NameConflict.h"
#include "core/operations/OperationProgressTracker.h"
#include "core/operations/OperationReport.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel {

// Copies or moves a list of items into one folder and reports every change it made. It runs
// synchronously on the caller's thread and never touches the user interface: other threads
// may read `progress()` and cancel the token meanwhile. Nothing that existed before is ever
// overwritten: new items are created exclusively, a replacement is brought in under a hidden
// temporary name before the existing item is taken away, and the sources of a move by copying
// are removed only once the copies are on disk and each source is proven unchanged.
//
// One engine per operation: create it, set the public fields, call run() once.
class TransferEngine {
public:
    enum class Kind { copy, move };

    using ConflictHandler = std::function<ConflictDecision(const NameConflict&)>;
    // Takes away an item being replaced; returns its new place (in the Trash) when known.
    // Throws an Error when the item cannot be taken away.
    using Disposer = std::function<std::optional<Path>(const Path&)>;

    TransferEngine(Kind kind, std::vector<Path> sources, Path destinationDirectory,
                   std::shared_ptr<CancellationToken> cancellation);
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    Kind kind() const { return kind_; }
    const std::vector<Path>& sources() const { return sources_; }
    const Path& destinationDirectory() const { return destinationDirectory_; }
    const std::shared_ptr<CancellationToken>& cancellation() const { return cancellation_; }
    const std::shared_ptr<OperationProgressTracker>& progress() const { return progress_; }
    // Where the progress goes, set before run(): an engine run for another operation's step
    // reports to a tracker forwarding to that operation's (OperationProgressTracker::forwardingTo).
    void setProgress(std::shared_ptr<OperationProgressTracker> progress) { progress_ = std::move(progress); }

    // The name under which a source arrives; a source without one keeps its own name.
    std::map<Path, std::string> targetNames;
    // A move that copies and then removes its sources, also within one volume.
    bool forceCopyThenDelete = false;
    // Asked when a conflict is not settled otherwise; the default skips.
    ConflictHandler conflictHandler = [](const NameConflict&) { return ConflictDecision(ConflictChoice::skip); };
    // An answer for every conflict, given without asking.
    std::optional<ConflictChoice> conflictPolicy;
    // Two folders of the same name that can be merged are merged without asking.
    bool mergeFolders = false;
    // The default moves the replaced item to the Trash.
    Disposer replacedItemDisposer;
    // Called for a move by copying right before the sources of one item are removed.
    std::function<void()> beforeSourceRemoval;

    OperationReport run();

private:
    struct Plan {
        Path source;
        std::string targetName;
        bool isRealDirectory = false;
        bool useRename = false;
        bool crossesVolume = false;
        std::int64_t itemCount = 1;
        std::int64_t byteCount = 0;
    };

    // One entry copied for the move in hand, from the lstat made just before it was copied.
    struct CopiedRecord {
        std::string source;
        std::string destination;
        bool isDirectory = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        struct timespec modified {};
        struct timespec changed {};
    };

    struct Replacement {
        Path existing;
        bool renamingExisting = false;
    };

    struct Resolution {
        enum class Kind { use, replace, merge, stop } kind = Kind::stop;
        Path url;                       // use, merge
        bool renamingExisting = false;  // replace
    };

    enum class ReplacementResult { replaced, notReplaced, leftAtTemporaryName };
    enum class Outcome { copied, failed, stopped };

    struct Scan {
        std::int64_t items = 1;
        std::int64_t bytes = 0;
    };

    // Run, items and merging.
    void finish();
    Scan scan(const Path& url);
    void perform(const Plan& plan, const Path& folder);
    void copyThenMaybeDelete(const Plan& plan, const Path& target, const std::optional<Replacement>& replacement);
    void merge(const Plan& plan, const Path& folder);

    // Conflicts and replacement.
    Resolution resolveConflict(const Path& source, const Path& existing, bool sourceIsDirectory, std::int64_t itemCount);
    Resolution skip(const Path& source, std::int64_t itemCount);
    ConflictChoice askOrRecall(const NameConflict& conflict);
    Path temporaryName(const Path& beside) const;
    ReplacementResult finishReplacement(const Plan& plan, const Path& temporary, const Replacement& replacement);
    static bool differ(const Path& a, const Path& b);
    static bool isMergeableFolder(const Path& url);

    // Copying entries and removing sources.
    Outcome copyEntry(const Path& source, const Path& dest, bool isRoot, bool& rootCreated);
    int flushCopies();
    std::vector<std::string> removeCopiedSources();
    void removeCreatedItem(const Path& url);
    void abort(int code);

    static int listNames(const Path& folder, std::vector<std::string>& names);

    template <typename E>
    void fail(const Path& item, E error) {
        report_.failures.emplace_back(item, std::move(error));
    }
    void addCompletedItems(std::int64_t count);

    Kind kind_;
    std::vector<Path> sources_;
    Path destinationDirectory_;
    std::shared_ptr<CancellationToken> cancellation_;
    std::shared_ptr<OperationProgressTracker> progress_ = std::make_shared<OperationProgressTracker>();

    bool hasRun_ = false;
    OperationReport report_;
    std::optional<ConflictChoice> rememberedChoice_;
    std::int64_t bytesDoneBeforeCurrentFile_ = 0;
    bool stopRequested_ = false;
    std::vector<CopiedRecord> copiedForMove_;
};

}  // namespace varomel
