#include "app/kit/ReadableColors.h"
#include "app/kit/SegmentButton.h"
#include "app/platform/SymbolIcons.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/tools/ToolColors.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varomel::app {
namespace {

using ReadableColors::contrast;
using ReadableColors::minimumContrast;

struct Pair {
    std::string what;
    QColor text;
    QColor background;
};

// Every text the panes, the status lines and the segmented controls draw, with what is behind it.
std::vector<Pair> shownTexts(const QPalette& palette) {
    std::vector<Pair> pairs;
    const QPalette otherPane = ReadableColors::inactivePane(palette);
    const QPalette chosen = ReadableColors::segment(palette, true);
    const QPalette plain = ReadableColors::segment(palette, false);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const std::string in = group == QPalette::Active ? " (window active)" : " (window inactive)";
        const auto c = [&](const QPalette& p, QPalette::ColorRole role) { return p.color(group, role); };
        pairs.push_back({"row" + in, c(palette, QPalette::Text), c(palette, QPalette::Base)});
        pairs.push_back({"alternate row" + in, c(palette, QPalette::Text), c(palette, QPalette::AlternateBase)});
        pairs.push_back({"hidden item" + in, c(palette, QPalette::PlaceholderText), c(palette, QPalette::Base)});
        pairs.push_back({"hidden item on an alternate row" + in, c(palette, QPalette::PlaceholderText),
                         c(palette, QPalette::AlternateBase)});
        pairs.push_back({"selected row and cursor of the active pane" + in, c(palette, QPalette::HighlightedText),
                         c(palette, QPalette::Highlight)});
        pairs.push_back({"selected row, cursor and \"..\" of the other pane" + in,
                         c(otherPane, QPalette::HighlightedText), c(otherPane, QPalette::Highlight)});
        pairs.push_back({"status line" + in, c(palette, QPalette::PlaceholderText), c(palette, QPalette::Window)});
        pairs.push_back({"window text" + in, c(palette, QPalette::WindowText), c(palette, QPalette::Window)});
        pairs.push_back({"chosen segment" + in, c(chosen, QPalette::ButtonText), c(chosen, QPalette::Button)});
        pairs.push_back({"other segment" + in, c(plain, QPalette::ButtonText), c(plain, QPalette::Button)});
    }
    // Problems in a status line are red, other states green, blue or orange, on the window.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(palette);
    for (const auto& [name, color] : {std::pair{"red status", ToolColors::red()}, {"green status", ToolColors::green()},
                                      {"blue status", ToolColors::blue()}, {"orange status", ToolColors::orange()}}) {
        pairs.push_back({name, color, palette.color(QPalette::Window)});
        pairs.push_back({std::string(name) + " in a list", color, palette.color(QPalette::Base)});
    }
    QApplication::setPalette(saved);
    return pairs;
}

TEST(ReadableColors, EveryTextReadsOnItsBackgroundInTheLightAndDarkPalettes) {
    for (const auto& [name, desktop] : {std::pair{"light", SelfTest::lightPalette()}, {"dark", SelfTest::darkPalette()}}) {
        const QPalette palette = ReadableColors::readable(desktop);
        for (const auto& pair : shownTexts(palette))
            EXPECT_GE(contrast(pair.text, pair.background), minimumContrast)
                << name << " palette, " << pair.what << ": " << pair.text.name().toStdString() << " on "
                << pair.background.name().toStdString();
        // Mended once, a palette needs nothing more: the application does not set it again and again.
        EXPECT_EQ(ReadableColors::readable(palette), palette) << name;
        // The other pane's bar stands out from its rows, and the chosen segment from the others.
        const QPalette otherPane = ReadableColors::inactivePane(palette);
        EXPECT_GE(contrast(otherPane.color(QPalette::Highlight), palette.color(QPalette::Base)), 1.4) << name;
        EXPECT_GE(contrast(otherPane.color(QPalette::Highlight), palette.color(QPalette::AlternateBase)), 1.3) << name;
        EXPECT_GE(contrast(ReadableColors::segment(palette, true).color(QPalette::Button),
                           palette.color(QPalette::Button)),
                  1.8)
            << name;
    }
}

// The colour most of the image is (what is behind the text or the symbol).
QColor mostCommon(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts.value(most)) most = it.key();
    return QColor::fromRgb(most);
}

// The strongest contrast any pixel of the image has with `background`: the ink of the text or
// the symbol where its strokes are whole.
double inkContrast(const QImage& image, const QColor& background) {
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}

// Measured on the pixels as the style draws them, not on the palette's colours: the chosen
// segment's text, and the sidebar's and toolbar's drawn symbols on a light and a dark desktop.
TEST(ReadableColors, ChosenSegmentsAndSymbolsReadAsDrawn) {
    const QPalette saved = QApplication::palette();
    for (const auto& [name, desktop] : {std::pair{"light", SelfTest::lightPalette()}, {"dark", SelfTest::darkPalette()}}) {
        QApplication::setPalette(ReadableColors::readable(desktop));
        for (bool chosen : {true, false}) {
            SegmentPushButton push(QStringLiteral("Left → Right"));
            SegmentToolButton tool;
            tool.setText(QStringLiteral("Text"));
            for (QAbstractButton* button : {static_cast<QAbstractButton*>(&push), static_cast<QAbstractButton*>(&tool)}) {
                button->setCheckable(true);
                button->setChecked(chosen);
                button->resize(button->sizeHint() + QSize(8, 0));
                const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QColor behind = mostCommon(image);
                EXPECT_GE(inkContrast(image, behind), minimumContrast)
                    << name << " palette, " << (chosen ? "chosen " : "other ") << button->metaObject()->className()
                    << " on " << behind.name().toStdString();
            }
        }
        const QPalette palette = QApplication::palette();
        for (const char* symbol : {"find", "clock", "trash", "house", "downloads", "documents", "eject", "sidebar"}) {
            for (const auto role : {QPalette::Window, QPalette::Base}) {
                QImage image(32, 32, QImage::Format_RGB32);
                image.fill(palette.color(role));
                QPainter painter(&image);
                SymbolIcons::symbol(QString::fromLatin1(symbol)).paint(&painter, QRect(0, 0, 32, 32));
                painter.end();
                // Symbols are no text: the contrast asked of graphics, 3 to 1.
                EXPECT_GE(inkContrast(image, palette.color(role)), 3.0) << name << " palette, " << symbol;
            }
        }
    }
    QApplication::setPalette(saved);
}

TEST(ReadableColors, ColoursThatReadAreKeptAndOthersMovedOnlyAsFarAsNeeded) {
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // Half-transparent black on white is a mid grey.
    EXPECT_NEAR(contrast(QColor(0, 0, 0, 128), Qt::white), contrast(QColor(0x7f, 0x7f, 0x7f), Qt::white), 0.05);
    const QColor kept(0x33, 0x33, 0x33);
    EXPECT_EQ(ReadableColors::readableOn(kept, {Qt::white}, Qt::black), kept);
    const QColor grey = ReadableColors::readableOn(QColor(0xaa, 0xaa, 0xaa), {Qt::white, QColor(0xf0, 0xf0, 0xf0)}, Qt::black);
    EXPECT_GE(contrast(grey, QColor(0xf0, 0xf0, 0xf0)), minimumContrast);
    EXPECT_LT(contrast(grey, QColor(0xf0, 0xf0, 0xf0)), 5.5);  // still a grey, not black
}

}  // namespace
}  // namespace varomel::app
