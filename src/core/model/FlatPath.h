#pragma once

#include "core/model/Path.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace varomel {

// A path kept as its bytes alone. A `Path` also keeps the list of its components, a separate
// allocation of a few hundred bytes: for the items of a listing, hundreds of thousands of them,
// that list was the larger part of their memory. Converts to a `Path` (by value) wherever one is
// needed, and answers the few questions asked of an item's path without making one.
class FlatPath {
public:
    FlatPath() = default;
    FlatPath(const Path& path) : bytes_(path.native()) {}
    FlatPath(const char* bytes) : bytes_(bytes) {}
    FlatPath(std::string bytes) : bytes_(std::move(bytes)) {}

    operator Path() const { return Path(bytes_); }
    Path path() const { return Path(bytes_); }

    const std::string& native() const noexcept { return bytes_; }
    const std::string& string() const noexcept { return bytes_; }
    const char* c_str() const noexcept { return bytes_.c_str(); }
    bool empty() const noexcept { return bytes_.empty(); }

    // What follows the last "/": empty when the path ends in one.
    Path filename() const;
    Path parent_path() const { return path().parent_path(); }

    // The same as comparing the two as `Path`s, which takes "/a//b" for "/a/b".
    friend bool operator==(const FlatPath& a, const FlatPath& b);
    friend bool operator==(const FlatPath& a, const Path& b) noexcept;

private:
    std::string bytes_;
};

inline Path operator/(const FlatPath& folder, const Path& name) { return folder.path() / name; }

}  // namespace varomel

template <>
struct std::hash<varomel::FlatPath> {
    size_t operator()(const varomel::FlatPath& path) const noexcept { return std::hash<std::string>{}(path.native()); }
};
