/*
 * Finds icons by asking the desktop theme first and painting simple shapes where it has no answer.
 * A file name or extension becomes a MIME type, iconOf() tries the theme names of that type, and
 * familyOf() picks the drawing that stands in for them. Drawings are made at 16 and 32 pixels and
 * kept in static variables, so later calls reuse them. drawn() and faded() stand apart from the
 * theme lookup and build a new icon on every call.
 */
#include "app/platform/FileIcons.h"

#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace varomel::app::FileIcons {

namespace {

// Draws one family on a square of `size` pixels; the shapes are laid out on a 16-unit grid.
QPixmap draw(Fallback family, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are grid units: at 32 pixels one unit is 2 pixels, so a pen 0.8
    // wide paints 1.6 pixels.
    p.scale(size / 16.0, size / 16.0);
    const QColor outline(90, 90, 90);
    // A sheet with its top right corner cut off and two lines for the fold. It leaves its own pen
    // and brush set on the painter, so a case that paints on top must set both again.
    auto page = [&](const QColor& fill) {
        QPainterPath path;
        path.moveTo(3, 1.5);
        path.lineTo(10, 1.5);
        path.lineTo(13, 4.5);
        path.lineTo(13, 14.5);
        path.lineTo(3, 14.5);
        path.closeSubpath();
        p.setPen(QPen(outline, 0.8));
        p.setBrush(fill);
        p.drawPath(path);
        p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
        p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
    };
    // The back with its tab comes first, then a lighter front panel over its lower part; the other
    // order would hide the panel.
    auto folderShape = [&] {
        p.setPen(QPen(QColor(176, 128, 32), 0.8));
        p.setBrush(QColor(232, 184, 76));
        QPainterPath path;
        path.moveTo(1, 3);
        path.lineTo(6, 3);
        path.lineTo(7.5, 4.5);
        path.lineTo(15, 4.5);
        path.lineTo(15, 13.5);
        path.lineTo(1, 13.5);
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(QColor(246, 206, 110));
        p.drawRect(QRectF(1, 6, 14, 7.5));
    };
    switch (family) {
    case Fallback::folder: folderShape(); break;
    case Fallback::file: page(Qt::white); break;
    case Fallback::text:
        page(Qt::white);
        p.setPen(QPen(QColor(120, 120, 120), 0.8));
        for (double y : {6.5, 8.5, 10.5, 12.5}) p.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    case Fallback::image:
        page(Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 180, 230));
        p.drawRect(QRectF(4.5, 6, 7, 7));
        p.setBrush(QColor(70, 150, 70));
        // The hill stands on the lower edge of the picture, which is at 6 + 7 = 13.
        p.drawPolygon(QPolygonF({QPointF(4.5, 13), QPointF(8, 8.5), QPointF(11.5, 13)}));
        p.setBrush(QColor(250, 210, 60));
        p.drawEllipse(QPointF(10, 8), 1.1, 1.1);
        break;
    case Fallback::archive:
        page(QColor(236, 226, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 90, 60));
        // Zip teeth at 2.5, 4.5, 6.5, 8.5 and 10.5; the last one ends at 11.5 and runs into the
        // slider, which starts at 11.
        for (double y = 2.5; y < 12; y += 2) p.drawRect(QRectF(7, y, 1.5, 1));
        p.drawRect(QRectF(6.5, 11, 2.5, 2.5));
        break;
    case Fallback::executable:
        p.setPen(QPen(QColor(40, 40, 40), 0.8));
        p.setBrush(QColor(60, 64, 72));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        p.setPen(QPen(QColor(120, 230, 120), 1.2));
        p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(6.5, 8), QPointF(4, 10)}));
        p.drawLine(QPointF(8, 10.5), QPointF(11.5, 10.5));
        break;
    // Only the sheet: the arrow is added afterwards by drawnIcon(), which can put it on a folder
    // as well.
    case Fallback::link: page(Qt::white); break;
    }
    return pixmap;
}

// The small curved arrow drawn in the corner of links.
void drawLinkArrow(QPixmap& pixmap) {
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixmap.width() / 16.0, pixmap.height() / 16.0);
    p.setPen(QPen(QColor(60, 60, 60), 0.8));
    p.setBrush(Qt::white);
    // The box covers 0.5 to 7.5 across and 8.5 to 15.5 down, the lower left corner, and hides what
    // was drawn there so that the arrow stays readable.
    p.drawRect(QRectF(0.5, 8.5, 7, 7));
    p.setPen(QPen(QColor(30, 30, 30), 1.1));
    QPainterPath arrow;
    arrow.moveTo(2.2, 14);
    arrow.cubicTo(2.2, 11, 3.5, 10.5, 5.8, 10.5);
    // The white brush of the box is still set and would fill the area under the open curve.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.drawLine(QPointF(4.3, 9.2), QPointF(5.9, 10.5));
    p.drawLine(QPointF(4.3, 11.8), QPointF(5.9, 10.5));
}

QIcon drawnIcon(Fallback family, bool withArrow = false) {
    QIcon icon;
    // Painted anew for each size instead of scaled from one, so the lines stay sharp at both.
    for (int size : {16, 32}) {
        QPixmap pixmap = draw(family, size);
        if (withArrow) drawLinkArrow(pixmap);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The drawn family that stands in for a MIME type the theme has no icon for.
Fallback familyOf(const QMimeType& type) {
    const QString name = type.name();
    // The first match wins, so images go before text: SVG is XML, which counts as plain text, and
    // would otherwise get the text drawing.
    if (name.startsWith(QLatin1String("image/"))) return Fallback::image;
    if (name.startsWith(QLatin1String("text/")) || type.inherits(QStringLiteral("text/plain"))) return Fallback::text;
    static const std::array<const char*, 11> archives{
        "application/zip", "application/x-tar", "application/gzip", "application/x-bzip2", "application/x-xz",
        "application/x-7z-compressed", "application/vnd.rar", "application/x-compressed-tar",
        "application/zstd", "application/x-rar", "application/java-archive"};
    // inherits() accepts the type itself and the types derived from it, so a document format that
    // is a zip inside gets the archive drawing too.
    for (const char* archive : archives)
        if (type.inherits(QLatin1String(archive))) return Fallback::archive;
    if (type.inherits(QStringLiteral("application/x-executable")) ||
        type.inherits(QStringLiteral("application/x-sharedlib")) ||
        type.inherits(QStringLiteral("application/x-shellscript")))
        return Fallback::executable;
    return Fallback::file;
}

QIcon iconOf(const QMimeType& type) {
    // From the most exact to the most general: the type's own icon name, its generic icon name,
    // then the drawing. An invalid type has no names to ask for and gets the plain file drawing.
    QIcon drawn = fallback(familyOf(type));
    if (!type.isValid()) return drawn;
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), drawn));
}

}  // namespace

QIcon fallback(Fallback family) {
    // One slot per family, indexed by the enum's value: a new enumerator needs a larger array here
    // and a case in draw(). A null icon marks a family not drawn yet.
    static std::array<QIcon, 7> icons;
    auto& icon = icons[static_cast<size_t>(family)];
    if (icon.isNull()) icon = drawnIcon(family, family == Fallback::link);
    return icon;
}

QIcon forExtension(const QString& extension) {
    QMimeDatabase db;
    // The stem "x" only makes a file name of the extension: "pdf" is asked as "x.pdf".
    // MatchExtension judges by the name alone, so no such file has to exist.
    return iconOf(db.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension));
}

QIcon forFileName(const QString& name) {
    QMimeDatabase db;
    return iconOf(db.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}

QIcon folder() {
    // The theme is asked on the first call only, and the answer is kept for the rest of the run.
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"), fallback(Fallback::folder));
    return icon;
}

QIcon link(bool toFolder) {
    static const QIcon toFile = QIcon::fromTheme(QStringLiteral("inode-symlink"), fallback(Fallback::link));
    // The folder with an arrow belongs to no family, so it is drawn directly and kept here instead
    // of in the slots of fallback().
    static const QIcon toFolderIcon = QIcon::fromTheme(QStringLiteral("folder-link"), drawnIcon(Fallback::folder, true));
    return toFolder ? toFolderIcon : toFile;
}

QIcon drawn(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        // Runs once per size, each time with a new painter, so the callback must paint the same
        // symbol on both calls and set its own pen and brush.
        draw(p);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon faded(const QIcon& icon, qreal opacity) {
    QIcon out;
    for (int size : {16, 32}) {
        QPixmap source = icon.pixmap(size, size);
        QPixmap pixmap(source.size());
        // The icon may return more pixels than asked for on a dense screen. With the same pixel
        // size and ratio the source covers the copy exactly: 32 pixels at ratio 2 are drawn as 16
        // units. The ratio must be set before the painter starts.
        pixmap.setDevicePixelRatio(source.devicePixelRatio());
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setOpacity(opacity);
        p.drawPixmap(0, 0, source);
        p.end();
        out.addPixmap(pixmap);
    }
    return out;
}

}  // namespace varomel::app::FileIcons
