#pragma once

#include "core/model/Path.h"

#include <vector>

class QMimeData;

// Files on the desktop's clipboard, in the forms other file managers read and write: a URI list
// ("text/uri-list") and the GNOME form ("x-special/gnome-copied-files", which KDE reads too).
// Local files only; names are percent-encoded byte by byte, so a name that is not UTF-8 arrives
// with its exact bytes. UI thread only.
namespace varomel::app::FileClipboard {

// Files on the clipboard, and whether another file manager put them there with Cut: pasting
// those moves them.
struct Contents {
    std::vector<Path> files;
    bool cut = false;
};

// The clipboard's contents for these files, marked as copied (the caller owns the result).
QMimeData* mimeData(const std::vector<Path>& files);
// The local files in clipboard contents, in order: from the GNOME form when present, else from
// the URI list. Other schemes, other hosts, comments and plain text give nothing.
std::vector<Path> files(const QMimeData* data);
// The files and the cut mark: the GNOME form's first line "cut", or KDE's
// "application/x-kde-cutselection" holding "1".
Contents contents(const QMimeData* data);

// The system clipboard.
void write(const std::vector<Path>& files);
Contents read();
// Empties it, for every application: cut files that were pasted have gone from where it names them.
void clear();

}  // namespace varomel::app::FileClipboard
