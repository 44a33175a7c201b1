#pragma once

#include "core/model/Path.h"
#include "core/model/Error.h"
#include "core/operations/OperationContext.h"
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

// Undoes the record's changes last-first and returns the inverse record (which redoes exactly
// what was taken back, under the same name) with one problem per change left alone. Never
// throws. Created items go to the context's trash; a move back to another volume runs the
// one-item transfer engine with this context, so its bytes show in the progress and Cancel stops
// it. The token is read before each change.
//
// Moves that take each other's places (a swap, names shifted along) go in two phases: every item
// aside under a hidden name, then every item back. No item stays under a hidden name: one that
// cannot go back returns to where the undo found it, and its problem names that place.
UndoOutcome revert(const UndoRecord& record, const OperationContext& context);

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
