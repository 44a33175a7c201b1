#pragma once

#include "core/model/Path.h"
#include "core/model/Error.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"
#include "core/operations/UndoOutcome.h"
#include "core/operations/UndoRecord.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// How much of the record the outcome took back, counted in items as the operations' own reports
// count them: the folders a merged move removed and an undo made again are no items of their own.
// Items put back from the Trash, or moved to it, are said so; any other mix is "undone".
OperationReport::Tally tally(const UndoRecord& record, const UndoOutcome& outcome);

// The places the outcome's items are at now: where each moved item went back to and each item
// taken out of the Trash, for the panes to show them.
std::vector<Path> placesNow(const UndoOutcome& outcome);

// What the user may do about the items the outcome left in place (`remaining`: created items the
// Trash did not take), fitted to why: room or a writable volume where that is what stopped their
// Trash; otherwise only that the step can be tried again, or the items deleted by hand. None when
// the Trash refused none of them.
std::optional<std::string> adviceOn(const UndoOutcome& outcome);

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
