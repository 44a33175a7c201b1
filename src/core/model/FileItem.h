#pragma once

#include "core/model/FlatPath.h"
#include "core/model/Path.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace varomel {

using Date = std::chrono::system_clock::time_point;

// One entry of a listing. `name` holds the bytes the file system gave; decode it for display
// only, through DisplayText.
struct FileItem {
    FlatPath url;
    std::string name;
    bool isDirectory = false;
    bool isPackage = false;
    bool isSymbolicLink = false;
    bool isHidden = false;
    std::optional<std::int64_t> size;
    std::optional<Date> modificationDate;
    bool isParentLink = false;

    bool operator==(const FileItem&) const = default;

    // The path extension of `name` (after its last dot), empty for folder rows and names without one.
    std::string typeExtension() const;

    // The ".." row of a folder: it leads to the folder's parent.
    static FileItem parentLink(const Path& folder);
};

// The text after the last dot of a name; empty when there is none, when the dot is the first
// character (".profile") or the last.
std::string pathExtension(const std::string& name);

}  // namespace varomel

template <>
struct std::hash<varomel::FileItem> {
    size_t operator()(const varomel::FileItem& item) const noexcept;
};
