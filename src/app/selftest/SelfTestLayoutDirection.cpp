/*
 * Compares where the main window's parts are drawn with where the current layout direction should
 * put them: panes, sidebar, function keys and file list columns. Positions of parts that have
 * different parents are mapped to window coordinates before they are compared, and the edge tests
 * forgive one pixel. The direction is read from the application and not changed here, so one run
 * covers one direction. Problems with the columns are gathered in a list and reported by a single
 * check at the end.
 */
#include "app/pane/FileListCells.h"
#include "app/pane/FileTableView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/FunctionKeyBar.h"
#include "app/window/MainWindowController.h"

#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QRect>

#include <algorithm>
#include <charconv>
#include <functional>
#include <cmath>

namespace varomel::app::SelfTest {

namespace {

// The shortest decimal text that reads back as the value, with a digit after the point.
std::string number(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    // Text that already has a point, an exponent or the n of "inf" and "nan" is left alone: 12
    // becomes "12.0", while "1e+20" stays as it is.
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

std::string rectText(const QRect& rect) {
    return "(" + number(rect.x()) + ", " + number(rect.y()) + ", " + number(rect.width()) + ", " +
           number(rect.height()) + ")";
}

// The widget's rectangle in the window's coordinates. mapTo needs the window to be an ancestor of
// the widget.
QRect inWindow(QWidget* widget, QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The function keys under the panes, in their order (F1 first); empty while the bar is hidden.
std::vector<QWidget*> functionKeyButtons(MainWindowController* controller) {
    std::vector<QWidget*> buttons;
    if (FunctionKeyBar* bar = controller->functionKeyBar(); bar && bar->isVisible())
        for (auto* button : bar->buttons()) buttons.push_back(button);
    return buttons;
}

}  // namespace

Task<> layoutDirectionChecks(Context context) {
    QWidget* window = context.window;
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    const std::string prefix = rtl ? "right-to-left" : "left-to-right";
    const std::string side = rtl ? "right" : "left";
    const std::string end = rtl ? "rightmost" : "leftmost";

    // A pending layout would leave old positions in the rectangles read below, so it is applied
    // now.
    if (window->layout()) window->layout()->activate();
    const QRect l = inWindow(context.left, window);
    const QRect r = inWindow(context.right, window);
    check(rtl ? r.left() < l.left() : l.left() < r.left(), prefix + ": the first (left) pane is drawn on the " + side);

    if (QWidget* sidebar = context.controller->sidebarColumn(); sidebar && sidebar->isVisible() && sidebar->width() > 0) {
        const QRect s = inWindow(sidebar, window);
        // QRect::right() is the last pixel inside, so + 1 gives the outer edge. With panes
        // starting at 200 and a sidebar 200 wide at 0, s.right() + 1 is 200 and passes; 201 still
        // would, which is the one pixel of slack.
        const bool placed = rtl ? s.left() >= std::max(l.right() + 1, r.right() + 1) - 1
                                : s.right() + 1 <= std::min(l.left(), r.left()) + 1;
        check(placed, prefix + ": the sidebar is on the " + side);
    }

    const auto buttons = functionKeyButtons(context.controller);
    const std::string keysName = prefix + ": function keys run F1 … F10 in reading order";
    if (buttons.empty()) {
        skip(keysName + " (the function key bar is hidden)");
    } else {
        std::vector<int> xs;
        for (auto* button : buttons) xs.push_back(inWindow(button, window).left());
        // The buttons come F1 first, so their left edges must already be sorted: rising in
        // left-to-right, falling in right-to-left, as in 900, 800, 700.
        auto sorted = xs;
        if (rtl) std::stable_sort(sorted.begin(), sorted.end(), std::greater<int>());
        else std::stable_sort(sorted.begin(), sorted.end());
        check(xs == sorted, keysName);
    }

    // The file list: headers over their columns, cells inside them, Name at the reading start.
    FileTableView* table = context.left->tableView();
    QHeaderView* header = table->horizontalHeader();
    QWidget* viewport = table->viewport();
    // Without a model the count is 0, so the loops below never reach the null model; nameFirst
    // then stays false and the last check fails.
    const int columns = table->model() ? table->model()->columnCount() : 0;
    std::vector<std::string> problems;
    auto columnRect = [&](int column) {
        return QRect(table->columnViewportPosition(column), 0, table->columnWidth(column), viewport->height());
    };
    for (int column = 0; column < columns; ++column) {
        if (table->isColumnHidden(column)) continue;
        const QRect rect = columnRect(column);
        if (header && std::abs(header->sectionViewportPosition(column) - rect.left()) > 1)
            problems.push_back("header " + std::to_string(column));
        // Row 1 is the sample, so a list with fewer than two rows skips this test. A column over
        // pixels 100 to 199 accepts a cell from 99 to 200.
        if (table->model()->rowCount() >= 2) {
            const QRect cell = table->visualRect(table->model()->index(1, column));
            if (cell.left() < rect.left() - 1 || cell.right() + 1 > rect.right() + 1 + 1)
                problems.push_back("cell " + std::to_string(column) + " " + rectText(cell) + " in " + rectText(rect));
        }
    }
    // Header and rows have viewports of their own, so equal offsets inside them can still be drawn
    // apart. Mapping both to the window shows such a shift.
    if (header) {
        for (int column = 0; column < columns; ++column) {
            if (table->isColumnHidden(column)) continue;
            const int headerX = header->viewport()->mapTo(window, QPoint(header->sectionViewportPosition(column), 0)).x();
            const int columnX = viewport->mapTo(window, QPoint(columnRect(column).left(), 0)).x();
            if (std::abs(headerX - columnX) > 1)
                problems.push_back("header " + std::to_string(column) + " drawn at " + number(headerX) + ", column at " +
                                   number(columnX));
        }
    }
    if (columns > 0) {
        const QRect first = columnRect(0);
        const QRect visible = viewport->rect();
        // The edge where reading starts must be in view: the right edge of column 0 in
        // right-to-left, the left one otherwise. A list scrolled sideways fails here.
        if (rtl ? first.right() + 1 > visible.right() + 1 + 1 : first.left() < visible.left() - 1)
            problems.push_back("name not shown");
    }
    const int name = ColumnID::indexOf(SortColumn::name);
    const int size = ColumnID::indexOf(SortColumn::size);
    // The order is tested only when the geometry holds; with a problem listed or a column absent
    // this stays false and fails the check.
    bool nameFirst = false;
    if (problems.empty() && name < columns && size < columns) {
        const int nameX = columnRect(name).left(), sizeX = columnRect(size).left();
        nameFirst = rtl ? sizeX < nameX : nameX < sizeX;
    }
    check(problems.empty() && nameFirst,
          prefix + ": Name is the " + end + " column and cells line up under the headers " + listText(problems));
    // Nothing is awaited above, so this statement is what makes the function a coroutine.
    co_return;
}

}  // namespace varomel::app::SelfTest
