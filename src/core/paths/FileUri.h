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

// What names an item in a text for another program to read (the clipboard): `text`, its name or
// its path, as it is where it is UTF-8, line breaks and all; the item's file URI where it is
// not, since text can carry those bytes in no other way.
std::string textNaming(const std::string& text, const Path& item);

// The path of a "file:" URI ("file:/p", "file:///p" or "file://localhost/p"), percent-decoded as
// bytes, with any query or fragment left off. None for another scheme or host, a bad escape or an
// escaped NUL.
std::optional<Path> toPath(std::string_view uri);

}  // namespace varomel::FileUri
