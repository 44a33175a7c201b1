#include "app/window/SidebarColumn.h"

#include "core/settings/Preferences.h"

#include <algorithm>
#include <cmath>

namespace varomel::app {

SidebarColumn::SidebarColumn(QWidget* sidebar, QWidget* ask, QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setObjectName(QStringLiteral("SidebarAsk"));
    setHandleWidth(1);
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
    ask->setVisible(Preferences::store().boolValue(Preferences::showAskPanelKey));
    connect(this, &QSplitter::splitterMoved, this, [this](int position, int) { keepDividerInBounds(position); });
}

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
    placeDivider(std::max(static_cast<int>(std::lround(sidebarShare * height())), smallestSidebar));
}

bool SidebarColumn::restoreDividerState() {
    const bool shown = isAskShown();
    const auto saved = Preferences::store().data(stateKey);
    const bool restored =
        saved && restoreState(QByteArray(reinterpret_cast<const char*>(saved->data()), static_cast<qsizetype>(saved->size())));
    // The panel's visibility is the setting's, whatever the stored state says.
    ask()->setVisible(shown);
    return restored;
}

void SidebarColumn::saveDividerState() const {
    const QByteArray state = QSplitter::saveState();
    Preferences::store().setValue(stateKey, Data(state.begin(), state.end()));
}

}  // namespace varomel::app
