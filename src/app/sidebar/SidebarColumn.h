#pragma once

#include "core/settings/Settings.h"

#include <QSplitter>

namespace varomel::app {

// The main window's leading column: the sidebar above, the Ask panel below, a divider between
// them. The panel keeps its height when the window is resized; the sidebar takes up the change.
// The divider stays at least 100 px from the top and 280 px from the bottom when dragged, yet
// neither part has a minimum size, so the window keeps its own small minimum.
class SidebarColumn : public QSplitter {
    Q_OBJECT
public:
    static constexpr int smallestSidebar = 100;
    static constexpr int smallestAsk = 280;
    static constexpr double sidebarShare = 0.55;
    // The divider's height: a line with a grip in its middle, tall enough to take hold of.
    static constexpr int dividerHeight = 7;
    // The settings key of the divider's state.
    static constexpr const char* stateKey = "SidebarAsk";

    // Takes both widgets; the panel starts hidden when `settings` say so, which also keep the
    // divider's state.
    SidebarColumn(Settings& settings, QWidget* sidebar, QWidget* ask, QWidget* parent = nullptr);

    QWidget* ask() const { return widget(1); }
    bool isAskShown() const { return !ask()->isHidden(); }
    // Shows or hides the panel; a panel shown under 280 px high is given room.
    void setAskVisible(bool visible);
    // Puts the divider at 55 % of the height, or higher where that leaves the panel under 280 px
    // (the sidebar keeping at least 100 px), while the panel is shown and shorter than 280 px, or
    // always when forced.
    void giveAskRoom(bool force);
    // Moves the divider up by this much, as far as the sidebar's limit, so that what the panel
    // shows fits in it.
    void growAsk(int pixels);
    // Moves the divider as a drag would, within its limits.
    void moveDivider(int position);
    int dividerPosition() const;

    // The divider's state in the settings: read back (true when there was one) and written.
    bool restoreDividerState();
    void saveDividerState() const;

protected:
    QSplitterHandle* createHandle() override;

private:
    void keepDividerInBounds(int position);
    void placeDivider(int position);
    Settings& settings_;
    bool adjusting_ = false;
};

}  // namespace varomel::app
