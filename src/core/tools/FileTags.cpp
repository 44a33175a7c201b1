/*
 * Reads an item's tags from its extended attribute and compares them with the names wanted. A
 * reader gets the raw value through a descriptor path and passes it to the parser, so an absent,
 * unreadable or blank attribute all end as an empty list, which matches nothing.
 */
#include "core/tools/FileTags.h"

#include "core/localization/TextFolding.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace varomel::FileTags {

const std::vector<std::string>& colorLabels() {
    static const std::vector<std::string> labels = {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"};
    return labels;
}

std::vector<std::string> parse(std::string_view value) {
    std::vector<std::string> tags;
    // With "Red, ,Blue" the starts are 0, 4 and 6: "Red" is kept, the blank piece dropped, "Blue"
    // kept, and start 11 passes size 10 and ends the loop.
    for (std::size_t start = 0; start <= value.size();) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view tag = value.substr(start, comma - start);
        const auto first = tag.find_first_not_of(" \t");
        if (first != std::string_view::npos) tags.emplace_back(tag.substr(first, tag.find_last_not_of(" \t") - first + 1));
        start = comma + 1;
    }
    return tags;
}

std::vector<std::string> read(int folderFd, const char* name) {
    // The item through its open folder, so that a path of any length works and no link on the
    // way is followed; lgetxattr leaves a final link alone.
    char path[64 + 256 + 1];
    // A result of at least the buffer's size means the path was cut short and would name another
    // item.
    if (std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folderFd, name) >= static_cast<int>(sizeof path)) return {};
    char buffer[4096];
    ssize_t size = ::lgetxattr(path, attributeName, buffer, sizeof buffer);
    if (size >= 0) return parse(std::string_view(buffer, static_cast<std::size_t>(size)));
    if (errno != ERANGE) return {};
    size = ::lgetxattr(path, attributeName, nullptr, 0);
    if (size <= 0) return {};
    std::string value(static_cast<std::size_t>(size), '\0');
    // The value may change between the two calls: a shorter one is trimmed below, a longer one
    // fails and gives no tags.
    size = ::lgetxattr(path, attributeName, value.data(), value.size());
    if (size < 0) return {};
    value.resize(static_cast<std::size_t>(size));
    return parse(value);
}

bool holdsAny(const std::vector<std::string>& tags, const std::vector<std::string>& wanted) {
    for (const auto& tag : tags) {
        const std::string folded = foldedForSearch(tag);
        if (std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) { return foldedForSearch(w) == folded; }))
            return true;
    }
    return false;
}

}  // namespace varomel::FileTags
