#include "app/kit/ElidingLabel.h"

#include <gtest/gtest.h>

#include <QStringList>

using varomel::app::ElidingLabel;

// Each line of a long text is shortened on its own to the label's width, at the side the mode
// says, lines past the limit are left out, and the whole text stays the tooltip when asked.
TEST(ElidingLabel, ShortensEachLineOnItsOwn) {
    struct Case {
        Qt::TextElideMode mode;
        int maximumLines;
        int lines;
        const char* keptEnd;  // what the first shortened line still ends with ("" when not checked)
    };
    const Case cases[] = {
        {Qt::ElideMiddle, 2, 2, "end-of-line"},
        {Qt::ElideLeft, 0, 3, "end-of-line"},
        {Qt::ElideRight, 1, 1, ""},
    };
    const QString line = QStringLiteral("/a/rather/long/folder/path/that/cannot/fit/end-of-line");
    const QString full = line + QLatin1Char('\n') + line + QLatin1Char('\n') + line;
    for (const auto& c : cases) {
        ElidingLabel label(c.mode);
        label.setMaximumLines(c.maximumLines);
        label.setFullTextAsToolTip(true);
        label.resize(label.fontMetrics().horizontalAdvance(line) / 2, 60);
        label.setFullText(full);
        const QStringList shown = label.text().split(QLatin1Char('\n'));
        EXPECT_EQ(shown.size(), c.lines) << c.mode;
        for (const QString& s : shown) {
            EXPECT_TRUE(s.contains(QChar(0x2026))) << s.toStdString();
            EXPECT_LE(label.fontMetrics().horizontalAdvance(s), label.width());
        }
        if (*c.keptEnd) {
            EXPECT_TRUE(shown.front().endsWith(QLatin1String(c.keptEnd))) << shown.front().toStdString();
        }
        EXPECT_EQ(label.toolTip(), full);
        EXPECT_EQ(label.fullText(), full);
    }
}
