#pragma once

#include "core/model/Path.h"
#include "core/model/Error.h"
#include "core/operations/CancellationToken.h"
#include "core/operations/UndoOutcome.h"
#include "core/operations/UndoRecord.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Takes back the changes of one undo record on disk. A step runs only when the item is provably
// the one the operation left and its old place is free; anything else is reported and skipped,
// and the remaining steps still run.
namespace varomel::FileUndo {

// Moves an item to the Trash and returns its place there (none when not known); throws an Error
// when the item cannot be trashed.
using TrashFunction = std::function<std::optional<Path>(const Path&)>;

// The desktop Trash. Settable, so that a session can keep its own.
extern TrashFunction systemTrash;

// Undoes the record's changes last-first and returns the inverse record (which redoes exactly
// what was taken back, under the same name) with one problem per change left alone. Never
// throws. The token is read before each change; items staged under aside names are still put
// in place after a cancellation.
UndoOutcome revert(const UndoRecord& record, const TrashFunction& trash, const CancellationToken& cancellation);

// A move back to another volume that did not happen although the transfer that carried it
// recorded no failure of its own: it stopped (for example on its free-space check) or completed
// nothing.
class NotMovedBackError : public Error {
public:
    NotMovedBackError(std::string name, Path stillAt, std::optional<std::string> abortReason)
        : name_(std::move(name)), stillAt_(std::move(stillAt)), abortReason_(std::move(abortReason)) {}
    const Path& stillAt() const { return stillAt_; }
    const std::optional<std::string>& abortReason() const { return abortReason_; }
    std::string message() const override;

private:
    std::string name_;
    Path stillAt_;
    std::optional<std::string> abortReason_;
};

}  // namespace varomel::FileUndo
