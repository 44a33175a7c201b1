#pragma once

#include "core/model/CancellationToken.h"
#include "core/model/OperationProgressTracker.h"
#include "core/model/Path.h"
#include "core/operations/ConflictDecision.h"
#include "core/operations/NameConflict.h"
#include "core/platform/FileSystem.h"

#include <functional>
#include <memory>
#include <string>
#include <optional>

namespace varomel {

// An item to take away into the Trash: where it is, and, when it stands in a hidden name of ours
// only because another item took its own, the name beside it that the Trash records it by. It
// reads as the path where it is, so that a function that only moves items takes it as a path.
// A caller that holds the item's folder open, and checked the item there, hands that folder in:
// the item is taken from it by its name, never reached again by its path.
struct ItemToTrash {
    ItemToTrash(const Path& at) : item(at) {}
    ItemToTrash(const Path& at, std::string recordedName, int folder = -1)
        : item(at), recordedName(std::move(recordedName)), folder(folder) {}
    operator const Path&() const { return item; }

    Path item;
    std::string recordedName;  // empty: its own
    int folder = -1;           // the open folder that holds it, or -1
};

// Takes an item away into the Trash and gives its place there (none when unknown); throws an
// Error when the item cannot be taken away. Used for replaced items, sync orphans and undo.
using TrashFunction = std::function<std::optional<Path>(const ItemToTrash&)>;

// Puts a name conflict to the user and waits for the answer.
using ConflictAsker = std::function<ConflictDecision(const NameConflict&)>;

// Moves the item to the desktop Trash.
std::optional<Path> moveToTrash(const ItemToTrash& item);
// The same through `fileSystem`. A folder whose volume would lose what it holds in a rename goes
// there by copying (ItemActions::moveByCopying).
TrashFunction trashingThrough(std::shared_ptr<FileSystem> fileSystem);

// What every engine is given to run with: the user's Cancel, where its progress goes, how it
// disposes of items, how it asks about a conflict, and the file system it acts on. An engine that
// runs another passes its context on, so the inner engine's bytes show in the same progress and
// the same Cancel stops it. Copies are cheap: the token, tracker and file system are shared.
struct OperationContext {
    std::shared_ptr<CancellationToken> cancellation = std::make_shared<CancellationToken>();
    std::shared_ptr<OperationProgressTracker> progress = std::make_shared<OperationProgressTracker>();
    // How items go into the Trash; none takes them there through `fileSystem`, so a context made
    // with a test's file system trashes through that one too.
    TrashFunction trash;
    // Unless someone answers, a conflict is skipped: nothing is ever replaced without a yes.
    ConflictAsker askConflict = [](const NameConflict&) { return ConflictDecision(ConflictChoice::skip); };
    std::shared_ptr<FileSystem> fileSystem = FileSystem::system();

    bool isCancelled() const { return cancellation->isCancelled(); }

    // Takes the item into the Trash by `trash`, else through `fileSystem`.
    std::optional<Path> trashItem(const ItemToTrash& item) const {
        return trash ? trash(item) : trashingThrough(fileSystem)(item);
    }

    // The context for an engine that this one runs for one of its steps: the same Cancel, trash,
    // asker and file system, and a tracker whose bytes add to this one's.
    OperationContext forInnerRun() const {
        OperationContext inner = *this;
        inner.progress = OperationProgressTracker::forwardingTo(progress);
        return inner;
    }
};

}  // namespace varomel
