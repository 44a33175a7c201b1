#pragma once

#include "core/model/Error.h"
#include "core/operations/OperationContext.h"
#include "core/operations/OperationReport.h"
#include "core/tools/BatchRenameRule.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace varomel {

// The dates an item offers to the date tokens; `now` is one moment for the whole batch.
struct BatchRenameDates {
    using Date = std::chrono::system_clock::time_point;
    std::optional<Date> modified;
    std::optional<Date> created;
    Date now;
};

// A template that cannot give this item a name: a bad date token, a missing date, a counter out
// of range. The reason is the finished, localised sentence.
class BatchRenameTemplateError : public Error {
public:
    explicit BatchRenameTemplateError(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }
    std::string message() const override { return reason_; }
    bool operator==(const BatchRenameTemplateError& other) const { return reason_ == other.reason_; }

private:
    std::string reason_;
};

// A find pattern that does not compile, or that takes too long on a name.
class BatchRenameExpressionError : public Error {
public:
    explicit BatchRenameExpressionError(std::string description, bool isTimeout = false)
        : description_(std::move(description)), isTimeout_(isTimeout) {}
    std::string message() const override { return description_; }
    // The pattern compiled but was abandoned while matching.
    bool isTimeout() const { return isTimeout_; }

private:
    std::string description_;
    bool isTimeout_;
};

// One item of a batch rename plan.
struct BatchRenameEntry {
    struct Invalid {  // no valid new name; the text says why
        std::string reason;
        bool operator==(const Invalid&) const = default;
    };
    struct Conflict {  // the new name is taken; the text says by what
        std::string reason;
        bool operator==(const Conflict&) const = default;
    };
    struct Ok {
        bool operator==(const Ok&) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    using Status = std::variant<Invalid, Conflict, Ok, Unchanged>;

    Path source;
    std::string newName;  // the old name when no new name could be computed
    Status status;
    // The folder of the item when the plan was made (its device and inode; 0 when unknown): the
    // item is renamed there, never in another folder put in that one's place since.
    std::uint64_t folderDevice = 0, folderInode = 0;

    bool isProblem() const { return std::holds_alternative<Invalid>(status) || std::holds_alternative<Conflict>(status); }
    // The same renaming, wherever its folder was found.
    bool operator==(const BatchRenameEntry& other) const {
        return source == other.source && newName == other.newName && status == other.status;
    }
};

namespace BatchRename {

// Each item's new name under `rule` and whether it can be renamed, one entry per item in order.
// Invalid names (also those the volume of `fs` holding the item refuses, said as the run says
// them), names taken in the folder and names two items would share are flagged here, never
// thrown. `now` is the moment the whole batch shows for [DT].
std::vector<BatchRenameEntry> plan(const std::vector<Path>& urls, const BatchRenameRule& rule,
                                   std::chrono::system_clock::time_point now, FileSystem& fs = *FileSystem::system());

// Renames the entries that are ready, folder by folder (deeper folders first): first every one to
// a temporary name beside it, then each to its new name, so that items may swap names in one
// batch. A name taken meanwhile leaves its item under the old name. Never throws; every problem is
// an item failure of the report. Progress counts the entries; Cancel is not read, since a batch
// stopped halfway would leave items at temporary names.
OperationReport apply(const std::vector<BatchRenameEntry>& entries, const OperationContext& context);

// The new name of one item under `rule`. `name` and `parent` are bytes as the file system gives
// them; bytes that are not UTF-8 pass through unchanged. The result is not yet validated as a
// name. Throws BatchRenameTemplateError or BatchRenameExpressionError.
std::string newName(const std::string& name, bool isFolder, const std::string& parent, std::int64_t index,
                    const BatchRenameRule& rule, const BatchRenameDates& dates);

}  // namespace BatchRename

}  // namespace varomel
