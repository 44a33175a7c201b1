#include "app/sidebar/SidebarColumn.h"


#include <QPainter>
#include <QSplitterHandle>

#include <algorithm>
#include <cmath>

namespace varomel::app {

namespace {

// The divider between the sidebar and the Ask panel: the line that parts them, and a grip in the
// middle that shows where to take hold. The whole height answers the mouse.
class GripHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& p = palette();
        painter.fillRect(rect(), p.color(QPalette::Window));
        const int middle = height() / 2;
        painter.fillRect(QRect(0, middle, width(), 1), p.color(QPalette::Mid));
        constexpr int gripWidth = 28;
        constexpr int gripHeight = 3;
        const QRectF grip((width() - gripWidth) / 2.0, middle - 1, gripWidth, gripHeight);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.color(QPalette::Disabled, QPalette::WindowText));
        painter.drawRoundedRect(grip, 1.5, 1.5);
    }
};

}  // namespace

SidebarColumn::SidebarColumn(Settings& settings, QWidget* sidebar, QWidget* ask, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), settings_(settings) {
    setObjectName(QStringLiteral("SidebarAsk"));
    setHandleWidth(dividerHeight);
    setChildrenCollapsible(false);
    addWidget(sidebar);
    addWidget(ask);
    // The limits are the divider's, not the parts': a minimum height on either would raise the
    // window's own minimum.
    sidebar->setMinimumHeight(1);
    ask->setMinimumHeight(1);
    // A change of the column's height goes to the sidebar; the panel keeps its own.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    ask->setVisible(settings_.showAskPanel());
    connect(this, &QSplitter::splitterMoved, this, [this](int position, int) { keepDividerInBounds(position); });
}

QSplitterHandle* SidebarColumn::createHandle() { return new GripHandle(orientation(), this); }

int SidebarColumn::dividerPosition() const { return sizes().value(0); }

void SidebarColumn::placeDivider(int position) {
    const int rest = std::max(0, height() - position - handleWidth());
    adjusting_ = true;
    setSizes({position, rest});
    adjusting_ = false;
}

void SidebarColumn::keepDividerInBounds(int position) {
    if (adjusting_ || !isAskShown()) return;
    // Where the two limits cross, in a column under 380 px, the sidebar's wins.
    const int bounded = std::max(smallestSidebar, std::min(position, height() - smallestAsk));
    if (bounded != position) placeDivider(bounded);
}

void SidebarColumn::moveDivider(int position) { moveSplitter(position, 1); }

void SidebarColumn::growAsk(int pixels) {
    if (!isAskShown() || pixels <= 0) return;
    const int position = std::max(smallestSidebar, dividerPosition() - pixels);
    if (position < dividerPosition()) placeDivider(position);
}

void SidebarColumn::setAskVisible(bool visible) {
    if (isAskShown() == visible) return;
    ask()->setVisible(visible);
    refresh();
    if (!visible || !isAskShown()) return;
    if (ask()->height() < smallestAsk) giveAskRoom(true);
}

void SidebarColumn::giveAskRoom(bool force) {
    if (!isAskShown()) return;
    refresh();
    if (!force && ask()->height() >= smallestAsk) return;
    // The sidebar's share of the column, less where that would leave the panel too short for its
    // page (the one that turns Ask on, whole, with its button): the panel takes its least height
    // first, the sidebar keeps its own.
    const int share = static_cast<int>(std::lround(sidebarShare * height()));
    placeDivider(std::max(std::min(share, height() - smallestAsk), smallestSidebar));
}

bool SidebarColumn::restoreDividerState() {
    const bool shown = isAskShown();
    const auto saved = settings_.store().data(stateKey);
    const bool restored =
        saved && restoreState(QByteArray(reinterpret_cast<const char*>(saved->data()), static_cast<qsizetype>(saved->size())));
    // The panel's visibility is the setting's, whatever the stored state says; so is the divider's
    // height (a state saved by an older version holds a hairline).
    ask()->setVisible(shown);
    setHandleWidth(dividerHeight);
    return restored;
}

void SidebarColumn::saveDividerState() const {
    const QByteArray state = QSplitter::saveState();
    settings_.store().setValue(stateKey, Data(state.begin(), state.end()));
}

}  // namespace varomel::app
