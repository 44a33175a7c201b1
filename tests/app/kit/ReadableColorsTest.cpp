#include "app/kit/ReadableColors.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/tools/ToolColors.h"

#include <QApplication>

#include <gtest/gtest.h>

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
