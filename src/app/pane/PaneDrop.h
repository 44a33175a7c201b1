#pragma once

#include "core/model/Path.h"

#include <string>
#include <string_view>
#include <vector>

// What dragging items out of a pane carries, and what a drop onto a pane means. No Qt here:
// the file table turns its events into these calls.
namespace varomel::app::PaneDrop {

// The local files named by a text/uri-list: "file:" URLs without a host or with "localhost",
// their paths percent-decoded as bytes, so a name that is not UTF-8 arrives as it is on disk.
// Comments, remote URLs, other schemes and paths with a NUL byte are left out.
std::vector<Path> filesFromUriList(std::string_view list);

// The text/uri-list of local files: each path's bytes percent-encoded where a URL needs it,
// lines ended by CR LF.
std::string uriListFor(const std::vector<Path>& files);

// What the user asks for with the keys held at the drop: Ctrl copies, Shift moves, nothing (or
// anything else) leaves it to where the items are.
enum class Intent { none, copy, move };
enum class Operation { refuse, copy, move };

// The operation of a drop of `files` into `destination` that the source allows as `allowsCopy`
// and `allowsMove`. Without an intent, items all on the destination's volume are moved and
// anything else is copied.
Operation operation(const std::vector<Path>& files, const Path& destination, Intent intent, bool allowsCopy,
                    bool allowsMove);

// As operation(), but refuses first what makes no sense: no files, a folder dropped into itself,
// or items dropped into the folder they are in already.
Operation validate(const std::vector<Path>& files, const Path& destination, Intent intent, bool allowsCopy,
                   bool allowsMove);

}  // namespace varomel::app::PaneDrop
