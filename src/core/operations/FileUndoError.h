/*
 * Carries the reason an undo step was refused as a plain value, a kind with a name, and leaves the
 * wording until message() is called.
 */
#pragma once

#include "core/model/Error.h"

#include <string>

namespace varomel {

// Why one undo step was refused. `name` is the last path component of the item concerned.
class FileUndoError : public Error {
public:
    enum class Kind { changedSince, missing, placeTaken, goneFromTrash };

    FileUndoError(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    // The braced return needs the two-argument constructor to stay non-explicit.
    static FileUndoError changedSince(std::string name) { return {Kind::changedSince, std::move(name)}; }
    static FileUndoError missing(std::string name) { return {Kind::missing, std::move(name)}; }
    static FileUndoError placeTaken(std::string name) { return {Kind::placeTaken, std::move(name)}; }
    static FileUndoError goneFromTrash(std::string name) { return {Kind::goneFromTrash, std::move(name)}; }

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    std::string message() const override;

    // Only kind and name count, so refusals of two items both named “a.txt” in different folders
    // compare equal.
    bool operator==(const FileUndoError& other) const { return kind_ == other.kind_ && name_ == other.name_; }

private:
    Kind kind_;
    std::string name_;
};

}  // namespace varomel
