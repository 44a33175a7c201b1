/*
 * Keeps an item's name and path in step while items are copied, moved and placed in folders.
 * place_ is either the folder's path, to which url() adds the name, or the whole path when
 * ownPath_ is set. Because the name's bytes may lie in storage that place_ keeps alive, the
 * functions that replace place_ deal with the name first. Equality and hashing go by the resulting
 * path, not by how it is stored.
 */
#include "core/model/FileItem.h"

namespace varomel {

// The last dot decides: “a.tar.gz” gives “gz”, and “..” gives nothing because its last dot ends
// the name.
std::string pathExtension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot + 1));
}

// The name is copied or moved first, while the folder that may keep its bytes is still held.
FileItem::FileItem(const FileItem& other)
    : name(ItemName::sharing(other.name)), size(other.size), modificationDate(other.modificationDate),
      isDirectory(other.isDirectory), isPackage(other.isPackage), isSymbolicLink(other.isSymbolicLink),
      isHidden(other.isHidden), isParentLink(other.isParentLink), ownPath_(other.ownPath_), place_(other.place_) {}

FileItem::FileItem(FileItem&& other) noexcept
    : name(ItemName::sharing(std::move(other.name))), size(other.size), modificationDate(other.modificationDate),
      isDirectory(other.isDirectory), isPackage(other.isPackage), isSymbolicLink(other.isSymbolicLink),
      isHidden(other.isHidden), isParentLink(other.isParentLink), ownPath_(other.ownPath_),
      place_(std::move(other.place_)) {}

FileItem& FileItem::operator=(const FileItem& other) {
    // The copy is complete before anything here changes, so a copy that throws leaves this item as
    // it was, and the order of steps is kept in the move assignment alone.
    if (this != &other) *this = FileItem(other);
    return *this;
}

FileItem& FileItem::operator=(FileItem&& other) noexcept {
    if (this != &other) {
        // The new name before the new place, the old place after the old name: no name outlives
        // the storage it lies in.
        auto place = std::move(other.place_);
        name.share(std::move(other.name));
        place_ = std::move(place);
        size = other.size;
        modificationDate = other.modificationDate;
        isDirectory = other.isDirectory;
        isPackage = other.isPackage;
        isSymbolicLink = other.isSymbolicLink;
        isHidden = other.isHidden;
        isParentLink = other.isParentLink;
        ownPath_ = other.ownPath_;
    }
    return *this;
}

std::string FileItem::typeExtension() const {
    // A folder called “v1.2” would otherwise report “2” as its type.
    if (isDirectory) return {};
    return pathExtension(name);
}

FlatPath FileItem::url() const {
    if (!place_) return FlatPath();
    if (ownPath_) return FlatPath(*place_);
    const std::string& folder = *place_;
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    // “/” and “etc” give “/etc”, “/usr” and “bin” give “/usr/bin”; an empty folder path also gets
    // a slash.
    if (folder.empty() || folder.back() != '/') path.push_back('/');
    path.append(name);
    return FlatPath(std::move(path));
}

void FileItem::setUrl(FlatPath url) {
    name.own();
    place_ = std::make_shared<const std::string>(url.native());
    ownPath_ = true;
}

void FileItem::setFolder(std::shared_ptr<const std::string> folder) {
    name.own();
    place_ = std::move(folder);
    ownPath_ = false;
}

void FileItem::setFolder(std::shared_ptr<const std::string> folder, const char* data, std::uint32_t size) {
    // The name goes before the place that may have kept its old bytes.
    name.keep(data, size);
    place_ = std::move(folder);
    ownPath_ = false;
}

bool FileItem::operator==(const FileItem& other) const {
    if (name != other.name || isDirectory != other.isDirectory || isPackage != other.isPackage ||
        isSymbolicLink != other.isSymbolicLink || isHidden != other.isHidden || isParentLink != other.isParentLink ||
        size != other.size || modificationDate != other.modificationDate)
        return false;
    // Two listings of one folder compare item by item: their folders' bytes are compared, not
    // each item's path made.
    if (place_ == other.place_ && ownPath_ == other.ownPath_) return true;
    if (!ownPath_ && !other.ownPath_ && place_ && other.place_ && *place_ == *other.place_) return true;
    // The ways of storing may still differ: an own path “/a/b” equals folder “/a” with the name
    // “b”.
    return url() == other.url();
}

FileItem FileItem::parentLink(const Path& folder) {
    std::string p = folder.native();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // “/a/b” leads to “/a”. A relative path of one part has an empty parent and falls back to “/”.
    Path parent = Path(p).parent_path();
    if (parent.empty()) parent = "/";
    FileItem item;
    item.name = "..";
    item.isDirectory = true;
    item.isParentLink = true;
    item.setUrl(parent);
    return item;
}

}  // namespace varomel

size_t std::hash<varomel::FileItem>::operator()(const varomel::FileItem& item) const noexcept {
    // Hashing the built path, not place_, gives equal items equal hashes whichever way each stores
    // its path; for an item in a folder this builds a string on every call.
    size_t h = std::hash<std::string>{}(item.url().native());
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>{}(item.name.view()));
    // Each flag has its own bit, so a hidden folder mixes in 1 | 8 = 9.
    mix((item.isDirectory ? 1u : 0u) | (item.isPackage ? 2u : 0u) | (item.isSymbolicLink ? 4u : 0u) |
        (item.isHidden ? 8u : 0u) | (item.isParentLink ? 16u : 0u));
    // An unknown size or date mixes in a fixed value.
    mix(item.size ? std::hash<std::int64_t>{}(*item.size) : 0x51);
    mix(item.modificationDate ? std::hash<long long>{}(item.modificationDate->time_since_epoch().count()) : 0x77);
    return h;
}
