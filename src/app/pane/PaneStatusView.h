#pragma once

#include <QWidget>

class QLabel;

namespace varomel::app {

// The line under a pane's list: the selection text on the leading side, the free space on the
// trailing side. The pane writes both labels.
class PaneStatusView : public QWidget {
    Q_OBJECT
public:
    explicit PaneStatusView(QWidget* parent = nullptr);

    QLabel* selectionLabel() const { return selectionLabel_; }
    QLabel* spaceLabel() const { return spaceLabel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* selectionLabel_;
    QLabel* spaceLabel_;
};

}  // namespace varomel::app
