#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QPainter;

// Icons of files and folders: the desktop's icon theme by the shared-mime-info icon names, and a
// small drawn set of our own where the theme has none (a machine without any icon theme still
// tells folders, files, links, archives, images, texts and programs apart). UI thread only.
namespace varomel::app::FileIcons {

enum class Fallback { folder, file, link, archive, image, text, executable };

// The drawn icon of a family.
QIcon fallback(Fallback family);

// The icon of the MIME type that a file name extension names ("pdf", "tar.gz" is asked as "gz").
QIcon forExtension(const QString& extension);
// The icon of a file judged by its whole name (names without an extension: "Makefile", "README").
QIcon forFileName(const QString& name);
QIcon folder();
// A link: the link icon of the theme, else ours; `toFolder` links show a folder with the arrow.
QIcon link(bool toFolder);

// A small symbol of our own: `draw` paints on a 16-unit grid, antialiased, and the icon holds it
// at 16 and 32 pixels.
QIcon drawn(const std::function<void(QPainter&)>& draw);

// The same icon drawn at the given opacity (hidden items are shown faded).
QIcon faded(const QIcon& icon, qreal opacity);

}  // namespace varomel::app::FileIcons
