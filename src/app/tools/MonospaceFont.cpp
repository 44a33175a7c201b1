/*
 * Picks a font and checks what it really resolves to, trying installed families until one is
 * fixed-pitch.
 */
#include "app/tools/MonospaceFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace varomel::app {

QFont monospaceFont(int pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    font.setStyleHint(QFont::TypeWriter);
    if (QFontInfo(font).fixedPitch()) return font;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        if (!QFontDatabase::isFixedPitch(family) || QFontDatabase::isPrivateFamily(family)) continue;
        font.setFamily(family);
        if (QFontInfo(font).fixedPitch()) return font;
    }
    // Without any fixed-pitch match, this is the last family tried, or the system's choice.
    return font;
}

}  // namespace varomel::app
