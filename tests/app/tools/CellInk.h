#pragma once

#include <QAbstractItemDelegate>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace varomel::test {

// How text stands in a table cell, compared by its ink: the drawing cut to the box of its dark
// pixels, so two drawings of the same glyphs in the same order match wherever the cell aligns
// them. Drawn without anti-aliasing so that equal glyphs give equal pixels.
struct CellInk {
    static QFont font() {
        QFont f;
        f.setPixelSize(14);
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }

    static QImage cropped(const QImage& image) {
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) return {};
        return image.copy(left, top, right - left + 1, bottom - top + 1);
    }

    static QImage blank() {
        QImage image(1600, 32, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    // The cell as the table's delegate draws it, in an interface running `direction`.
    static QImage ofCell(QTableView* table, const QModelIndex& index, Qt::LayoutDirection direction) {
        QImage image = blank();
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.state = QStyle::State_Enabled;
        option.direction = direction;
        option.rect = image.rect();
        option.font = font();
        option.fontMetrics = QFontMetrics(option.font);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.palette.setColor(QPalette::Text, Qt::black);
        option.widget = table;
        QPainter painter(&image);
        painter.setLayoutDirection(direction);
        table->itemDelegateForIndex(index)->paint(&painter, option, index);
        return cropped(image);
    }

    // `text` read left to right, whatever its letters.
    static QImage leftToRight(const QString& text) {
        QImage image = blank();
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, text);
        return cropped(image);
    }

    // The share of inked pixels of either drawing with no ink in the other at the same place or one
    // pixel to its side (glyphs may land a pixel apart); 1 when the sizes differ by more than that.
    static double difference(const QImage& a, const QImage& b) {
        if (a.isNull() || b.isNull() || std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1)
            return 1;
        auto inked = [](const QImage& image, int x, int y) {
            return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
        };
        int ink = 0, unmatched = 0;
        for (const auto& [one, other] : {std::pair{&a, &b}, std::pair{&b, &a}})
            for (int y = 0; y < one->height(); ++y)
                for (int x = 0; x < one->width(); ++x) {
                    if (!inked(*one, x, y)) continue;
                    ++ink;
                    if (!inked(*other, x - 1, y) && !inked(*other, x, y) && !inked(*other, x + 1, y)) ++unmatched;
                }
        return ink ? double(unmatched) / ink : 1;
    }

    // Whether the cell shows `text` left to right, in a left-to-right and a right-to-left interface.
    static bool readsLeftToRight(QTableView* table, const QModelIndex& index, const QString& text) {
        const QImage expected = leftToRight(text);
        for (auto direction : {Qt::LeftToRight, Qt::RightToLeft})
            if (difference(ofCell(table, index, direction), expected) > 0.05) return false;
        return true;
    }
};

}  // namespace varomel::test
