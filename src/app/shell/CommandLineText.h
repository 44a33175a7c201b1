#pragma once

#include <optional>
#include <string>
#include <vector>

// The command-line modes that only print: the shortcut list, the help and the version. They need
// no display, open no window and leave nothing behind.
namespace varomel::app::CommandLineText {

// What to print for these arguments (the program's name first), or none for a run with a window.
// "--print-shortcuts" wins over "--help", which wins over "--version", wherever they stand and
// whatever else is asked. Reads the settings for the interface language.
std::optional<std::string> printed(const std::vector<std::string>& arguments);

// The usage text of "--help" and the line of "--version", in the interface language.
std::string help();
std::string version();

}  // namespace varomel::app::CommandLineText
