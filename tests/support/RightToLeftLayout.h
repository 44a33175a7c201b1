#pragma once

#include <QApplication>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace varomel::test {

// Whether `piece` shows in `text`, laid out as a right-to-left line, in the order it is written:
// each of its characters to the right of the one before (from the second on: at the edge of a
// run the cursor has two places).
inline bool readsAsTypedRightToLeft(const QString& text, const QString& piece) {
    const auto at = text.indexOf(piece);
    if (at < 0) return false;
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    for (auto i = at + 1; i + 1 < at + piece.size(); ++i)
        if (line.cursorToX(static_cast<int>(i)) >= line.cursorToX(static_cast<int>(i) + 1)) return false;
    return true;
}

}  // namespace varomel::test
