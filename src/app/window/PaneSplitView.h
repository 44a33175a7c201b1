#pragma once

#include <QSplitter>

namespace varomel::app {

// The two panes side by side. It always lays out left to right (the window decides which pane
// stands first), and as the window grows or shrinks the pane standing first keeps its share of
// the width rather than the panes gaining or losing equal amounts.
class PaneSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit PaneSplitView(QWidget* parent = nullptr);

    // Puts the divider so that the first pane gets `share` of the width left beside the divider,
    // rounded to whole pixels with halves away from zero.
    void setFirstShare(double share);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace varomel::app
