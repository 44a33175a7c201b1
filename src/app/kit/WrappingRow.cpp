/*
 * Places widgets in a grid from their size hints, starting a new row where the next one would
 * overflow. Adding a widget or a resize calls `place`, which rebuilds the grid only if the rows
 * come out differently. The preferred width is that of a single row, while the minimum is just the
 * widest widget, so a parent layout can narrow it and make it wrap.
 */
#include "app/kit/WrappingRow.h"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

namespace varomel::app {

WrappingRow::WrappingRow(int spacing, QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(spacing);
    grid_->setVerticalSpacing(6);
}

void WrappingRow::addWidget(QWidget* widget) {
    widgets_.push_back(widget);
    rowOf_.clear();  // placed anew
    place(width() > 0 ? width() : QWIDGETSIZE_MAX);
}

QSize WrappingRow::minimumSizeHint() const {
    int widest = 0;
    for (const QWidget* widget : widgets_) widest = std::max(widest, widget->sizeHint().width());
    return {widest, grid_->minimumSize().height()};
}

QSize WrappingRow::sizeHint() const {
    int width = 0;
    for (const QWidget* widget : widgets_) width += widget->sizeHint().width();
    width += std::max(0, static_cast<int>(widgets_.size()) - 1) * grid_->horizontalSpacing();
    return {width, grid_->sizeHint().height()};
}

void WrappingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(event->size().width());
}

void WrappingRow::place(int width) {
    std::vector<int> rowOf;
    std::vector<int> columnOf;
    int row = 0, column = 0, used = 0;
    for (const QWidget* widget : widgets_) {
        const int needed = widget->sizeHint().width() + (column > 0 ? grid_->horizontalSpacing() : 0);
        // With spacing 8 and width 200, widgets of 100, 80 and 60 use 100, then 188; 256 is too
        // much, so the third opens row 1.
        if (column > 0 && used + needed > width) {
            ++row;
            column = 0;
            used = 0;
        }
        used += column > 0 ? needed : widget->sizeHint().width();
        rowOf.push_back(row);
        columnOf.push_back(column++);
    }
    // Columns follow from the rows, so comparing rows is enough.
    if (rowOf == rowOf_) return;
    rowOf_ = rowOf;
    rows_ = widgets_.empty() ? 0 : row + 1;
    for (QWidget* widget : widgets_) grid_->removeWidget(widget);
    int columns = 0;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        grid_->addWidget(widgets_[i], rowOf[i], columnOf[i], Qt::AlignLeading);
        columns = std::max(columns, columnOf[i] + 1);
    }
    // The first empty column takes the spare width; the others are reset, as an earlier placing
    // may have stretched one.
    for (int c = 0; c <= static_cast<int>(widgets_.size()); ++c) grid_->setColumnStretch(c, c == columns ? 1 : 0);
    updateGeometry();
}

}  // namespace varomel::app
