#include "PaneTestSupport.h"

#include "app/kit/ReadableColors.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>

#include <fstream>

namespace varomel::test {
namespace {

using app::ReadableColors::contrast;

// The colour drawn behind the first row of a pane's list, just inside its last column: clear of
// the row's texts.
QColor firstRowBackground(app::PaneViewController* pane) {
    QTableView* table = pane->tableView();
    table->viewport()->repaint();
    const QImage image = table->viewport()->grab().toImage();
    const int y = table->rowViewportPosition(0) + table->rowHeight(0) / 2;
    const int x = table->viewport()->width() - 3;
    return image.pixelColor(x, y);
}

// The ".." row under the other pane's cursor, in a light and then a dark palette and back: a bar
// that stands out from the rows, with the palette's text readable on it.
TEST_F(PaneTest, TheOtherPanesCursorRowReadsInTheLightAndTheDarkPalette) {
    const QPalette saved = QApplication::palette();
    std::filesystem::create_directories(dir.path() / "sub");
    std::ofstream(dir.path() / "sub" / "a.txt") << "a";
    go(dir.path() / "sub", right);
    fake.activate(left, false);
    ASSERT_TRUE(right->firstRowIsParentLink());
    right->tableView()->setCurrentIndex(right->tableView()->model()->index(0, 0));
    for (const auto& [name, palette] : {std::pair{"light", app::SelfTest::lightPalette()},
                                        {"dark", app::SelfTest::darkPalette()},
                                        {"light again", app::SelfTest::lightPalette()}}) {
        QApplication::setPalette(app::ReadableColors::readable(palette));
        QApplication::processEvents();
        const QColor bar = firstRowBackground(right);
        const QColor text = QApplication::palette().color(QPalette::Text);
        const QColor base = QApplication::palette().color(QPalette::Base);
        EXPECT_GE(contrast(text, bar), app::ReadableColors::minimumContrast)
            << name << ": " << text.name().toStdString() << " on " << bar.name().toStdString();
        EXPECT_GE(contrast(bar, base), 1.3) << name << ": the bar " << bar.name().toStdString() << " on "
                                            << base.name().toStdString();
    }
    QApplication::setPalette(saved);
}

}  // namespace
}  // namespace varomel::test
