#pragma once

#include "core/model/Path.h"
#include "core/operations/ItemStamp.h"

#include <filesystem>
#include <optional>
#include <variant>

namespace varomel {

// One change an operation made on disk, recorded so that it can be taken back.
struct UndoChange {
    // An item the operation created; `stamp` is the new item's, none when it could not be read.
    struct Created {
        Path url;
        std::optional<ItemStamp> stamp;
        bool operator==(const Created&) const = default;
    };
    // An item moved or renamed; `stamp` is that of the item at `to`.
    struct Moved {
        Path from, to;
        std::optional<ItemStamp> stamp;
        bool operator==(const Moved&) const = default;
    };
    // An item moved to the Trash, where it now is at `inTrash`; `stamp` is that of the item in the
    // Trash (the move there keeps it), so that undo can tell it from another item that came to
    // the same place in the Trash meanwhile.
    struct Trashed {
        Path original, inTrash;
        std::optional<ItemStamp> stamp;
        bool operator==(const Trashed&) const = default;
    };

    // An empty folder the operation removed: what a merged move leaves of its source once
    // everything in it has gone into the existing folder. Undo makes the folder again.
    struct FolderRemoved {
        Path url;
        bool operator==(const FolderRemoved&) const = default;
    };
    // A folder an undo made again for a removed one; `stamp` is the new folder's. Taking the undo
    // back (a redo) removes it once it is empty again, as the operation did, rather than putting
    // it in the Trash.
    struct FolderMade {
        Path url;
        std::optional<ItemStamp> stamp;
        bool operator==(const FolderMade&) const = default;
    };

    std::variant<Created, Moved, Trashed, FolderRemoved, FolderMade> value;

    // These stamp the item at the moment of the call: call them once the change is complete on
    // disk (after the copy is written, after the rename returned), never before.
    static UndoChange created(const Path& at) { return {Created{at, ItemStamp::of(at)}}; }
    static UndoChange moved(const Path& from, const Path& to) { return {Moved{from, to, ItemStamp::of(to)}}; }
    static UndoChange trashed(const Path& original, const Path& inTrash) {
        return {Trashed{original, inTrash, ItemStamp::of(inTrash)}};
    }
    static UndoChange folderRemoved(const Path& at) { return {FolderRemoved{at}}; }
    static UndoChange folderMade(const Path& at) { return {FolderMade{at, ItemStamp::of(at)}}; }

    bool operator==(const UndoChange&) const = default;
};

}  // namespace varomel
