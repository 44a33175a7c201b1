/*
 * Hands out symbol icons by name, from the desktop theme where it has one, otherwise from drawings
 * made on a grid of 16 by 16 units. symbol finds the name in a fixed table, wraps its drawing in a
 * SymbolEngine and keeps the icon for later calls. At each paint the engine sets the shared
 * colours from the application's palette, fits the grid to the target and runs the drawing, whose
 * helpers read those colours. Colours and caches are plain statics without locks, so this belongs
 * on the GUI thread.
 */
#include "app/platform/SymbolIcons.h"

#include "app/platform/FileIcons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>
#include <functional>

namespace varomel::app::SymbolIcons {

namespace {

using Draw = std::function<void(QPainter&)>;

// The colours a symbol is drawn in, taken from the palette each time it is drawn, so that the
// outlines read on a dark desktop as on a light one.
struct Colors {
    QColor ink{70, 70, 70};
    QColor paper{Qt::white};
};
// Returned by reference, so that paint can set the colours and the drawings, which receive only a
// painter, can read them.
Colors& colors() {
    static Colors current;
    return current;
}
QColor ink() { return colors().ink; }

// Blends each channel linearly: a share of 0 gives `a`, 1 gives `b`, and black with 0.2 of white
// gives a grey of 0.2. The result is opaque whatever the alpha of the two.
QColor mixed(const QColor& a, const QColor& b, double shareOfB) {
    return QColor::fromRgbF(float(a.redF() * (1 - shareOfB) + b.redF() * shareOfB),
                            float(a.greenF() * (1 - shareOfB) + b.greenF() * shareOfB),
                            float(a.blueF() * (1 - shareOfB) + b.blueF() * shareOfB));
}

Colors colorsFor(const QPalette& palette, QIcon::Mode mode) {
    // A selected symbol lies on the highlight, so both its colours come from that pair.
    const QColor text = palette.color(mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
    const QColor behind = palette.color(mode == QIcon::Selected ? QPalette::Highlight : QPalette::Window);
    // For a background of 0.1 and a text of 0.9, the ink becomes 0.74 and the paper 0.26, a little
    // lighter than what lies behind.
    const bool dark = behind.lightnessF() < 0.5;
    // A little softer than the text, as symbols are beside it, never read as it is.
    return {mixed(text, behind, 0.2), dark ? mixed(behind, text, 0.2) : QColor(Qt::white)};
}

// The width is in grid units and grows with the icon: 1.2 is 2.4 pixels at a size of 32.
QPen pen(double width = 1.2) { return QPen(ink(), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void arrow(QPainter& p, double direction) {
    // A chevron pointing left (-1) or right (+1).
    p.setPen(pen(1.6));
    // Shifts the open end back so that the chevron sits near the middle: pointing right it runs
    // from 6 to 10.5, pointing left from 10 to 5.5.
    const double x = 8 - direction * 2;
    p.drawLine(QPointF(x, 3.5), QPointF(x + direction * 4.5, 8));
    p.drawLine(QPointF(x + direction * 4.5, 8), QPointF(x, 12.5));
}

// Leaves the outline pen set on the painter; the lines that "documents" and "move" draw afterwards
// rely on it.
void page(QPainter& p, QRectF r) {
    p.setPen(pen());
    p.setBrush(colors().paper);
    p.drawRoundedRect(r, 1, 1);
}

void drive(QPainter& p, bool external) {
    p.setPen(pen());
    // The body's fill is fixed; the outline and the small light follow the palette.
    p.setBrush(external ? QColor(220, 228, 240) : QColor(230, 230, 230));
    p.drawRoundedRect(QRectF(1.5, 5, 13, 6.5), 1.5, 1.5);
    p.setBrush(ink());
    p.drawEllipse(QPointF(12, 8.25), 0.8, 0.8);
}

struct Symbol {
    // An empty name means that the theme is not asked and the drawing is used.
    const char* themeName;
    Draw draw;
};

// Draws a symbol whenever it is shown, in the colours of the palette of that moment.
class SymbolEngine : public QIconEngine {
public:
    explicit SymbolEngine(Draw draw) : draw_(std::move(draw)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Put back at the end, so that a symbol painted in the middle of another drawing does not
        // change the outer one's colours.
        const Colors saved = colors();
        colors() = colorsFor(QGuiApplication::palette(), mode);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Fades the whole drawing, including the fills that do not come from the palette.
        if (mode == QIcon::Disabled) painter->setOpacity(0.45);
        // The offset is in the caller's units, so it goes before the scale. In a 32 x 32 rectangle
        // at (10, 0), the grid's centre (8, 8) lands on (26, 16).
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        draw_(*painter);
        painter->restore();
        colors() = saved;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap has undefined contents, so it is cleared before the symbol is painted on
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    // QIcon asks for a copy when it detaches, and owns what it gets; the drawing is copied along.
    QIconEngine* clone() const override { return new SymbolEngine(draw_); }

private:
    Draw draw_;
};

// Built at the first call and kept until the program ends, so references into it stay valid.
const QHash<QString, Symbol>& symbols() {
    static const QHash<QString, Symbol> table{
        {QStringLiteral("house"), {"user-home", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(Qt::NoBrush);
             QPainterPath roof;
             roof.moveTo(1.5, 8);
             roof.lineTo(8, 2);
             roof.lineTo(14.5, 8);
             p.drawPath(roof);
             p.drawRect(QRectF(3.5, 7.5, 9, 7));
             p.drawRect(QRectF(7, 10.5, 2.5, 4));
         }}},
        {QStringLiteral("desktop"), {"user-desktop", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(QColor(210, 225, 245));
             p.drawRect(QRectF(1.5, 2.5, 13, 9));
             p.drawLine(QPointF(5, 14), QPointF(11, 14));
             p.drawLine(QPointF(8, 11.5), QPointF(8, 14));
         }}},
        {QStringLiteral("documents"), {"folder-documents", [](QPainter& p) {
             page(p, QRectF(3, 1.5, 10, 13));
             for (double y : {5.0, 7.5, 10.0}) p.drawLine(QPointF(5, y), QPointF(11, y));
         }}},
        {QStringLiteral("downloads"), {"folder-download", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.drawLine(QPointF(8, 4), QPointF(8, 11.5));
             p.drawLine(QPointF(5, 8.5), QPointF(8, 11.5));
             p.drawLine(QPointF(11, 8.5), QPointF(8, 11.5));
         }}},
        {QStringLiteral("applications"), {"applications-other", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(QColor(225, 225, 225));
             // Tiles of 5 at 2 and 9 leave a gap of 2 between them and a margin of 2 around.
             for (double x : {2.0, 9.0})
                 for (double y : {2.0, 9.0}) p.drawRoundedRect(QRectF(x, y, 5, 5), 1, 1);
         }}},
        {QStringLiteral("internaldrive"), {"drive-harddisk", [](QPainter& p) { drive(p, false); }}},
        {QStringLiteral("externaldrive"), {"drive-removable-media", [](QPainter& p) { drive(p, true); }}},
        {QStringLiteral("renamePreset"), {"edit-rename", [](QPainter& p) {
             p.setPen(pen());
             p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
             p.drawLine(QPointF(6, 2.5), QPointF(10, 2.5));
             p.drawLine(QPointF(6, 13.5), QPointF(10, 13.5));
         }}},
        {QStringLiteral("syncPreset"), {"view-refresh", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(Qt::NoBrush);
             // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The
             // arcs cover 30 to 180 and 210 to 360 degrees; the short strokes below mark where
             // each begins.
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
             p.drawLine(QPointF(12.8, 5), QPointF(13.2, 2.5));
             p.drawLine(QPointF(3.2, 11), QPointF(2.8, 13.5));
         }}},
        {QStringLiteral("eject"), {"media-eject", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(ink());
             QPainterPath triangle;
             triangle.moveTo(8, 3);
             triangle.lineTo(13, 9);
             triangle.lineTo(3, 9);
             triangle.closeSubpath();
             p.drawPath(triangle);
             p.drawRect(QRectF(3, 11, 10, 2));
         }}},
        // Drawn, never from the theme: a theme may answer with an arrow mirrored for right to
        // left, and the toolbar chooses the direction itself.
        {QStringLiteral("chevronLeft"), {"", [](QPainter& p) { arrow(p, -1); }}},
        {QStringLiteral("chevronRight"), {"", [](QPainter& p) { arrow(p, 1); }}},
        {QStringLiteral("copy"), {"edit-copy", [](QPainter& p) {
             page(p, QRectF(2, 1.5, 8, 10));
             // Filled with paper, so it hides the part of the first sheet that it overlaps.
             page(p, QRectF(6, 4.5, 8, 10));
         }}},
        {QStringLiteral("move"), {"go-jump", [](QPainter& p) {
             page(p, QRectF(1.5, 2, 8, 11));
             // Starts inside the page, whose right edge is at 9.5, so the arrow is seen leaving
             // it.
             p.drawLine(QPointF(7, 8), QPointF(14.5, 8));
             p.drawLine(QPointF(11.5, 5), QPointF(14.5, 8));
             p.drawLine(QPointF(11.5, 11), QPointF(14.5, 8));
         }}},
        {QStringLiteral("newFolder"), {"folder-new", [](QPainter& p) {
             // The folder is a 32 pixel bitmap squeezed into the 16 unit grid; only the plus sign
             // over it is drawn as lines.
             p.drawPixmap(QRectF(0, 0, 16, 16), FileIcons::fallback(FileIcons::Fallback::folder).pixmap(32),
                          QRectF(0, 0, 32, 32));
             p.setPen(QPen(ink(), 1.6));
             p.drawLine(QPointF(12, 9), QPointF(12, 15));
             p.drawLine(QPointF(9, 12), QPointF(15, 12));
         }}},
        {QStringLiteral("trash"), {"user-trash", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(2, 4), QPointF(14, 4));
             p.drawLine(QPointF(6, 4), QPointF(6.5, 2));
             p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
             p.drawLine(QPointF(9.5, 2), QPointF(10, 4));
             // Left open at the top, where the lid's line at height 4 already closes it.
             QPainterPath bin;
             bin.moveTo(3.5, 4);
             bin.lineTo(4.5, 14.5);
             bin.lineTo(11.5, 14.5);
             bin.lineTo(12.5, 4);
             p.drawPath(bin);
         }}},
        {QStringLiteral("breakdown"), {"view-statistics", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(90, 130, 200));
             p.drawRect(QRectF(2, 3, 12, 2.5));
             p.drawRect(QRectF(2, 7, 8, 2.5));
             p.drawRect(QRectF(2, 11, 4, 2.5));
         }}},
        {QStringLiteral("find"), {"edit-find", [](QPainter& p) {
             p.setPen(pen(1.5));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
             // At 45 degrees the ring's middle line passes near 9.7, so a handle from 10 touches
             // it.
             p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
         }}},
        {QStringLiteral("star"), {"starred", [](QPainter& p) {
             p.setPen(pen(1));
             p.setBrush(QColor(245, 200, 60));
             QPainterPath star;
             // Ten corners, 36 degrees apart, alternate between radius 7 and 3. As y grows
             // downwards, starting at -90 degrees puts the first tip at the top, (8, 1.5); the
             // next corner is an inner one, near (9.8, 6.1).
             for (int i = 0; i < 10; ++i) {
                 const double r = i % 2 ? 3 : 7;
                 const double a = -M_PI / 2 + i * M_PI / 5;
                 const QPointF point(8 + r * std::cos(a), 8.5 + r * std::sin(a));
                 if (i == 0) star.moveTo(point);
                 else star.lineTo(point);
             }
             star.closeSubpath();
             p.drawPath(star);
         }}},
        {QStringLiteral("clock"), {"document-open-recent", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.drawLine(QPointF(8, 8), QPointF(8, 4));
             p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
         }}},
        {QStringLiteral("sidebar"), {"view-split-left-right", [](QPainter& p) {
             p.setPen(pen());
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
             p.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
         }}},
    };
    return table;
}

}  // namespace

QIcon symbol(const QString& name) {
    // Not in the table: FileIcons supplies the folder, and it is not kept here.
    if (name == QLatin1String("folder")) return FileIcons::folder();
    static QHash<QString, QIcon> made;
    if (auto it = made.find(name); it != made.end()) return *it;
    const auto& table = symbols();
    auto it = table.find(name);
    // An unknown name gives a null icon and is not remembered.
    if (it == table.end()) return {};
    // The QIcon takes ownership of the engine.
    const QIcon drawn(new SymbolEngine(it->draw));
    // The drawing is the fallback for a theme without this name. The result is kept, so the theme
    // is asked once per name.
    QIcon icon = *it->themeName ? QIcon::fromTheme(QString::fromLatin1(it->themeName), drawn) : drawn;
    made.insert(name, icon);
    return icon;
}

QIcon dot(const QColor& color) {
    // Asked at every paint of a tag's row: a new icon each time would leave its drawn sizes in the
    // pixmap cache, under a key of their own, at every repaint of the sidebar.
    static QHash<QRgb, QIcon> made;
    // The key includes alpha, so colours that differ only in opacity get icons of their own.
    if (auto it = made.find(color.rgba()); it != made.end()) return *it;
    // The colour is captured by value, because the kept icon may be drawn long after the argument
    // is gone.
    QIcon icon = FileIcons::drawn([color](QPainter& p) {
        // A darker(130) divides the brightness by 1.3, so a channel value of 200 in a pure red
        // gives an outline of about 153.
        p.setPen(QPen(color.darker(130), 0.8));
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
    });
    made.insert(color.rgba(), icon);
    return icon;
}

}  // namespace varomel::app::SymbolIcons
