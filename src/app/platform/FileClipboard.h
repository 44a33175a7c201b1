#pragma once

#include "core/model/Path.h"

#include <vector>

class QMimeData;

// Files on the desktop's clipboard, in the forms other file managers read and write: a URI list
// ("text/uri-list") and the GNOME form ("x-special/gnome-copied-files", which KDE reads too).
// Local files only; names are percent-encoded byte by byte, so a name that is not UTF-8 arrives
// with its exact bytes. UI thread only.
namespace varomel::app::FileClipboard {

// The clipboard's contents for these files (the caller owns the result).
QMimeData* mimeData(const std::vector<Path>& files);
// The local files in clipboard contents, in order: from the GNOME form when present, else from
// the URI list. Other schemes, other hosts, comments and plain text give nothing.
std::vector<Path> files(const QMimeData* data);

// The system clipboard.
void write(const std::vector<Path>& files);
std::vector<Path> read();

}  // namespace varomel::app::FileClipboard
