#pragma once

#include <QPushButton>
#include <QToolButton>

// The buttons of a segmented control: checkable buttons side by side of which one is chosen. The
// desktop's style shows a checked button only a shade darker; these show the chosen one in the
// selection colour (ReadableColors::segment), so it is told from the others at a glance.
namespace varomel::app {

class SegmentPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SegmentToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace varomel::app
