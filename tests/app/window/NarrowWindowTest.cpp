#include "WindowTestSupport.h"

#include "app/pane/FileListCells.h"

#include <QHeaderView>
#include <QTableView>

using namespace varomel;
using namespace varomel::test;

namespace {

// In windows 800 and 640 points wide and at the window's least size, at the usual and a large
// font: both panes lie inside the window and keep a Name column that reads (the sidebar gives way
// where both do not fit, and the window's least width grows with the font), and the sidebar comes
// back with the room.
TEST_F(WindowTest, NarrowWindowsKeepANameColumnThatReads) {
    dir.write("Notes of the team day at the lake.txt", "notes");
    const QFont usual = QApplication::font();
    for (qreal points : {usual.pointSizeF(), 11.0}) {
        QFont font = usual;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        controller.reset();
        show(dir.path(), dir.path());
        ASSERT_FALSE(controller->isSidebarCollapsed());
        for (QSize size : {QSize(800, 600), QSize(640, 480), QSize(1, 1)}) {
            controller->window()->resize(size);
            QApplication::processEvents();
            QTest::qWait(20);
            const std::string at = std::to_string(controller->window()->width()) + " points wide at " +
                                   std::to_string(int(points)) + " pt";
            for (auto* pane : {controller->leftPane(), controller->rightPane()}) {
                QTableView* table = pane->tableView();
                EXPECT_GE(table->columnWidth(0), app::ColumnWidths::needs(table).name) << at;
                EXPECT_LE(pane->mapTo(controller->window(), QPoint(pane->width(), 0)).x(), controller->window()->width()) << at;
            }
        }
        controller->window()->resize(1280, 780);
        QApplication::processEvents();
        QTest::qWait(20);
        EXPECT_FALSE(controller->isSidebarCollapsed()) << points << " pt";
    }
    QApplication::setFont(usual);
}

}  // namespace
