/*
 * Builds the status line from two small labels in a row and paints its background with a one-pixel
 * line along the top edge. The selection label takes the spare width and gives way first when the
 * pane is narrow.
 */
#include "app/pane/PaneStatusView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace varomel::app {

namespace {

QLabel* statusLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Text that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont f = label->font();
    // A font set in pixels reports a point size of -1 and is left as it is.
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() - 1);
    label->setFont(f);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

PaneStatusView::PaneStatusView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(20);
    selectionLabel_ = statusLabel(this);
    spaceLabel_ = statusLabel(this);
    // Qt mirrors leading and trailing alignment in a right-to-left interface by itself.
    selectionLabel_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    spaceLabel_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // Replaces the Ignored policy from statusLabel, so this label asks for the width of its text.
    spaceLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 1, 8, 0);
    row->setSpacing(8);
    row->addWidget(selectionLabel_, 1);
    row->addWidget(spaceLabel_);
}

void PaneStatusView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(QRect(0, 0, width(), 1), palette().color(QPalette::Mid));
}

}  // namespace varomel::app
