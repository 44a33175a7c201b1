#pragma once

#include <functional>
#include <optional>
#include <string>

namespace varomel::TypeRegistry {

// The localised description of the file type that a filename extension names ("PNG image"),
// or nothing when the registry knows no description for it. The application installs a
// provider backed by the desktop's MIME database; without one every lookup gives nothing.
using DescriptionProvider = std::function<std::optional<std::string>(const std::string& extension)>;

void setDescriptionProvider(DescriptionProvider provider);
std::optional<std::string> description(const std::string& extension);

}  // namespace varomel::TypeRegistry
