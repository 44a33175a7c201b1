#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// Free names for an item that cannot take the one it wants. The generators never touch the disk:
// `isTaken` answers for each candidate, in order. A name found free is free only at that moment;
// callers create or rename with exclusive calls and treat a name taken meanwhile as a new conflict.
namespace varomel::NameGenerator {

using IsTaken = std::function<bool(const std::string& name)>;

// Stem and extension of a name. Folders, names without a dot, names that end with their dot,
// names whose only dot comes first (".profile") and names with a dot before the last one right
// next to it ("a..b") have no extension.
std::pair<std::string, std::optional<std::string>> splitExtension(const std::string& name, bool isFolder);

// "report.txt" → "report 2.txt"; a name already ending in a blank and a number counts on from
// it ("Scan 007.jpg" → "Scan 8.jpg").
std::string keepBothName(const std::string& name, bool isFolder, const IsTaken& isTaken);
// "report.txt" → "report copy.txt", then "report copy 2.txt", …
std::string duplicateName(const std::string& name, bool isFolder, const IsTaken& isTaken);
// "notes.txt" → "notes (old).txt", then "notes (old 2).txt", …
std::string oldName(const std::string& name, bool isFolder, const IsTaken& isTaken);

// Whether a name is taken in `folder`: anything there answers lstat, a dangling link included.
IsTaken existsChecker(const std::filesystem::path& folder);

// stem + suffix + extension, shortened at character boundaries as far as needed for the whole to
// fit `maxBytes`: first the stem, down to its first character; when that is not enough (a legal
// name can be one letter, a dot and 250 bytes of extension), the extension too. The suffix is
// never cut, so numbered names stay distinct; a name that cannot fit even so is returned whole,
// so that creating it fails with a clear error.
std::string fitted(const std::string& stem, const std::string& suffix, const std::optional<std::string>& extension,
                   std::size_t maxBytes = 255);

}  // namespace varomel::NameGenerator
