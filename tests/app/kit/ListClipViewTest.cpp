/*
 * Checks that a table wider than its pane stays at its right end in a right-to-left layout and
 * scrolls freely in a left-to-right one. WideTable sets the application's direction before it
 * fills and shows the table, and puts left-to-right back when it is destroyed. The tests scroll or
 * resize it and compare where the first column stands in the rows and in the header.
 */
#include "app/kit/LayoutDirection.h"
#include "app/kit/ListClipView.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

using namespace varomel::app;

namespace {

// A table of four 200-pixel columns in a 400-pixel pane: twice as wide as it is shown.
struct WideTable {
    explicit WideTable(Qt::LayoutDirection direction) : model(20, 4) {
        LayoutDirection::apply(direction);
        table.setModel(&model);
        // Per pixel, a scroll bar value is a distance: 150 puts the first column at -150.
        table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        new ListClipView(&table);
        for (int c = 0; c < 4; ++c) table.setColumnWidth(c, 200);
        table.resize(400, 300);
        table.show();
        // Lets the pending layout settle before positions are read.
        QApplication::processEvents();
    }
    ~WideTable() { LayoutDirection::apply(Qt::LeftToRight); }

    int viewportWidth() const { return table.viewport()->width(); }
    // Where the first column's right edge stands in the viewport, for the rows and for the header.
    int rowsEdge() const { return table.columnViewportPosition(0) + table.columnWidth(0); }
    int headerEdge() const { return table.horizontalHeader()->sectionViewportPosition(0) + table.columnWidth(0); }
    void scroll(int value) {
        table.horizontalScrollBar()->setValue(value);
        QApplication::processEvents();
    }

    // Declared before the table, so the table is destroyed first, while its model still exists.
    QStandardItemModel model;
    QTableView table;
};

TEST(ListClipView, RightToLeftShowsTheRightEndAndKeepsTheHeaderOverTheRows) {
    WideTable t(Qt::RightToLeft);
    EXPECT_EQ(t.rowsEdge(), t.viewportWidth());
    for (int attempt : {150, 400, 1}) {
        t.scroll(attempt);
        EXPECT_EQ(t.rowsEdge(), t.viewportWidth()) << attempt;
        EXPECT_EQ(t.headerEdge(), t.rowsEdge()) << attempt;
    }
    t.table.resize(300, 300);
    QApplication::processEvents();
    EXPECT_EQ(t.rowsEdge(), t.viewportWidth());
    EXPECT_EQ(t.headerEdge(), t.rowsEdge());
}

TEST(ListClipView, LeftToRightScrollsFreely) {
    WideTable t(Qt::LeftToRight);
    t.scroll(150);
    EXPECT_EQ(t.table.horizontalScrollBar()->value(), 150);
    EXPECT_EQ(t.table.columnViewportPosition(0), -150);
    EXPECT_EQ(t.table.horizontalHeader()->sectionViewportPosition(0), -150);
}

}  // namespace
