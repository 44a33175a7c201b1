#pragma once

#include <string>

// Whether an item's name calls it a ZIP archive: the one answer for the menus, the commands and
// Ask.
namespace varomel::ZipName {

// A name with the extension "zip" in any letter case ("Photos.ZIP"). ".zip" alone is a hidden
// file with no extension, not an archive, as NameGenerator reads such a name.
bool isZip(const std::string& name);

}  // namespace varomel::ZipName
