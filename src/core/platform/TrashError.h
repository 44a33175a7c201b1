#pragma once

#include "core/model/Error.h"

#include <string>

namespace varomel {

// Why an item could not be moved to the Trash. The item is then left where it was: it is never
// deleted instead, nor copied to another volume's Trash.
class TrashError : public Error {
public:
    enum class Kind { noTrashFolder, readOnlyVolume, failed, alreadyInTrash };

    // The item's volume has no Trash folder we may use.
    static TrashError noTrashFolder(Path path) { return {Kind::noTrashFolder, 0, std::move(path)}; }
    // The item's volume is mounted read-only: nothing on it can move.
    static TrashError readOnlyVolume(Path path) { return {Kind::readOnlyVolume, 0, std::move(path)}; }
    // The item lies in a Trash already: trashing it again would lose where it came from.
    static TrashError alreadyInTrash(Path path) { return {Kind::alreadyInTrash, 0, std::move(path)}; }
    // A system call failed with `code` while trashing the item.
    static TrashError failed(int code, Path path) { return {Kind::failed, code, std::move(path)}; }

    Kind kind() const { return kind_; }
    int code() const { return code_; }
    const Path& path() const { return path_; }
    std::string message() const override;
    bool isPermissionDenied() const override;

    bool operator==(const TrashError& other) const {
        return kind_ == other.kind_ && code_ == other.code_ && path_ == other.path_;
    }

private:
    TrashError(Kind kind, int code, Path path) : kind_(kind), code_(code), path_(std::move(path)) {}
    Kind kind_;
    int code_;
    Path path_;
};

}  // namespace varomel
