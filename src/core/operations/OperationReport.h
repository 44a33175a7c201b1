#pragma once

#include "core/operations/ConflictChoice.h"
#include "core/operations/ItemFailure.h"
#include "core/operations/TransferredItem.h"
#include "core/operations/UndoChange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varomel {

// What one operation did, returned once when it ends.
struct OperationReport {
    // How far the work came, counted in every item it dealt with (each file, folder and link
    // inside a copied folder; each entry of an archive), where `completed` holds only the chosen
    // items that came through whole: a folder copied in part is no completed item, yet most of
    // its files may be there.
    struct Tally {
        enum class Work { copied, moved, renamed, trashed, extracted, archived, putBack, undone };
        Work work = Work::copied;
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const Tally&) const = default;
    };

    // How many of `skipped` each answer to a name conflict left out: Skip, and a Replace if Older
    // or Replace if Different that found nothing to replace. Only the engines that ask about
    // conflicts count them; what else they skip is counted in `skipped` alone.
    struct SkipsByAnswer {
        std::int64_t skip = 0;
        std::int64_t replaceIfOlder = 0;
        std::int64_t replaceIfDifferent = 0;
        bool any() const { return skip > 0 || replaceIfOlder > 0 || replaceIfDifferent > 0; }
        // Counts one more skip by `answer`; any other answer skips nothing and counts nowhere.
        void count(ConflictChoice answer) {
            if (answer == ConflictChoice::skip) ++skip;
            else if (answer == ConflictChoice::replaceIfOlder) ++replaceIfOlder;
            else if (answer == ConflictChoice::replaceIfDifferent) ++replaceIfDifferent;
        }
        bool operator==(const SkipsByAnswer&) const = default;
    };

    std::vector<TransferredItem> completed;
    std::vector<Path> skipped;
    SkipsByAnswer skipsByAnswer;
    std::vector<ItemFailure> failures;
    bool cancelled = false;
    std::optional<std::string> abortReason;
    std::vector<UndoChange> undoChanges;
    // What the user should know of work that was still done as asked, each a finished sentence
    // (an archive found behind other data); never a failure.
    std::vector<std::string> notes;
    // None where the engine does not count: the report then counts the chosen items.
    std::optional<Tally> tally;
    // What the user can do about the failures, said after them.
    std::optional<std::string> advice;

    // Skipped items are the user's choice and do not spoil success; an empty report succeeds.
    bool isCompleteSuccess() const { return failures.empty() && !cancelled && !abortReason; }
};

}  // namespace varomel
