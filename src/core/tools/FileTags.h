#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varomel::FileTags {

// The extended attribute that holds an item's tags, comma-separated, as desktop file managers
// share them.
inline constexpr const char* attributeName = "user.xdg.tags";

// The colour labels, by their English names, in the order they are shown.
const std::vector<std::string>& colorLabels();

// The tags in an attribute's value: split on ",", blanks around each removed, empty ones dropped.
std::vector<std::string> parse(std::string_view value);

// The tags of the item `name` in the open folder `folderFd`, without following a final link;
// empty when it has none or they cannot be read.
std::vector<std::string> read(int folderFd, const char* name);

// Whether one of `tags` is one of `wanted`, letter case ignored.
bool holdsAny(const std::vector<std::string>& tags, const std::vector<std::string>& wanted);

}  // namespace varomel::FileTags
