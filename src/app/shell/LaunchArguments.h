#pragma once

#include "core/model/Path.h"

#include <string>
#include <vector>

// What the command line asks of a normal start: the folders to open. The desktop entry starts the
// program with paths and file:// URIs; options (those starting with "-") are not folders, up to
// "--", after which every argument is a folder ("-- -x" opens the folder "-x").
namespace varomel::app::LaunchArguments {

// The paths given, in order: plain paths as given (bytes), file URIs percent-decoded as bytes
// ("file:///tmp/caf%E9" is the Latin-1 name, never a replacement character). URIs of other
// schemes, file URIs of another host, and malformed URIs are left out. `arguments` includes the
// program's own name first, and no longer holds the options Qt took for itself.
std::vector<Path> paths(const std::vector<std::string>& arguments);

// The arguments before "--" (the program's name first): the only ones that may be options.
std::vector<std::string> options(const std::vector<std::string>& arguments);

}  // namespace varomel::app::LaunchArguments
