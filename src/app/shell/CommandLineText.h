#pragma once

#include <optional>
#include <string>
#include <vector>

// The command-line modes that only print: the shortcut list, the help and the version. They need
// no display, open no window and leave nothing behind.
namespace varomel::app::CommandLineText {

// What to print for these arguments (the program's name first), or none for a run with a window
// or for arguments with a refusal. "--print-shortcuts" wins over "--help" ("-h"), which wins over
// "--version", wherever they stand before "--" and whatever else is asked. Reads the settings for
// the interface language.
std::optional<std::string> printed(const std::vector<std::string>& arguments);

// What is wrong with these arguments (an option nobody knows, an option's value that is not one of
// its values, a third folder), as one line, or none when a window may start. Qt's own options
// ("-platform xcb", "-reverse", …) are known; anything not starting with "-" is a folder, and so
// is everything after "--".
std::optional<std::string> refusal(const std::vector<std::string>& arguments);

// What to print on the error stream for arguments that have a refusal: the refusal, a blank line
// and the usage, in the interface language. None when a window may start.
std::optional<std::string> refusedWithUsage(const std::vector<std::string>& arguments);

// The usage text of "--help" and the line of "--version", in the interface language.
std::string help();
std::string version();

}  // namespace varomel::app::CommandLineText
