#pragma once

#include <QWidget>

#include <vector>

class QGridLayout;

namespace varomel::app {

// Controls side by side on one row where the width allows, else each moved down to a row of its
// own as needed, in order: switches whose words grow with the language and the font stay whole
// in a narrow window rather than running past its edge.
class WrappingRow : public QWidget {
public:
    explicit WrappingRow(int spacing, QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    // How many rows the controls take now.
    int rows() const { return rows_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int width);

    QGridLayout* grid_;
    std::vector<QWidget*> widgets_;
    int rows_ = 0;
    std::vector<int> rowOf_;
};

}  // namespace varomel::app
