#pragma once

#include "core/model/Path.h"

#include <optional>

// The user's standard folders as the desktop names them: the XDG user directories of
// user-dirs.dirs (in $XDG_CONFIG_HOME, else ~/.config), each falling back to its English name in
// the home folder when the file does not set it.
namespace varomel::StandardFolders {

enum class Folder { desktop, documents, downloads, music, pictures, videos, templates, publicShare };

// The folder of that kind for a user whose home is `home`, whether or not it exists.
// `configHome` overrides where user-dirs.dirs is looked for.
Path path(Folder folder, const Path& home,
                           const std::optional<Path>& configHome = std::nullopt);

// Where the installed applications' launchers are.
Path applications();

}  // namespace varomel::StandardFolders
