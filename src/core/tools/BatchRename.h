#pragma once

#include "model/Error.h"
#include "tools/BatchRenameRule.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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
    explicit BatchRenameExpressionError(std::string description) : description_(std::move(description)) {}
    std::string message() const override { return description_; }

private:
    std::string description_;
};

namespace BatchRename {

// The new name of one item under `rule`. `name` and `parent` are bytes as the file system gives
// them; bytes that are not UTF-8 pass through unchanged. The result is not yet validated as a
// name. Throws BatchRenameTemplateError or BatchRenameExpressionError.
std::string newName(const std::string& name, bool isFolder, const std::string& parent, std::int64_t index,
                    const BatchRenameRule& rule, const BatchRenameDates& dates);

}  // namespace BatchRename

}  // namespace varomel
