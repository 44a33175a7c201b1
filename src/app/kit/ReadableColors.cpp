/*
 * Measures contrast from relative luminance and moves failing colours in small steps until they
 * pass. `readable` mends a palette this way, and a filter on the application runs it again after a
 * palette change. Text moves towards black, white or another text colour; for the selection it is
 * the background that moves. `inactivePane` and `segment` return changed copies of the palette
 * they are given.
 */
#include "app/kit/ReadableColors.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace varomel::app::ReadableColors {

namespace {

// Undoes the sRGB curve, linear near black and a power above it, so that the luminance weights
// apply to light: 0.5 becomes about 0.214.
double channel(double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); }

double luminance(const QColor& color) {
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Mixes the encoded channels and gives an opaque colour, whatever alpha the two had: from 1.0 to
// 0.0 with share 0.25 gives 0.75.
QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto mix = [share](float a, float b) { return a + (b - a) * static_cast<float>(share); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()));
}

// Only the foreground's alpha counts, as its share in the mix; the background is taken as opaque.
QColor laidOver(const QColor& foreground, const QColor& background) {
    if (foreground.alpha() == 255) return foreground;
    return mixed(background, QColor(foreground.red(), foreground.green(), foreground.blue()), foreground.alphaF());
}

// Black or white, whichever stands further from `color`.
QColor farthestFrom(const QColor& color) { return luminance(color) > 0.18 ? QColor(Qt::black) : QColor(Qt::white); }

constexpr int steps = 40;

double worstContrast(const QColor& text, std::initializer_list<QColor> backgrounds) {
    // 21 is the highest ratio there is, black against white, so an empty list passes.
    double worst = 21;
    for (const QColor& background : backgrounds) worst = std::min(worst, contrast(text, background));
    return worst;
}

// A background moved away from its text until the text reads on it.
QColor readableBehind(const QColor& background, const QColor& text) {
    // This end passes for opaque text: at luminance 0.18 black still gives 0.23 / 0.05 = 4.6, and
    // white 1.05 / 0.23, about 4.57.
    const QColor toward = farthestFrom(text);
    for (int step = 0; step <= steps; ++step) {
        const QColor candidate = mixed(background, toward, double(step) / steps);
        if (contrast(text, candidate) >= minimumContrast) return candidate;
    }
    return toward;
}

class PaletteKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application sees the events of its other objects too, hence the check of
        // `watched`.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            // Not inside the change itself: Qt is still handing it to every widget.
            QMetaObject::invokeMethod(this, &PaletteKeeper::apply, Qt::QueuedConnection);
        return false;
    }
    static void apply() {
        const QPalette current = QApplication::palette();
        const QPalette mended = readable(current);
        // Setting the palette raises the same event again; the next run finds nothing to mend and
        // stops there.
        if (mended != current) QApplication::setPalette(mended);
    }
};

}  // namespace

double contrast(const QColor& foreground, const QColor& background) {
    const double a = luminance(laidOver(foreground, background)) + 0.05;
    const double b = luminance(background) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

QColor readableOn(const QColor& text, std::initializer_list<QColor> backgrounds, const QColor& toward) {
    if (worstContrast(text, backgrounds) >= minimumContrast) return text;
    // Translucent text is flattened on the first background only, then each step is tried on the
    // whole list.
    const QColor opaque = laidOver(text, *backgrounds.begin());
    for (int step = 1; step <= steps; ++step) {
        const QColor candidate = mixed(opaque, toward, double(step) / steps);
        if (worstContrast(candidate, backgrounds) >= minimumContrast) return candidate;
    }
    return toward;
}

QPalette readable(QPalette palette) {
    // The disabled group keeps the colours it came with.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const auto color = [&](QPalette::ColorRole role) { return palette.color(group, role); };
        const auto mend = [&](QPalette::ColorRole role, const QColor& value) {
            if (value != color(role)) palette.setColor(group, role, value);
        };
        const QColor base = color(QPalette::Base), alternate = color(QPalette::AlternateBase);
        const QColor window = color(QPalette::Window);
        mend(QPalette::Text, readableOn(color(QPalette::Text), {base, alternate}, farthestFrom(base)));
        mend(QPalette::WindowText, readableOn(color(QPalette::WindowText), {window}, farthestFrom(window)));
        mend(QPalette::ButtonText,
             readableOn(color(QPalette::ButtonText), {color(QPalette::Button)}, farthestFrom(color(QPalette::Button))));
        mend(QPalette::ToolTipText, readableOn(color(QPalette::ToolTipText), {color(QPalette::ToolTipBase)},
                                               farthestFrom(color(QPalette::ToolTipBase))));
        mend(QPalette::Highlight, readableBehind(color(QPalette::Highlight), color(QPalette::HighlightedText)));
        // Comes last because `color` reads the palette being mended: the placeholder moves towards
        // a text colour that is already mended.
        mend(QPalette::PlaceholderText,
             readableOn(color(QPalette::PlaceholderText), {window, base, alternate}, color(QPalette::Text)));
    }
    return palette;
}

void keepApplicationPaletteReadable() {
    static PaletteKeeper* keeper = nullptr;
    if (!keeper) {
        // Made once, with the application as its parent, so QApplication must exist by then; the
        // palette already in place raises no event and is mended directly below.
        keeper = new PaletteKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
    PaletteKeeper::apply();
}

QPalette inactivePane(const QPalette& palette) {
    QPalette pane = palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        // Both groups take the active colours, so the bar stays the same when the window loses
        // activation.
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        const QColor text = palette.color(QPalette::Active, QPalette::Text);
        // A fifth of the way from the rows' background to their text: clearly a bar on plain and
        // alternate rows, and still far enough from the text to read it.
        const QColor bar = readableBehind(mixed(base, text, 0.22), text);
        pane.setColor(group, QPalette::Highlight, bar);
        pane.setColor(group, QPalette::HighlightedText, text);
    }
    return pane;
}

QPalette segment(const QPalette& palette, bool chosen) {
    if (!chosen) return palette;
    QPalette shown = palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        shown.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight));
        shown.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::HighlightedText));
    }
    return shown;
}

}  // namespace varomel::app::ReadableColors
