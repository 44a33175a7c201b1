#pragma once

#include "core/model/Path.h"

#include <optional>
#include <string>
#include <string_view>

// Local files as URIs, byte for byte: the drag and drop, clipboard and command-line forms and the
// Trash's info files all carry names this way, so a name that is not UTF-8 keeps its exact bytes.
namespace varomel::FileUri {

// Every byte outside the unreserved set and "/" as %XX.
std::string percentEncoded(std::string_view bytes);

// "file://" and the percent-encoded path.
std::string fromPath(const Path& file);

// The path of a "file:" URI ("file:/p", "file:///p" or "file://localhost/p"), percent-decoded as
// bytes, with any query or fragment left off. None for another scheme or host, a bad escape or an
// escaped NUL.
std::optional<Path> toPath(std::string_view uri);

}  // namespace varomel::FileUri
