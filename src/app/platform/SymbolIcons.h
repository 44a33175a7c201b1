#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The small symbols of the sidebar and the toolbar, by our own names ("house", "eject", "copy"…):
// the desktop's icon theme where it has one, else a plain drawing of our own, so a machine
// without an icon theme still shows each row and button with its symbol. UI thread only.
namespace varomel::app::SymbolIcons {

// The symbol; an empty icon for a name that is not one of ours.
QIcon symbol(const QString& name);

// A filled dot in the colour (the colour labels).
QIcon dot(const QColor& color);

}  // namespace varomel::app::SymbolIcons
