#include "core/model/FileItem.h"

namespace varomel {

std::string pathExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string FileItem::typeExtension() const {
    if (isDirectory) return {};
    return pathExtension(name);
}

FileItem FileItem::parentLink(const Path& folder) {
    std::string p = folder.native();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    Path parent = Path(p).parent_path();
    if (parent.empty()) parent = "/";
    return FileItem{parent, "..", true, false, false, false, std::nullopt, std::nullopt, true};
}

}  // namespace varomel

size_t std::hash<varomel::FileItem>::operator()(const varomel::FileItem& item) const noexcept {
    size_t h = std::hash<std::string>{}(item.url.native());
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(item.name));
    mix((item.isDirectory ? 1u : 0u) | (item.isPackage ? 2u : 0u) | (item.isSymbolicLink ? 4u : 0u) |
        (item.isHidden ? 8u : 0u) | (item.isParentLink ? 16u : 0u));
    mix(item.size ? std::hash<std::int64_t>{}(*item.size) : 0x51);
    mix(item.modificationDate ? std::hash<long long>{}(item.modificationDate->time_since_epoch().count()) : 0x77);
    return h;
}
