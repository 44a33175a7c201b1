#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;

class QMenu;

namespace varomel::app {

// The strip of a pane's tabs: one button per tab sharing the width equally, each with a menu
// holding "Close Tab". Rebuilt whole by update(); the pane hides it while it has one tab.
class PaneTabBar : public QWidget {
    Q_OBJECT
public:
    explicit PaneTabBar(QWidget* parent = nullptr);

    using QWidget::update;
    // `titles` are shown as given: names already made visible (DisplayText::visibleName).
    void update(const QStringList& titles, int selected);
    QPushButton* button(int index) const;
    int count() const;

    std::function<void(int)> onSelect;
    // The menu of a secondary click on the tab at that index; none for no menu.
    std::function<QMenu*(int index, QWidget* parent)> contextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* stack_;
};

}  // namespace varomel::app
