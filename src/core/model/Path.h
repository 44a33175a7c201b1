#pragma once

#include <filesystem>

namespace varomel {

// A path holds the bytes the file system gives, whatever their encoding: never round-trip one
// through a text codec, and decode it only to show it (DisplayText).
using Path = std::filesystem::path;

}  // namespace varomel
