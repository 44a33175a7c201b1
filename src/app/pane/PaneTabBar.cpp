/*
 * Rebuilds the whole strip at each update: the old buttons are deleted and a checkable one is made
 * per title, the selected one bold and raised. Each button reports clicks and menu requests under
 * the index it was built with, so the strip has to be updated whenever tabs are added, removed or
 * reordered.
 */
#include "app/pane/PaneTabBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace varomel::app {

PaneTabBar::PaneTabBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(24);
    stack_ = new QHBoxLayout(this);
    // The pixel left free below and between the buttons lets the fill from paintEvent show as
    // dividing lines.
    stack_->setContentsMargins(0, 0, 0, 1);
    stack_->setSpacing(1);
}

void PaneTabBar::update(const QStringList& titles, int selected) {
    while (QLayoutItem* item = stack_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < titles.size(); ++i) {
        const QString& title = titles[i];
        auto* button = new QPushButton(this);
        // A single ampersand would mark a shortcut letter and vanish: "R&D" is passed as "R&&D".
        button->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setCheckable(true);
        button->setChecked(i == selected);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(i != selected);
        QFont f = button->font();
        f.setBold(i == selected);
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() - 1);
        button->setFont(f);
        button->setToolTip(title);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        connect(button, &QPushButton::clicked, this, [this, button, i] {
            // A click on the selected tab unchecks its button, and selecting the active index
            // rebuilds nothing, so the check is put back here.
            button->setChecked(true);
            if (onSelect) onSelect(i);
        });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, button, i](const QPoint& at) {
            QMenu* menu = contextMenu ? contextMenu(i, button) : nullptr;
            if (!menu) return;
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(at));
        });
        stack_->addWidget(button, 1);
    }
}

QPushButton* PaneTabBar::button(int index) const {
    QLayoutItem* item = index >= 0 ? stack_->itemAt(index) : nullptr;
    return item ? qobject_cast<QPushButton*>(item->widget()) : nullptr;
}

int PaneTabBar::count() const { return stack_->count(); }

void PaneTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Mid));
}

}  // namespace varomel::app
