#pragma once

#include "core/model/FlatPath.h"
#include "core/model/ItemName.h"
#include "core/model/PackedOptional.h"
#include "core/model/Path.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varomel {

using Date = std::chrono::system_clock::time_point;

// The values no item holds, which stand for an unknown size or date.
struct NoSize {
    constexpr std::int64_t operator()() const noexcept { return INT64_MIN; }
};
struct NoDate {
    constexpr Date operator()() const noexcept { return Date::min(); }
};

// One entry of a listing. `name` holds the bytes the file system gave; decode it for display
// only, through DisplayText.
//
// The items of one listing share their folder's path and each keeps only its name: a folder of a
// million items would otherwise hold a million copies of the same leading bytes. The item's own
// path is made when it is asked for. A listing may keep its names in storage of its own, which the
// folder's path keeps alive (see ItemName): copies and moves of the item share it.
struct FileItem {
    FileItem() = default;
    FileItem(const FileItem& other);
    FileItem(FileItem&& other) noexcept;
    FileItem& operator=(const FileItem& other);
    FileItem& operator=(FileItem&& other) noexcept;
    ~FileItem() = default;

    ItemName name;
    PackedOptional<std::int64_t, NoSize> size;
    PackedOptional<Date, NoDate> modificationDate;
    bool isDirectory = false;
    bool isPackage = false;
    bool isSymbolicLink = false;
    bool isHidden = false;
    bool isParentLink = false;

    // The item's path: its folder's path and its name, or the path it was given (setUrl).
    FlatPath url() const;
    // Gives the item a path of its own, which need not end in its name (the ".." row's leads to
    // the parent folder, a path given with a trailing "/" keeps it).
    void setUrl(FlatPath url);
    // Puts the item in `folder`: its path is then the folder's path followed by its name.
    void setFolder(std::shared_ptr<const std::string> folder);
    // The same for a listing whose names lie in storage that `folder` keeps alive: the name is
    // `size` bytes at `data`, followed by a zero byte.
    void setFolder(std::shared_ptr<const std::string> folder, const char* data, std::uint32_t size);

    bool operator==(const FileItem& other) const;

    // The path extension of `name` (after its last dot), empty for folder rows and names without one.
    std::string typeExtension() const;

    // The ".." row of a folder: it leads to the folder's parent.
    static FileItem parentLink(const Path& folder);

private:
    bool ownPath_ = false;
    // The folder's path, shared by the items of one listing; or the whole path when `ownPath_`.
    std::shared_ptr<const std::string> place_;
};

// The text after the last dot of a name; empty when there is none, when the dot is the first
// character (".profile") or the last.
std::string pathExtension(std::string_view name);

}  // namespace varomel

template <>
struct std::hash<varomel::FileItem> {
    size_t operator()(const varomel::FileItem& item) const noexcept;
};
